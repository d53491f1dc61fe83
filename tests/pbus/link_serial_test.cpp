// TPBusComm over a serial line (a pseudo terminal whose other side is the
// simulated scale): frames, sums, the rate search of the connect, the
// wake-up pulse, broadcast mode, and a port that is not open.
#include <gtest/gtest.h>

#include <thread>

#include "loopback_block.h"
#include "scale_comm/pbus.h"
#include "sim_pbus.h"
#include "in_process_scales.h"
#include "skips.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using tovem::testing::PBusRule;
using scalesim::Fault;
using scalesim::Incoming;

// Runs TPBusComm against a simulated scale joined to it by a pseudo terminal, and judges it by
// both its return values and the scale's transcript of what arrived. Line builds the scale first
// because the link needs its serial path, then sets the link up and opens it last; the link is
// also destroyed first, being the later member. Tests add fault rules to the scale before they
// send, so that a reply is spoilt, split, refused or left out. Garbled replaces the scale where
// the reply bytes themselves must be crafted.
struct Line {
  explicit Line(int scale_baud = 9600, int kind = 2) {
    scalesim::PBusScaleSetup s;
    s.udp = false;
    s.serial = true;
    s.config.kind = kind;
    s.config.serial_baud = scale_baud;
    scale = std::make_unique<scalesim::PBusScale>(s);
    link.Mode = tmRS232;
    link.CommName = scale->serial_path();
    link.RetryInterval = 500;  // 100 ms scaled
    link.SetRetryCount(2);
    link.SetOpen(true);
  }
  std::unique_ptr<scalesim::PBusScale> scale;
  TPBusComm link;
};

TEST(PBusSerial, CommandFrameIsPackedWithItsSumAndTrailer) {
  NEEDS_PTY();
  Line l;
  l.link.Data.fill(0);
  l.link.Data[7] = 0xA5;
  ASSERT_TRUE(l.link.Send(11, 0x0102));
  auto in = l.scale->transcript().Find(Incoming("pbus", 11, 0x0102));
  ASSERT_EQ(in.size(), 1u);
  // Data starts after the three bytes of command and parameter, so Data[7] arrives at index 10.
  EXPECT_EQ(in[0].bytes[10], 0xA5);
  EXPECT_EQ(in[0].baud, 9600);
  EXPECT_EQ(l.scale->transcript().Count([](const scalesim::Event& e) { return e.note == "noise"; }), 0u);
}

TEST(PBusSerial, RequestReplyWithABadSumIsRetried) {
  NEEDS_PTY();
  Line l;
  // The last argument limits the rule to one use: the first reply is spoilt and the second comes
  // through.
  l.scale->sim().AddRule(PBusRule(Fault::kCorruptSum, 14, 3, 0, 1));
  ASSERT_TRUE(l.link.Request(14, 3));
  EXPECT_EQ(l.link.Data[0], 0xAA);
  EXPECT_EQ(l.scale->transcript().Count(Incoming("pbus", 14, 3)), 2u);
}

TEST(PBusSerial, ReplySplitAcrossWritesIsReassembled) {
  NEEDS_PTY();
  Line l;
  l.scale->sim().AddRule(PBusRule(Fault::kSplit, 14, 3, 150));
  ASSERT_TRUE(l.link.Request(14, 3));
  // A single request shows that the link waited for the rest of the reply instead of giving up and
  // asking again.
  EXPECT_EQ(l.scale->transcript().Count(Incoming("pbus", 14, 3)), 1u);
}

// Answers the identify request with noise, a broken frame, a frame of
// another request and then the right one, all in one write.
class Garbled : public scalesim::Responder {
 public:
  std::string Link() const override { return "pbus"; }
  Take OnSerial(scalesim::Context& ctx, const scalesim::Bytes& in, size_t& used) override {
    // Waits for 302 bytes, the 301 of a packed frame and one trailing byte, as long as the first
    // is the start byte 0x03.
    if (in.size() < 302) return in.front() == 0x03 ? Take::kNeedMore : Take::kNotMine;
    used = 302;
    scalesim::Bytes request;
    scalesim::wire::UnpackSerial(in.data(), request);
    scalesim::Bytes data(256, 0x5A);
    auto good = scalesim::wire::PackSerial(scalesim::wire::Payload(request[0], request[1], data));
    // Correct in framing and sum; only the echoed parameter, 9 where the request had 3, tells the
    // link that this is not its reply.
    auto other = scalesim::wire::PackSerial(scalesim::wire::Payload(request[0], 9, data));
    scalesim::Bytes out = {0x11, 0x02, 0x55};               // single bytes mean nothing here
    // These 40 bytes open a frame that never reaches its end byte. Packed bytes are all 0x80 or
    // above, so the next 0x03 can only be a new start.
    out.insert(out.end(), good.begin(), good.begin() + 40);  // broken off ...
    out.insert(out.end(), other.begin(), other.end());       // ... a frame whose echo differs
    out.insert(out.end(), good.begin(), good.end());
    ctx.Answer(request[0], request[1], out);
    return Take::kTaken;
  }
};

