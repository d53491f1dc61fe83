// A serial wait that a cancel reaches just after a write must still end.
// The write's completion leaves the port's event loop out of work, hence
// stopped; a cancel arriving before the wait's first turn of that loop used
// to leave the wait spinning on the stopped loop for ever, which hung every
// close of a serial VIRI link that met it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loopback_block.h"
#include "platform/cancel.h"
#include "platform/serial.h"
#include "sim_core.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;

// Takes every byte off the line and answers nothing.
class Sink : public scalesim::Responder {
 public:
  std::string Link() const override { return "sink"; }
  Take OnSerial(scalesim::Context&, const scalesim::Bytes& input, size_t& used) override {
    used = input.size();
    return Take::kTaken;
  }
};

TEST(SerialWait, ACancelRightAfterAWriteEndsTheWait) {
  scalesim::SimOptions o;
  o.address = ScaleAddress(4);
  scalesim::SimScale sim(o);
  const std::string path = sim.ServeSerial(std::make_shared<Sink>());

  std::atomic<int> rounds{0};
  std::atomic<bool> stop{false};
  platform::CancelSignal cancel;
  // The port lives as long as the test's process if a wait never ends, so
  // the test can report instead of hanging.
  auto* port = new platform::SerialPort;
  port->SetName(path);
  port->SetBaudRate(115200);
  port->Open();
  // The cancel comes at a varying moment just after each wait begins, so
  // that some of them fall before its first turn of the loop.
  std::atomic<bool> armed{false};
  std::atomic<unsigned> busy{0};
  std::thread canceller([&] {
    unsigned spin = 0;
    while (!stop.load()) {
      if (!armed.exchange(false)) continue;
      spin = (spin * 1103515245u + 12345u) % 4000u;
      for (unsigned i = 0; i < spin; ++i) busy.fetch_add(1, std::memory_order_relaxed);
      cancel.Set();
    }
  });
  std::thread worker([&] {
    const uint8_t byte = 0x5A;
    while (!stop.load()) {
      cancel.Clear();
      port->Send(&byte, 1);
      armed.store(true);
      port->Wait(platform::DeadlineIn(20ms), &cancel);
      rounds.fetch_add(1);
    }
  });
  // Stuck: no round ended for two seconds.
  int seen = -1;
  auto last_progress = std::chrono::steady_clock::now();
  while (rounds.load() < 20000 && std::chrono::steady_clock::now() - last_progress < 2s) {
    std::this_thread::sleep_for(20ms);
    if (rounds.load() != seen) {
      seen = rounds.load();
      last_progress = std::chrono::steady_clock::now();
    }
  }
  stop.store(true);
  canceller.join();
  if (rounds.load() < 20000) {
    worker.detach();
    FAIL() << "a serial wait did not end after " << rounds.load() << " rounds";
  }
  worker.join();
  port->Close();
  delete port;
}

#ifndef _WIN32
// A line whose far end reads nothing: a write larger than the line's
// buffer cannot leave, as at a low rate.
class StuckLine {
 public:
  StuckLine() {
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
    if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~StuckLine() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  const std::string& path() const { return path_; }
  // Everything the far end has been given so far.
  std::string Take() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

TEST(SerialWrite, ACancelEndsAWriteThatCannotLeaveAndThePortStaysUsable) {
  StuckLine line;
  ASSERT_FALSE(line.path().empty());
  platform::SerialPort port;
  port.SetName(line.path());
  port.SetBaudRate(9600);
  port.Open();
  // Far more than the line holds: at 9600 baud it would take over a minute.
  const std::vector<uint8_t> big(64 * 1024, 0x5A);
  platform::CancelSignal cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel.Set();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.Send(big.data(), big.size(), &cancel));
  const auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_LT(took, 20s) << "the write waited for its whole allowance, not for the cancel";
  EXPECT_TRUE(port.IsOpen());

  // What was still queued never reaches the line later: after the far end
  // has taken what it got, the next frame arrives alone.
  line.Take();
  const uint8_t frame[] = {0x01, 0x02, 0x03};
  EXPECT_TRUE(port.Send(frame, sizeof frame, nullptr));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(line.Take(), std::string("\x01\x02\x03"));
  port.Close();
}
#endif

}  // namespace
}  // namespace tovem
