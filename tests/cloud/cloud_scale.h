#pragma once
// A simulated cloud-served scale (kind 3) for the tests through the exports:
// natively inside this process, under wine a native scale-sim process
// (wine cannot give a scale inside its process an address of its own).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loopback_block.h"
#include "sim_process.h"
#include "sim_tables.h"

namespace tovem::testing {

#ifdef TOVEM_NATIVE_SIM
// Long enough for the tasks of one test under wine; the process ends by
// itself then.
constexpr int kCloudScaleLifetimeMs = 15000;
#endif

class CloudScale {
 public:
  // The n-th scale a test holds at once, from 1.
  explicit CloudScale(int n = 1) {
#ifdef TOVEM_NATIVE_SIM
    address_ = TakeAddress();
    // The native program writes it in the native /tmp, which wine sees as
    // Z:\tmp.
    std::random_device rd;
    transcript_ = "/tmp/tovem-cloud-scale-" + std::to_string(rd()) + "-" + std::to_string(rd()) + ".txt";
    process_ = std::make_unique<scalesim::SimProcess>(
        TOVEM_NATIVE_SIM, std::vector<std::string>{"--kind", "3", "--viri", "--address", address_, "--lifetime-ms",
                                                   std::to_string(kCloudScaleLifetimeMs), "--transcript-file",
                                                   transcript_});
    ready_ = process_->ready();
#else
    address_ = ScaleAddress(n);
    scalesim::ViriScaleSetup s;
    s.address = address_;
    s.pbus_config.kind = 3;
    sim_ = std::make_unique<scalesim::TableScale>(s);
    ready_ = true;
#endif
  }

#ifdef TOVEM_NATIVE_SIM
  ~CloudScale() {
    process_.reset();
    std::error_code ec;
    std::filesystem::remove("Z:" + transcript_, ec);
  }
#endif
  CloudScale(const CloudScale&) = delete;
  CloudScale& operator=(const CloudScale&) = delete;

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }

  // How many VIRI requests the scale has taken.
  size_t ViriRequests() const {
#ifdef TOVEM_NATIVE_SIM
    // The program writes its transcript a moment after each exchange.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ifstream in("Z:" + transcript_);
    size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.rfind("<- viri ", 0) == 0;
    return count;
#else
    return sim_->viri().Requests().size();
#endif
  }

 private:
#ifdef TOVEM_NATIVE_SIM
  // A scale process holds its address until its lifetime is over (wine may
  // report it ended before), so an address is taken again only after that;
  // when every one is still held, the oldest is waited for. The first two
  // scale addresses are left to tests that start a scale of their own.
  static std::string TakeAddress() {
    using Clock = std::chrono::steady_clock;
    constexpr size_t kFirst = 3;
    static std::mutex mutex;
    static std::vector<Clock::time_point> free_at(static_cast<size_t>(kOwnBlock.count));
    std::lock_guard<std::mutex> lock(mutex);
    size_t best = kFirst;
    for (size_t i = kFirst; i < free_at.size(); ++i)
      if (free_at[i] < free_at[best]) best = i;
    std::this_thread::sleep_until(free_at[best]);
    free_at[best] = Clock::now() + std::chrono::milliseconds(kCloudScaleLifetimeMs + 3000);
    return ScaleAddress(static_cast<int>(best));
  }
  std::string transcript_;
  std::unique_ptr<scalesim::SimProcess> process_;
#else
  std::unique_ptr<scalesim::TableScale> sim_;
#endif
  std::string address_;
  bool ready_ = false;
};

}  // namespace tovem::testing
