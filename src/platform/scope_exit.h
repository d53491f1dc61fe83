#pragma once
// Runs an action when the scope is left, by any way out. While an error
// leaves the scope, that error is what travels on: an error of the action
// itself is then dropped, since two cannot travel at once. Left normally,
// an error of the action travels as any other.
#include <exception>
#include <utility>

namespace tovem {

template <class Action>
class TScopeExit {
 public:
  explicit TScopeExit(Action action) : action_(std::move(action)), errors_(std::uncaught_exceptions()) {}
  ~TScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() == errors_) {
      action_();
      return;
    }
    try {
      action_();
    } catch (...) {
      // The error that leaves the scope already travels.
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Action action_;
  int errors_;
};

}  // namespace tovem
