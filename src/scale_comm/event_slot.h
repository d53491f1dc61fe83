#pragma once
// The event slot of the scale-side objects (the device item, the VIRI
// link): one handler that any thread may replace while another raises it.
#include <mutex>
#include <utility>

namespace tovem {

template <class Handler>
class TEventSlot {
 public:
  void Set(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  Handler Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_;
  }
  // Calls the handler when one is assigned; unassigned events are skipped.
  // The handler runs outside the slot's lock, so it may replace itself.
  template <class... Args>
  void Raise(Args&&... args) const {
    Handler handler = Get();
    if (handler) handler(std::forward<Args>(args)...);
  }

 private:
  mutable std::mutex mutex_;
  Handler handler_;
};

}  // namespace tovem
