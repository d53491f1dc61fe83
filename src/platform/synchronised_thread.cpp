/*
 * Carries calls from worker threads to the thread that created their synchroniser, through one
 * message queue for each creating thread. A synchroniser registers when constructed; its
 * Synchronize sends the call to that queue and brings back any exception. One lock guards the
 * records and their counts, and it is let go before a queue is sent to or processed. TThreadEx
 * uses this to report a worker's end in its creator's thread.
 */
#include "platform/synchronised_thread.h"

#include <atomic>
#include <stdexcept>

namespace tovem {
namespace {

std::mutex g_manager_mutex;
std::atomic<TclSynchronizerManager*> g_manager{nullptr};

const char kNoSyncInfo[] = "Cannot find SyncInfo for the specified thread synchronizer";

}  // namespace

TclSynchronizerManager& GetSynchronizerManager() {
  // Pairs with the release store below, so a thread that sees the pointer also sees the
  // constructed manager. The second load needs no ordering of its own, as the mutex gives it.
  TclSynchronizerManager* m = g_manager.load(std::memory_order_acquire);
  if (m) return *m;
  std::lock_guard<std::mutex> lock(g_manager_mutex);
  m = g_manager.load(std::memory_order_relaxed);
  if (!m) {
    m = new TclSynchronizerManager;
    g_manager.store(m, std::memory_order_release);
  }
  return *m;
}

void FinalizeThreadx() {
  std::lock_guard<std::mutex> lock(g_manager_mutex);
  delete g_manager.exchange(nullptr);
}

void ProcessThreadMessages() {
  // Pumping does not create a manager; without one there is nothing to run.
  if (TclSynchronizerManager* m = g_manager.load(std::memory_order_acquire)) m->ProcessMessages();
}

TclSynchronizerManager::TclSynchronizerManager() = default;

TclSynchronizerManager::~TclSynchronizerManager() {
  std::lock_guard<std::mutex> lock(lock_);
  while (!list_.empty()) DestroySyncInfo(list_.back().get());
}

void TclSynchronizerManager::AddSynchronizer(TclThreadSynchronizer& sync) {
  std::lock_guard<std::mutex> lock(lock_);
  TclSyncInfo* info = FindSyncInfo(sync.thread_id_);
  if (!info) {
    list_.push_back(std::make_unique<TclSyncInfo>());
    info = list_.back().get();
    info->ThreadId = sync.thread_id_;
  }
  // The queue is created in the creating thread, so it belongs to it.
  if (info->Count == 0) info->Window = std::make_shared<platform::MessageQueue>();
  ++info->Count;
}

void TclSynchronizerManager::RemoveSynchronizer(TclThreadSynchronizer& sync) {
  std::lock_guard<std::mutex> lock(lock_);
  TclSyncInfo& info = GetSyncInfo(sync.thread_id_);
  // The list owns each record through a pointer, so this address stays good when the vector grows
  // before the message runs.
  TclSyncInfo* record = &info;
  // The release happens in the creating thread, when it pumps its queue.
  info.Window->Post([this, record] { ReleaseSyncInfo(record); });
}

// A synchroniser added before this runs keeps the queue: the count goes 1, 2, then back to 1, and
// nothing is destroyed.
void TclSynchronizerManager::ReleaseSyncInfo(TclSyncInfo* info) {
  std::lock_guard<std::mutex> lock(lock_);
  if (--info->Count == 0) DestroySyncInfo(info);
}

// Expects lock_ to be held; erasing the entry frees the record, so info must not be used
// afterwards.
void TclSynchronizerManager::DestroySyncInfo(TclSyncInfo* info) {
  if (!info->Window) return;
  info->Window->Close();
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (it->get() == info) {
      list_.erase(it);
      break;
    }
  }
}

void TclSynchronizerManager::Synchronize(TclThreadSynchronizer& sync) {
  std::shared_ptr<platform::MessageQueue> window;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Only the pointer is fetched under the lock. Holding it through Send would deadlock, as the
    // creating thread needs it to find its queue.
    window = GetSyncInfo(sync.thread_id_).Window;
  }
  window->Send([&sync] {
    sync.exception_ = nullptr;
    try {
      sync.method_();
    } catch (...) {
      sync.exception_ = std::current_exception();
    }
  });
}

void TclSynchronizerManager::ProcessMessages() {
  // This shared copy keeps the queue alive while a release message run by Process erases its
  // record.
  std::shared_ptr<platform::MessageQueue> window;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (TclSyncInfo* info = FindSyncInfo(platform::CurrentThreadId())) window = info->Window;
  }
  if (window) window->Process();
}

size_t TclSynchronizerManager::SyncInfoCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return list_.size();
}

TclSyncInfo* TclSynchronizerManager::FindSyncInfo(uint64_t thread_id) const {
  for (const auto& info : list_) {
    if (info->ThreadId == thread_id) return info.get();
  }
  return nullptr;
}

TclSyncInfo& TclSynchronizerManager::GetSyncInfo(uint64_t thread_id) const {
  TclSyncInfo* info = FindSyncInfo(thread_id);
  if (!info) throw std::logic_error(kNoSyncInfo);
  return *info;
}

TclThreadSynchronizer::TclThreadSynchronizer() : thread_id_(platform::CurrentThreadId()) {
  GetSynchronizerManager().AddSynchronizer(*this);
}

TclThreadSynchronizer::~TclThreadSynchronizer() {
  try {
    GetSynchronizerManager().RemoveSynchronizer(*this);
  } catch (const std::logic_error&) {
    // The registry was renewed in between: nothing of ours is left in it.
  }
}

void TclThreadSynchronizer::Synchronize(std::function<void()> method) {
  exception_ = nullptr;
  method_ = std::move(method);
  GetSynchronizerManager().Synchronize(*this);
  method_ = nullptr;
  if (exception_) {
    // The member is cleared before the throw, so the synchroniser does not hold on to the
    // exception.
    std::exception_ptr e = exception_;
    exception_ = nullptr;
    std::rethrow_exception(e);
  }
}

TThreadEx::TThreadEx() : sync_(std::make_unique<TclThreadSynchronizer>()) {}

TThreadEx::~TThreadEx() {
  // A derived class stops and waits in its own destructor, before its
  // members go; this is the last line of defence.
  thread_.RequestStop();
  thread_.Join();
}

void TThreadEx::Resume() {
  thread_.Start([this] {
    // A stop requested before the body begins skips Execute, but OnTerminate is still called.
    if (!Terminated()) Execute();
    DoTerminate();
  });
}

void TThreadEx::Terminate() { thread_.RequestStop(); }

void TThreadEx::WaitFor() { thread_.Join(); }

void TThreadEx::DoTerminate() {
  if (OnTerminate) sync_->Synchronize([this] { OnTerminate(*this); });
}

}  // namespace tovem
