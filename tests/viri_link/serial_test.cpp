// The link over a serial line: a pseudo terminal with the simulated scale's
// VIRI and P-Bus sides on its other end. The reader thread takes the bytes,
// answers notifications and hands replies to the waiting exchange, which
// looks for them once a step. What a serial line shares with UDP is in
// link_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link_fixture.h"
#include "paced_line.h"
#include "platform/tuning.h"
#include "skips.h"

namespace tovem {
namespace {

using namespace std::chrono_literals;
using scalesim::Fault;
using scalesim::Incoming;
using testing::Concat;
using testing::kClearPlu;
using testing::kPluDown;
using testing::kPluUp;
using testing::LogWatch;
using testing::Repeat;
using testing::ViriRule;

#ifndef _WIN32
std::unique_ptr<scalesim::ViriScale> SerialScale() {
  scalesim::ViriScaleSetup s;
  s.udp = false;
  s.serial = true;
  return std::make_unique<scalesim::ViriScale>(s);
}
#endif

size_t Noise(scalesim::ViriScale& scale) {
  return scale.transcript().Count([](const scalesim::Event& e) { return e.note == "noise"; });
}

class ViriSerial : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "no pseudo terminals here";
#else
    scale = SerialScale();
    t.link.SetMode(cmCOM);
    t.link.SetCommName(scale->serial_path());
    t.link.SetBaudRate(9600);
    ASSERT_TRUE(t.link.Connect());
#endif
  }
  std::unique_ptr<scalesim::ViriScale> scale;
  testing::RecordingLink t;
};

std::vector<uint8_t> Block(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x90 + i % 50);
  return b;
}

TEST_F(ViriSerial, TheWaitIsCountedInWholeSteps) {
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  t.link.SetRetryCount(2);
  t.link.SetTimeout(1001);  // eleven steps of 100 ms, at a fifth
  // Timed here rather than by when the scale's thread took the requests in:
  // a wait never ends early, but a loaded machine may take in the first
  // request late and make the gap look shorter.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Exchange(kClearPlu));
  auto took = std::chrono::steady_clock::now() - start;
  auto sends = scale->transcript().Find(Incoming("viri", kClearPlu));
  ASSERT_EQ(sends.size(), 2u);
  // Two waits of eleven steps of 20 ms; ten steps, or the bare 1001 ms,
  // would end both by 401 ms.
  EXPECT_GE(took, 2 * 220ms);
}

// The reply lands at once, but the exchange looks for it only at the end
// of each step of 100 ms: the scale gets that pause after every answer.
TEST_F(ViriSerial, TheNextRequestFollowsTheAnswerOnlyAtTheEndOfTheStep) {
  // The step as it is specified, not shortened as elsewhere in this
  // program.
  const int percent = platform::tuning().wait_percent();
  platform::tuning().set_wait_percent(100);
  t.link.SetTimeout(1000);
  auto data = Block(64);
  for (uint16_t k = 0; k < 4; ++k) EXPECT_TRUE(t.Exchange(kPluDown, data, k)) << k;
  platform::tuning().set_wait_percent(percent);
  auto requests = scale->transcript().Find(Incoming("viri", kPluDown));
  auto answers = scale->transcript().Find([](const scalesim::Event& e) {
    return e.dir == scalesim::Dir::kOut && e.link == "viri" && e.command == kPluDown;
  });
  ASSERT_EQ(requests.size(), 4u);
  ASSERT_EQ(answers.size(), 4u);
  for (size_t k = 0; k + 1 < requests.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(requests[k + 1].at - answers[k].at, 80ms);
    // One step, not the whole time-out.
    EXPECT_LT(requests[k + 1].at - requests[k].at, 500ms);
  }
  EXPECT_TRUE(t.Codes().empty());
}

