#pragma once
// The thread class of the device workers and its synchroniser. A synchroniser
// runs a call in the thread that created it and hands an exception raised
// there back to the caller. Each creating thread gets one message queue
// (our stand-in for a hidden window) for as long as it has synchronisers; the
// last one's release is posted to that queue and takes effect when the
// thread pumps its messages, or when the library is unloaded.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/message_queue.h"
#include "platform/thread.h"

namespace tovem {

class TclThreadSynchronizer;

// One creating thread's queue and the number of its synchronisers.
struct TclSyncInfo {
  uint64_t ThreadId = 0;
  std::shared_ptr<platform::MessageQueue> Window;
  int32_t Count = 0;
};

class TclSynchronizerManager {
 public:
  TclSynchronizerManager();
  ~TclSynchronizerManager();

  void AddSynchronizer(TclThreadSynchronizer& sync);
  void RemoveSynchronizer(TclThreadSynchronizer& sync);
  void Synchronize(TclThreadSynchronizer& sync);
  // Runs what was posted to the calling thread's queue.
  void ProcessMessages();

  // For tests: how many creating threads have a queue now.
  size_t SyncInfoCount() const;

 private:
  void ReleaseSyncInfo(TclSyncInfo* info);
  void DestroySyncInfo(TclSyncInfo* info);
  TclSyncInfo* FindSyncInfo(uint64_t thread_id) const;
  TclSyncInfo& GetSyncInfo(uint64_t thread_id) const;

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TclSyncInfo>> list_;
};

// The process-wide manager, created by the first call.
TclSynchronizerManager& GetSynchronizerManager();
// Frees the manager and every queue still registered (library shut-down).
void FinalizeThreadx();
// Pumps the calling thread's queue, when it has one.
void ProcessThreadMessages();

class TclThreadSynchronizer {
 public:
  TclThreadSynchronizer();
  ~TclThreadSynchronizer();
  TclThreadSynchronizer(const TclThreadSynchronizer&) = delete;
  TclThreadSynchronizer& operator=(const TclThreadSynchronizer&) = delete;

  // Runs the method in the creating thread and waits for it; an exception
  // raised there is raised again here.
  void Synchronize(std::function<void()> method);
  uint64_t ThreadId() const { return thread_id_; }

 private:
  friend class TclSynchronizerManager;
  std::function<void()> method_;
  std::exception_ptr exception_;
  uint64_t thread_id_;
};

// A thread created suspended: Resume starts it; Terminate asks it to end.
// Its end-of-thread notification (OnTerminate) runs in the thread that
// created the object.
class TThreadEx {
 public:
  TThreadEx();
  virtual ~TThreadEx();
  TThreadEx(const TThreadEx&) = delete;
  TThreadEx& operator=(const TThreadEx&) = delete;

  // Starts the thread on the first call; later calls change nothing.
  void Resume();
  void Terminate();
  bool Terminated() const { return thread_.StopRequested(); }
  bool Started() const { return thread_.Started(); }
  // Waits for the thread to end; a thread that never ran ends at once
  // without running its body.
  void WaitFor();

  // Set before the thread starts.
  std::function<void(TThreadEx&)> OnTerminate;

 protected:
  virtual void Execute() = 0;
  // The thread's sleep between polls; cut short by Terminate. False once
  // termination was asked for.
  bool SleepFor(std::chrono::milliseconds period) { return thread_.Sleep(period); }
  bool IsCurrentThread() const { return thread_.IsCurrent(); }

 private:
  void DoTerminate();

  platform::Thread thread_;
  std::unique_ptr<TclThreadSynchronizer> sync_;
};

}  // namespace tovem
