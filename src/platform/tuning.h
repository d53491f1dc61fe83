#pragma once
// Internal knobs for the test suites. Nothing here is exported, and every
// default is the product's own behaviour: tests shorten waits or move the
// library's local UDP endpoint through this object, never by changing a
// default elsewhere.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace tovem::platform {

class Tuning {
 public:
  // Every specified wait and time-out is multiplied by percent/100.
  void set_wait_percent(int percent) { wait_percent_.store(percent < 1 ? 1 : percent); }
  int wait_percent() const { return wait_percent_.load(); }

  // Address the library's own UDP endpoints bind to; empty means all
  // addresses, as in the product. Tests bind 127.0.0.1 so that simulated
  // scales on 127.0.0.2 and up may bind the same fixed ports.
  void set_local_address(std::string address) {
    std::lock_guard<std::mutex> lock(mutex_);
    local_address_ = std::move(address);
  }
  std::string local_address() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return local_address_;
  }

  // Serial ports opened from now on clock their output out at their line
  // rate, 10 bits a byte, from a queue of their own, as a port's driver
  // does; a pseudo terminal would pass every write on at once and never
  // report bytes still queued. So a test sees on a pseudo terminal what a
  // line shows: a write's drain takes the bytes' time, a rate switch before
  // it reaches the bytes still queued, and discarded output never arrives.
  // Natively only; the product never paces.
  void set_serial_line_pacing(bool on) { serial_line_pacing_.store(on); }
  bool serial_line_pacing() const { return serial_line_pacing_.load(); }

  // Restores every knob to the product's value.
  void reset() {
    set_wait_percent(100);
    set_local_address({});
    set_serial_line_pacing(false);
  }

 private:
  std::atomic<int> wait_percent_{100};
  std::atomic<bool> serial_line_pacing_{false};
  mutable std::mutex mutex_;
  std::string local_address_;
};

// The knobs start at the product's values, unless the environment of the
// process names test values when the knobs are first used:
// TOVEM_TEST_WAIT_PERCENT (a whole number) and TOVEM_TEST_LOCAL_ADDRESS (a
// dotted IPv4 address). This is how tests reach a library that they load as
// a host program does, which keeps knobs of its own.
Tuning& tuning();

// A specified wait after the test scaling; never shorter than 1 ms.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds specified) {
  auto ms = specified.count() * tuning().wait_percent() / 100;
  return std::chrono::milliseconds(ms < 1 ? 1 : ms);
}

}  // namespace tovem::platform
