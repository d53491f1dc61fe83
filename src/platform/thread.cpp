#include "platform/thread.h"

#include <atomic>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#endif

namespace tovem::platform {
namespace {

std::atomic<bool> g_loader_lock_shutdown{false};

}  // namespace

void BeginLoaderLockShutdown() { g_loader_lock_shutdown.store(true); }
bool InLoaderLockShutdown() { return g_loader_lock_shutdown.load(); }

#ifdef _WIN32

uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

struct Thread::Impl {
  std::mutex start_mutex;
  std::function<void()> body;
  HANDLE handle = nullptr;
  DWORD id = 0;
  HANDLE wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> parked{false};

  static DWORD WINAPI Run(void* arg) {
    auto* self = static_cast<Impl*>(arg);
    self->entered.store(true);
    try {
      self->body();
    } catch (...) {
    }
    if (g_loader_lock_shutdown.load()) {
      // Leaving now would need the loader lock that the unloading thread
      // holds. Park where nothing of ours is held; the unloader ends us.
      self->parked.store(true);
      for (;;) SleepEx(INFINITE, FALSE);
    }
    return 0;
  }

  void EndUnderLoaderLock() {
    // A thread that never entered its body cannot enter it while the lock is
    // held, so it can be ended at once; one inside its body gets time to
    // finish (a running task was cancelled) and park.
    if (entered.load()) {
      auto deadline = GetTickCount64() + 5000;
      while (!parked.load() && GetTickCount64() < deadline) ::Sleep(1);
    }
    TerminateThread(handle, 0);
    WaitForSingleObject(handle, 5000);
  }
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}

Thread::~Thread() {
  RequestStop();
  Join();
  if (impl_->handle) CloseHandle(impl_->handle);
  if (impl_->wake) CloseHandle(impl_->wake);
}

bool Thread::Start(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(impl_->start_mutex);
  if (impl_->handle) return true;
  impl_->body = std::move(body);
  impl_->handle = CreateThread(nullptr, 0, &Impl::Run, impl_.get(), 0, &impl_->id);
  return impl_->handle != nullptr;
}

bool Thread::Started() const {
  std::lock_guard<std::mutex> lock(impl_->start_mutex);
  return impl_->handle != nullptr;
}

bool Thread::IsCurrent() const {
  std::lock_guard<std::mutex> lock(impl_->start_mutex);
  return impl_->handle && impl_->id == GetCurrentThreadId();
}

void Thread::RequestStop() {
  impl_->stop.store(true);
  if (impl_->wake) SetEvent(impl_->wake);
}

bool Thread::StopRequested() const { return impl_->stop.load(); }

bool Thread::Sleep(std::chrono::milliseconds period) {
  if (impl_->stop.load()) return false;
  auto ms = period.count() < 0 ? 0 : period.count();
  WaitForSingleObject(impl_->wake, static_cast<DWORD>(ms));
  return !impl_->stop.load();
}

void Thread::Join() {
  HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(impl_->start_mutex);
    handle = impl_->handle;
    if (!handle || impl_->id == GetCurrentThreadId()) return;
  }
  if (g_loader_lock_shutdown.load()) {
    impl_->EndUnderLoaderLock();
  } else {
    WaitForSingleObject(handle, INFINITE);
  }
}

#else  // POSIX

uint64_t CurrentThreadId() {
  // Asked on every progress report; the system call each time showed in a
  // fleet's profile.
  thread_local const uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
  return id;
}

struct Thread::Impl {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  std::atomic<bool> stop{false};
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {}

Thread::~Thread() {
  RequestStop();
  Join();
}

bool Thread::Start(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->thread.joinable()) return true;
  try {
    impl_->thread = std::thread([body = std::move(body)] {
      // Nothing may leave a thread's body: it would end the process.
      try {
        body();
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
    return false;  // no thread could be made
  }
  return true;
}

bool Thread::Started() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->thread.joinable();
}

bool Thread::IsCurrent() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->thread.joinable() && impl_->thread.get_id() == std::this_thread::get_id();
}

void Thread::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stop.store(true);
  }
  impl_->wake.notify_all();
}

bool Thread::StopRequested() const { return impl_->stop.load(); }

bool Thread::Sleep(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->wake.wait_for(lock, period, [this] { return impl_->stop.load(); });
  return !impl_->stop.load();
}

void Thread::Join() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->thread.joinable()) return;
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
      // The body is ending the library from inside itself (a host that exits
      // from a callback): it cannot wait for itself.
      impl_->thread.detach();
      return;
    }
    thread = std::move(impl_->thread);
  }
  thread.join();
}

#endif

}  // namespace tovem::platform