// Right behind the answer to block 0 the scale sends the start of a unit
// that never ends. Whatever is left of it when the next exchange starts is
// gone, so block 1's answer is taken at once.
TEST_F(ViriSerial, AUnitCutShortBetweenTwoBlocksIsNoPartOfTheNextReply) {
  auto head = [](uint16_t command, size_t data, size_t keep) {
    scalesim::viri::Frame f;
    f.machine_id = 12345;
    f.command = command;
    f.data = Block(data);
    scalesim::Bytes bytes = scalesim::viri::Encode(f);
    return scalesim::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(keep));
  };
  struct Case {
    const char* what;
    scalesim::Bytes fragment;
  } cases[] = {
      {"23 bytes of a 512-byte frame", head(kPluUp, 512, 23)},
      {"40 of the 115 bytes of a notification", head(0x5008, 100, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scale->viri().Reset();
    scale->transcript().Clear();
    t.ClearCodes();
    scale->viri().FragmentAfter(kPluDown, c.fragment, 1);
    auto stream = Block(3 * 512);
    for (uint16_t k = 0; k < 3; ++k) {
      std::vector<uint8_t> block(stream.begin() + k * 512, stream.begin() + (k + 1) * 512);
      ASSERT_TRUE(t.Exchange(kPluDown, block, k)) << k;
    }
    EXPECT_TRUE(t.Codes().empty());
    std::vector<uint16_t> blocks;
    for (const auto& f : scale->viri().Requests()) blocks.push_back(f.address);
    EXPECT_EQ(blocks, (std::vector<uint16_t>{0, 1, 2}));  // each sent once
    EXPECT_EQ(scale->viri().Joined(kPluDown), stream);
    EXPECT_EQ(scale->transcript().Count(scalesim::Outgoing("viri")), 4u);  // three ACKs and the fragment
  }
}

TEST_F(ViriSerial, ABrokenFrameIsSkippedAndTheFrameBehindItTaken) {
  struct Case {
    Fault fault;
  } cases[] = {{Fault::kCorruptSum}, {Fault::kCorruptCrc}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    scale->viri().Reset();
    scale->sim().ClearRules();
    t.ClearCodes();
    // A notification spoilt on the way, followed at once by the reply;
    // its machine id holds a 0x03 byte.
    scalesim::Notification n;
    n.machine_id = 0x00000305;
    n.data = {0x03, 0x02, 0x03};
    scale->viri().NotifyBefore(kClearPlu, n, 0, false);
    scale->sim().AddRule(ViriRule(c.fault, 0x5008));
    ASSERT_TRUE(t.Exchange(kClearPlu));
    EXPECT_TRUE(t.Codes().empty());
    EXPECT_EQ(scale->viri().AcksReceived(), 0u);  // no ACK for what failed its check
    EXPECT_EQ(scale->viri().Requests().size(), 1u);
  }
}

TEST_F(ViriSerial, AReplyDribbledByteByByteIsTaken) {
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(30), 30);
  scale->sim().AddRule(ViriRule(Fault::kDribble, kPluUp, -1, 3));
  t.link.SetTimeout(2000);
  std::vector<uint8_t> data;
  ASSERT_TRUE(t.Exchange(kPluUp, data));
  EXPECT_EQ(data, scalesim::PatternImage(30));
  EXPECT_TRUE(t.Codes().empty());
}

TEST_F(ViriSerial, AcknowledgementsNeverMixWithRequests) {
  // Every block's answer comes right behind a notification, so the reader
  // writes its ACK while the next request is being written.
  scalesim::Notification n;
  n.machine_id = 12345;
  scale->viri().NotifyBefore(kPluDown, n, 0, false);
  auto data = Block(256);
  for (uint16_t k = 0; k < 40; ++k) ASSERT_TRUE(t.Exchange(kPluDown, data, k)) << k;
  for (int i = 0; i < 100 && scale->viri().AcksReceived() < 40; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(scale->viri().AcksReceived(), 40u);
  EXPECT_EQ(scale->viri().Requests().size(), 40u);
  EXPECT_EQ(Noise(*scale), 0u);
  EXPECT_TRUE(t.Codes().empty());
}

TEST_F(ViriSerial, ALineThatFailsIsASendErrorWithoutFurtherTries) {
  ASSERT_TRUE(t.Exchange(kClearPlu));
  scale.reset();  // the other end of the line goes away
  std::this_thread::sleep_for(50ms);
  LogWatch log;
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_EQ(t.Codes(), std::vector<int32_t>{50007});
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);  // the request, then why it could not go out
  EXPECT_EQ(lines[0].rfind("Package:", 0), 0u);
  EXPECT_TRUE(log.StartingWith("Retry:").empty());
  t.link.Disconnect();
}

TEST_F(ViriSerial, IdentifyConnectExchangeAndCloseOnOneLine) {
  t.link.Disconnect();
  EXPECT_FALSE(t.link.Connected());
  ASSERT_TRUE(t.link.Probe());
  EXPECT_EQ(t.link.Kind(), soQ8KV9);
  EXPECT_EQ(t.link.GetMachineId(), "12345");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(t.link.Connect());
    ASSERT_TRUE(t.Exchange(kClearPlu));
    scale->transcript().Clear();
    t.link.Disconnect();
    // After a serial probe the P-Bus link has no scale address: the time
    // sync sends nothing.
    EXPECT_EQ(scale->transcript().Count(Incoming("pbus")), 0u);
    EXPECT_FALSE(t.link.Connected());
  }
  EXPECT_TRUE(t.Codes().empty());
}

// At 300 baud a PLU block needs about 17.5 s on the line. A cancel ends the
// wait for its write at once, what is not out yet never goes out, and the
// port serves the next task: it closes at once and the next block gets
// through, whatever part of the cut frame the scale holds.
TEST_F(ViriSerial, ACancelEndsASlowWriteAndThePortServesTheNextTask) {
  testing::PacedSerialLines paced;
  t.link.SetBaudRate(300);
  ASSERT_TRUE(t.link.Connect());
  t.link.SetTimeout(1000);
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    t.link.Cancel();
  });
  auto block = Block(512);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Exchange(kPluDown, block, 0));
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_LT(took, 3s);
  // A cancelled write is no failed try.
  for (int32_t code : t.Codes()) EXPECT_TRUE(code != kViriTryFailed && code != kViriSendFailed) << code;

  auto closing = std::chrono::steady_clock::now();
  t.link.Disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
  EXPECT_EQ(scale->transcript().Count(Incoming("viri", kPluDown)), 0u);

  t.link.ClearCancel();
  t.link.SetBaudRate(9600);
  ASSERT_TRUE(t.link.Connect());
  block = Block(512);
  EXPECT_TRUE(t.Exchange(kPluDown, block, 1));
  auto got = scale->viri().Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].address, 1);
  EXPECT_EQ(got[0].data, Block(512));
}

}  // namespace
}  // namespace tovem
