#include "host_api/library.h"

#include <atomic>
#include <map>
#include <mutex>

#include "cloud/cloud_libraries.h"
#include "cloud/cloud_settings.h"
#include "host_api/debug_dumps.h"
#include "host_api/device_file.h"
#include "platform/debug_log.h"
#include "platform/module_library.h"
#include "platform/synchronised_thread.h"
#include "platform/thread.h"
#include "scale_comm/backup.h"

namespace tovem {
namespace {

// Per-thread result texts. Not thread_local strings: on glibc a TLS object
// with a destructor pins the shared library against dlclose. Entries are
// keyed by the system's thread id, so a host that creates a thread per call
// reuses entries as ids are reused; all of them go at unload.
class ResultTexts {
 public:
  const char* Keep(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& slot = texts_[platform::CurrentThreadId()];
    slot = std::move(text);
    return slot.c_str();
  }

 private:
  std::mutex mutex_;
  std::map<uint64_t, std::string> texts_;
};

struct LibraryState {
  std::unique_ptr<TDevicefile> devicefile;
  std::unique_ptr<TDebug> debug;
  ResultTexts status_texts;
  ResultTexts label_map_texts;
};

std::atomic<LibraryState*> g_state{nullptr};

}  // namespace

bool StartLibrary() {
  try {
    auto state = std::make_unique<LibraryState>();
    // 1. The thread synchroniser: nothing; its registry comes on first use.
    // 2. Cloud settings. The cloud libraries themselves are bound by the
    //    first task that needs them, never here.
    cloud::LoadCloudSettings();
    // 3. The device module: the facade, then the dump switch.
    ResumeBackups();
    state->devicefile = std::make_unique<TDevicefile>();
    state->debug = std::make_unique<TDebug>();
    SetGlobalDebug(state->debug.get());
    // "Debug.log": its writer thread starts with the first line, not here.
    platform::EnableDebugLogFlusher();
    // 4. COM: deliberately not here. This runs inside the system's loader
    //    notification, where COM must not be initialised; the spreadsheet
    //    export initialises COM in the thread that calls it.
    g_state.store(state.release());
    return true;
  } catch (...) {
    SetGlobalDebug(nullptr);
    return false;
  }
}

void StopLibrary(TShutdownKind kind) {
  LibraryState* state = g_state.exchange(nullptr);
  if (!state) return;
  if (kind == TShutdownKind::ProcessExit) {
    // Our threads are gone, possibly in the middle of our code: freeing
    // anything could wait on a lock that a dead thread held. The process
    // takes its memory with it; the log's kept lines are written when no
    // one holds its lock.
    platform::FlushDebugLogAtExit();
    SetGlobalDebug(nullptr);
    return;
  }
  try {
    // Reverse order of start-up.
    // 4. COM: nothing was initialised here (see StartLibrary).
    // 3. The device module: the facade (its task runner, then every device,
    //    last registered first, each after its worker has ended), then the
    //    dump switch.
    //    A backup waiting for the staging folder gives up at once.
    StopBackups();
    state->devicefile.reset();
    SetGlobalDebug(nullptr);
    state->debug.reset();
    // 2. Cloud settings, and the cloud libraries now that no worker can be
    //    inside them.
    if (platform::kMayReleaseAtUnload) cloud::CloudLibraries().Unbind();
    cloud::FreeCloudSettings();
    // 1. The thread synchroniser's registry and every queue still in it.
    FinalizeThreadx();
  } catch (...) {
  }
  // Every worker has ended: what they logged goes out now, after the log's
  // own writer.
  platform::StopDebugLogFlusher();
  platform::FlushDebugLog();
  delete state;
}

TDevicefile* Devicefile() {
  LibraryState* state = g_state.load();
  return state ? state->devicefile.get() : nullptr;
}

void SetMultithreadMode(bool on) {
  LibraryState* state = g_state.load();
  if (!state) return;
  state->devicefile->SetMultithread(on);
  if (on) state->debug->Disable();
}

const char* KeepResultText(TResultText which, std::string text) {
  LibraryState* state = g_state.load();
  if (!state) return "NULL";
  ResultTexts& texts = which == TResultText::StatusInfo ? state->status_texts : state->label_map_texts;
  return texts.Keep(std::move(text));
}

}  // namespace tovem
