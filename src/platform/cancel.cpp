/*
 * One mutex guards the flag's setting, the wake list and the sleepers' check, so a request cannot
 * slip between check and wait.
 */
#include "platform/cancel.h"

namespace tovem::platform {

void CancelSignal::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  flag_.store(true);
  // Runs under the lock, so Reset() waits for a running wake; a wake that calls Reset() here would
  // deadlock.
  for (auto& wake : wakers_) wake();
  cv_.notify_all();
}

// An already set signal does not call the new function; only a later Set() does.
CancelSignal::Subscription CancelSignal::Subscribe(std::function<void()> wake) const {
  Subscription sub;
  std::lock_guard<std::mutex> lock(mutex_);
  sub.owner_ = const_cast<CancelSignal*>(this);
  sub.it_ = wakers_.insert(wakers_.end(), std::move(wake));
  return sub;
}

CancelSignal::Subscription& CancelSignal::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    owner_ = other.owner_;
    // List iterators survive other insertions and erasures, so the entry itself stays put.
    it_ = other.it_;
    other.owner_ = nullptr;
  }
  return *this;
}

void CancelSignal::Subscription::Reset() {
  if (!owner_) return;
  std::lock_guard<std::mutex> lock(owner_->mutex_);
  owner_->wakers_.erase(it_);
  owner_ = nullptr;
}

bool CancelSignal::SleepUntil(Deadline deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested first: an already set signal returns false without sleeping.
  cv_.wait_until(lock, deadline, [&] { return flag_.load(); });
  return !flag_.load();
}

}  // namespace tovem::platform
