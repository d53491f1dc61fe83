// Sample host program: loads the library by name at run time, as a host
// program does, registers a scale, configures it, queues a task and prints
// the callbacks it receives.
//
//   sample-host [--lib PATH] [--host ADDRESS] [--keep-loaded]
//
// --keep-loaded exits with the library still loaded and its worker alive,
// which shows that process exit does not hang on the library's threads.
//
// This is a host program, not library code: it uses the system's loader
// directly instead of the library's platform layer.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tovem_api.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const char kLibraryName[] = "TovemKV9.dll";
#else
const char kLibraryName[] = "libTovemKV9.so";
#endif

std::atomic<int> g_completions{0};
std::atomic<int> g_last_result{1};

void TOVEM_CALL OnProgress(TovemHandle sender, int32_t position, int32_t max) {
  std::printf("progress: device %#llx %d/%d\n", static_cast<unsigned long long>(sender), position, max);
  std::fflush(stdout);
}

void TOVEM_CALL OnError(TovemHandle sender, int32_t errid) {
  std::printf("error: device %#llx id %d\n", static_cast<unsigned long long>(sender), errid);
  std::fflush(stdout);
}

void TOVEM_CALL OnComplete(TovemHandle sender, TovemBool result) {
  std::printf("complete: device %#llx result %d\n", static_cast<unsigned long long>(sender), result);
  std::fflush(stdout);
  g_last_result.store(result);
  g_completions.fetch_add(1);
}

class Library {
 public:
  bool Open(const std::string& path) {
#ifdef _WIN32
    handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    return handle_ != nullptr;
  }
  void Close() {
    if (!handle_) return;
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
  }
  template <class Fn>
  Fn Get(const char* name) {
#ifdef _WIN32
    auto p = reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    void* p = dlsym(handle_, name);
#endif
    if (!p) std::fprintf(stderr, "sample-host: export %s missing\n", name);
    return reinterpret_cast<Fn>(p);
  }

 private:
  void* handle_ = nullptr;
};

std::string DefaultLibraryPath() {
#ifdef _WIN32
  // The system looks beside the executable first.
  return kLibraryName;
#else
  // dlopen does not look beside the executable; the library sits there.
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  auto cut = exe.find_last_of('/');
  return cut == std::string::npos ? std::string("./") + kLibraryName : exe.substr(0, cut + 1) + kLibraryName;
#endif
}

bool WaitForCompletions(int count, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (g_completions.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string lib_path = DefaultLibraryPath();
  std::string host = "127.0.0.2";
  bool keep_loaded = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lib") && i + 1 < argc) lib_path = argv[++i];
    else if (!std::strcmp(argv[i], "--host") && i + 1 < argc) host = argv[++i];
    else if (!std::strcmp(argv[i], "--keep-loaded")) keep_loaded = true;
    else {
      std::fprintf(stderr, "usage: sample-host [--lib PATH] [--host ADDRESS] [--keep-loaded]\n");
      return 2;
    }
  }

  Library lib;
  if (!lib.Open(lib_path)) {
    std::fprintf(stderr, "sample-host: cannot load %s\n", lib_path.c_str());
    return 1;
  }
  auto add_device = lib.Get<TOVEM_FN(_AddDevice)>("_AddDevice");
  auto config = lib.Get<TOVEM_FN(_Config)>("_Config");
  auto status_info = lib.Get<TOVEM_FN(_GetStatusInfo)>("_GetStatusInfo");
  auto download_plu = lib.Get<TOVEM_FN(_DownloadPLUData)>("_DownloadPLUData");
  auto index_of = lib.Get<TOVEM_FN(_IndexOf)>("_IndexOf");
  auto multithread = lib.Get<TOVEM_FN(_Multithread)>("_Multithread");
  if (!add_device || !config || !status_info || !download_plu || !index_of || !multithread) return 1;
  std::printf("loaded %s\n", lib_path.c_str());

  TovemHandle device = add_device("1");
  // A second scale that never gets a task: its worker is never started.
  add_device("2");
  std::printf("registered machine id 1 as device %#llx\n", static_cast<unsigned long long>(device));
  config(device, host.c_str(), "COM1", "1", 9600, 0, OnProgress, OnError, OnComplete);
  std::printf("configured: host %s, UDP\n", host.c_str());
  std::printf("status: %s\n", status_info(device));

  // Multithread mode (the default): the task goes to the device's worker and
  // its result arrives through the completion callback.
  TovemBool queued = download_plu(device, "plu.txt");
  std::printf("queued PLU download: returned %d, busy %d\n", queued, index_of("1"));
  if (!WaitForCompletions(1, std::chrono::seconds(10))) {
    std::fprintf(stderr, "sample-host: no completion within 10 s\n");
    return 1;
  }
  std::printf("busy after completion: %d\n", index_of("1"));

  if (keep_loaded) {
    std::printf("exiting with the library loaded\n");
    std::fflush(stdout);
    return 0;
  }

  // Single-thread mode: the task runs in this thread and its result is the
  // return value.
  multithread(0);
  TovemBool direct = download_plu(device, "plu.txt");
  std::printf("single-thread PLU download: returned %d\n", direct);

  lib.Close();
  std::printf("unloaded\n");
  // No scale is reached yet, so a failed task is the expected outcome.
  bool ok = queued == 0 && g_last_result.load() == 0 && direct == 0 && g_completions.load() == 1;
  return ok ? 0 : 1;
}