TEST(PBusSerial, AStartByteInsideABrokenFrameStartsANewOne) {
  NEEDS_PTY();
  scalesim::SimScale sim(scalesim::SimOptions{ScaleAddress(6), ""});
  std::string path = sim.ServeSerial(std::make_shared<Garbled>());
  TPBusComm link;
  link.Mode = tmRS232;
  link.CommName = path;
  link.RetryInterval = 500;
  // With no retries, the right frame has to be found within this one write.
  link.SetRetryCount(0);
  link.SetOpen(true);
  ASSERT_TRUE(link.Request(14, 3));
  EXPECT_EQ(link.Data[0], 0x5A);
  EXPECT_EQ(link.Data[255], 0x5A);
}

TEST(PBusSerial, ConnectSearchesTheRatesAndEndsAtTheChosenOne) {
  NEEDS_PTY();
  Line l(38400);
  // Sets the rate to end at, not where the search begins, which is 9600 all the same.
  l.link.SetBaudRate(tbr57600);
  ASSERT_TRUE(l.link.Connect(1234));
  auto tries = l.scale->transcript().Find(Incoming("pbus", 14, 1));
  // The search stops at the first rate the scale answers, so 57600 is never tried as a search
  // rate.
  ASSERT_EQ(tries.size(), 4u);
  const int want[] = {9600, 115200, 19200, 38400};
  for (size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(tries[i].baud, want[i]);
  EXPECT_EQ(tries[0].note, "bad-speed");
  EXPECT_EQ(tries[3].note, "");
  const uint8_t data[] = {0x34, 0x12, 0x00, 0x00};
  EXPECT_TRUE(std::equal(std::begin(data), std::end(data), tries[3].bytes.begin() + 3));
  EXPECT_EQ(tries[3].bytes[3 + 10], 3);  // tbr57600
  EXPECT_EQ(l.link.PortBaud(), 57600);
  EXPECT_EQ(l.scale->responder().serial_baud(), 57600);
  EXPECT_TRUE(l.link.Send(11, 0));  // both ends now at 57600
}

TEST(PBusSerial, ConnectGivesUpAfterTwoRoundsOfTheRates) {
  NEEDS_PTY();
  Line l(4800);  // a rate the search never tries
  EXPECT_FALSE(l.link.Connect(1234));
  auto tries = l.scale->transcript().Find(Incoming("pbus", 14, 1));
  // Two passes over five rates with one transmission each; the retry count of 2 set in Line does
  // not multiply them.
  ASSERT_EQ(tries.size(), 10u);
  const int want[] = {9600, 115200, 19200, 38400, 57600, 9600, 115200, 19200, 38400, 57600};
  for (size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(tries[i].baud, want[i]);
}

TEST(PBusSerial, WriteOfTheBaudRateSetsThePort) {
  NEEDS_PTY();
  Line l;
  l.link.SetBaudRate(tbr19200);
  EXPECT_EQ(l.link.PortBaud(), 19200);
  // Read from the scale's side of the terminal, so the new rate reached the open port and not just
  // the link's own field.
  EXPECT_EQ(l.scale->sim().SerialBaud(), 19200);
}

TEST(PBusSerial, WakeUpPulsesAt150BaudAndStaysThere) {
  NEEDS_PTY();
  Line l;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(l.link.WakeUp());
  // The scaled wait is 100 ms; the bound leaves a little room for timing.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 95ms);  // 500 ms scaled
  ASSERT_TRUE(l.scale->transcript().WaitFor([](const scalesim::Event& e) { return e.note == "pulse"; }, 1, 1s));
  auto pulse = l.scale->transcript().Find([](const scalesim::Event& e) { return e.note == "pulse"; });
  EXPECT_EQ(pulse[0].baud, 150);
  // The earlier 9600 is not restored, so the rate has to be set again before ordinary commands can
  // get through.
  EXPECT_EQ(l.link.PortBaud(), 150);
  l.link.Cancel();
  EXPECT_FALSE(l.link.WakeUp());
}

TEST(PBusSerial, BroadcastCountsSilenceAsSuccessAndARefusalAsFailure) {
  NEEDS_PTY();
  Line l;
  l.link.BroadCast = true;
  l.scale->sim().AddRule(PBusRule(Fault::kDrop, 11, 1));
  l.scale->sim().AddRule(PBusRule(Fault::kRefuse, 11, 2));
  EXPECT_TRUE(l.link.Send(11, 1));
  EXPECT_FALSE(l.link.Send(11, 2));
  // The refused command counts as well: this is the number of broadcasts made, not of those that
  // succeeded.
  EXPECT_EQ(l.link.BroadcastCount, 2);
  EXPECT_EQ(l.scale->transcript().Count(Incoming("pbus", 11)), 2u);  // one transmission each
}

TEST(PBusSerial, APortThatIsNotOpenFailsEachTryAtOnce) {
  TPBusComm link;
  link.Mode = tmRS232;
  // Seven tries at 1 s scaled would take 7 s, so the 100 ms bound fails if even one try waits. No
  // terminal is opened, hence no NEEDS_PTY.
  link.RetryInterval = 5000;
  link.SetRetryCount(6);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Send(11, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

TEST(PBusSerial, CancelEndsASerialWaitAtOnce) {
  NEEDS_PTY();
  Line l;
  l.scale->sim().AddRule(PBusRule(Fault::kDrop));
  // 5 s a try once scaled, so a return within the 1 s bound can only come from the cancel.
  l.link.RetryInterval = 25000;
  std::thread t([&] {
    std::this_thread::sleep_for(50ms);
    l.link.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(l.link.Send(11, 0));
  // The thread uses l by reference and must end before l does. A fatal assertion above this line
  // would return early and destroy a joinable thread, which terminates the program.
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace tovem
