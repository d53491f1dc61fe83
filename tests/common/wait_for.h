#pragma once
// A bounded wait for something another thread brings about: true once
// `done` holds, false when the bound passes first.
#include <chrono>
#include <functional>
#include <thread>

namespace tovem::testing {

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tovem::testing
