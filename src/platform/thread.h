#pragma once
// A thread that starts on demand, sleeps in a way that a stop request cuts
// short, and can be ended safely while the library is being unloaded.
//
// Unloading is the hard case on Windows: FreeLibrary runs our shut-down with
// the loader lock held, and a thread that leaves normally needs that lock for
// its exit notifications, so joining it would deadlock. There every thread
// ends its body as usual and then parks in a plain system wait that holds no
// lock of ours; the unloading thread waits (bounded) for that park and ends
// the parked thread from outside. On Linux the thread is simply joined.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tovem::platform {

// The system's id of the calling thread (never 0).
uint64_t CurrentThreadId();

class Thread {
 public:
  Thread();
  ~Thread();  // ends the thread as Join does
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the body on the first call; later calls do nothing. Safe to call
  // from several threads at once. False when the system could not start it.
  bool Start(std::function<void()> body);
  bool Started() const;
  // True when called from inside this thread.
  bool IsCurrent() const;

  // Asks the body to end and wakes a Sleep in progress at once.
  void RequestStop();
  bool StopRequested() const;

  // For the body: waits for the given time or until a stop request,
  // whichever comes first. False once a stop was requested.
  bool Sleep(std::chrono::milliseconds period);

  // Waits until the thread has ended (nothing when it never started, or when
  // called from the thread itself). Call RequestStop first.
  void Join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Called by the unload hook before the library's objects are freed while the
// system's loader lock is held (Windows FreeLibrary): from then on every
// Thread parks after its body and Join ends it from outside.
void BeginLoaderLockShutdown();
bool InLoaderLockShutdown();

}  // namespace tovem::platform
