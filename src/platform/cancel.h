#pragma once
// A cancel request that every wait of the transports sees. Setting it wakes
// the thread that waits at once, whatever it waits on; it stays set until the
// owner of the operation clears it when the next operation starts, so a
// request that arrives between two tries is never lost.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

namespace tovem::platform {

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

// Deadline `ms` from now on the steady clock.
inline Deadline DeadlineIn(std::chrono::milliseconds ms) { return SteadyClock::now() + ms; }

class CancelSignal {
 public:
  CancelSignal() = default;
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  // Sets the flag and wakes every wait that watches this signal. Callable
  // from any thread.
  void Set();
  void Clear() { flag_.store(false); }
  bool IsSet() const { return flag_.load(); }

  // While a Subscription lives, Set() calls its wake function (from the
  // setting thread). The function must only nudge the waiter awake and never
  // block. Once the Subscription is destroyed the function is not running
  // and is never called again.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { Reset(); }
    void Reset();

   private:
    friend class CancelSignal;
    CancelSignal* owner_ = nullptr;
    std::list<std::function<void()>>::iterator it_;
  };
  [[nodiscard]] Subscription Subscribe(std::function<void()> wake) const;

  // Sleeps until the deadline or until the signal is set; true when the
  // deadline was reached without a cancel.
  bool SleepUntil(Deadline deadline) const;

 private:
  std::atomic<bool> flag_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable std::list<std::function<void()>> wakers_;
};

}  // namespace tovem::platform
