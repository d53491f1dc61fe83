// The link over a serial line: a pseudo terminal with the simulated scale's
// VIRI and P-Bus sides on its other end. The reader thread takes the bytes,
// answers notifications and hands replies to the waiting exchange.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link_fixture.h"
#include "skips.h"

namespace tovem {
namespace {

using namespace std::chrono_literals;
using scalesim::Fault;
using scalesim::Incoming;
using testing::Concat;
using testing::LogWatch;
using testing::Repeat;
using testing::ViriRule;

constexpr uint16_t kPluDown = 0x982E;
constexpr uint16_t kPluUp = 0x602E;
constexpr uint16_t kClearPlu = 0x9830;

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
#ifndef _WIN32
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

TEST_F(ViriSerial, ADownloadIsAcknowledgedAndOnlyTheRequestIsLogged) {
  NEEDS_PTY();
  LogWatch log;
  auto data = Block(512);
  ASSERT_TRUE(t.Exchange(kPluDown, data, 2));
  EXPECT_EQ((scale->viri().Downloads()[{kPluDown, 0, 2}]), data);
  auto req = scale->transcript().Find(Incoming("viri", kPluDown));
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{testing::Hex("Package:", req[0].bytes)});
  EXPECT_EQ(t.link.GetMachineId(), "12345");
  EXPECT_TRUE(t.Codes().empty());
}

TEST_F(ViriSerial, AScaleThatNeverAnswersGetsRetryCountWrites) {
  NEEDS_PTY();
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  LogWatch log;
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_EQ(scale->transcript().Count(Incoming("viri", kClearPlu)), 3u);
  EXPECT_EQ(log.StartingWith("Retry:"), (std::vector<std::string>{"Retry:0", "Retry:1", "Retry:2"}));
  EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 3), {50004}));

  // RetryCount 0: nothing is written at all.
  scale->transcript().Clear();
  t.ClearCodes();
  t.link.SetRetryCount(0);
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_EQ(t.Codes(), std::vector<int32_t>{50004});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(scale->transcript().Count(Incoming("viri")), 0u);
}

TEST_F(ViriSerial, TheWaitIsCountedInWholeSteps) {
  NEEDS_PTY();
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  t.link.SetRetryCount(2);
  t.link.SetTimeout(1001);  // eleven steps of 100 ms, at a fifth
  EXPECT_FALSE(t.Exchange(kClearPlu));
  auto sends = scale->transcript().Find(Incoming("viri", kClearPlu));
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_GE(sends[1].at - sends[0].at, 215ms);
}

TEST_F(ViriSerial, UploadBlocksAndTheEmptyReply) {
  NEEDS_PTY();
  auto image = scalesim::PatternImage(300);
  scale->viri().SetUpload(kPluUp, image, 256);
  std::vector<uint8_t> all;
  for (uint16_t k = 0;; ++k) {
    ASSERT_LT(k, 5);
    std::vector<uint8_t> data;
    ASSERT_TRUE(t.Exchange(kPluUp, data, k));
    if (data.empty()) break;
    all.insert(all.end(), data.begin(), data.end());
  }
  EXPECT_EQ(all, image);
}

TEST_F(ViriSerial, NotificationsWhileWaitingAreAnsweredAndTheWaitGoesOn) {
  NEEDS_PTY();
  struct Case {
    bool opbox;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opbox);
    scale->viri().Reset();
    scale->transcript().Clear();
    t.ClearCodes();
    scalesim::Notification n;
    n.opbox = c.opbox;
    n.machine_id = 0x11223344;
    n.data = {0x55, 0x66};
    scale->viri().NotifyBefore(kPluDown, n);  // the ACK is held until the answer
    std::vector<std::vector<uint8_t>> seen;
    std::thread::id raised_in;
    auto keep = [&](TViriLink&, const std::vector<uint8_t>& d) {
      seen.push_back(d);
      raised_in = std::this_thread::get_id();
    };
    t.link.SetOnScaleNotify(keep);
    t.link.SetOnOpBoxNotify(keep);
    auto data = Block(100);
    ASSERT_TRUE(t.Exchange(kPluDown, data));
    EXPECT_TRUE(t.Codes().empty());
    EXPECT_EQ(scale->transcript().Count(Incoming("viri", kPluDown)), 1u);
    EXPECT_EQ(seen, std::vector<std::vector<uint8_t>>{n.data});
    EXPECT_NE(raised_in, std::this_thread::get_id());  // the reader thread
    if (c.opbox) {
      EXPECT_EQ(scale->viri().OpBoxAnswersReceived(), 1u);
    } else {
      // A 13-byte ACK of its own, with the notification's machine id.
      EXPECT_EQ(scale->viri().AckMachineIds(), std::vector<uint32_t>{0x11223344});
      auto ack = scale->transcript().Find([](const scalesim::Event& e) { return e.note == "ack"; });
      ASSERT_EQ(ack.size(), 1u);
      EXPECT_EQ(ack[0].bytes.size(), 13u);
    }
    EXPECT_EQ(Noise(*scale), 0u);
  }
}

TEST_F(ViriSerial, AnAckedNotificationSetsTheIdTheNextRequestCarries) {
  NEEDS_PTY();
  ASSERT_TRUE(t.Exchange(kClearPlu));
  scalesim::Notification n;
  n.machine_id = 31337;
  ASSERT_TRUE(scale->viri().NotifyNow(scale->sim(), n, true));
  for (int i = 0; i < 100 && scale->viri().AcksReceived() == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(scale->viri().AcksReceived(), 1u);
  EXPECT_EQ(t.link.GetMachineId(), "31337");
  ASSERT_TRUE(t.Exchange(kClearPlu));
  auto req = scale->viri().Requests();
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[1].machine_id, 31337u);
}

TEST_F(ViriSerial, ABrokenFrameIsSkippedAndTheFrameBehindItTaken) {
  NEEDS_PTY();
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

TEST_F(ViriSerial, ABrokenReplyIsNoReply) {
  NEEDS_PTY();
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(40), 40);
  scale->sim().AddRule(ViriRule(Fault::kCorruptCrc, kPluUp, -1, 0, 1));
  t.link.SetMachineId("7");
  std::vector<uint8_t> data;
  ASSERT_TRUE(t.Exchange(kPluUp, data));
  EXPECT_EQ(data, scalesim::PatternImage(40));
  EXPECT_EQ(t.Codes(), std::vector<int32_t>{50008});
  EXPECT_EQ(scale->viri().Requests().size(), 2u);
}

TEST_F(ViriSerial, AReplyDribbledByteByByteIsTaken) {
  NEEDS_PTY();
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(30), 30);
  scale->sim().AddRule(ViriRule(Fault::kDribble, kPluUp, -1, 3));
  t.link.SetTimeout(2000);
  std::vector<uint8_t> data;
  ASSERT_TRUE(t.Exchange(kPluUp, data));
  EXPECT_EQ(data, scalesim::PatternImage(30));
  EXPECT_TRUE(t.Codes().empty());
}

TEST_F(ViriSerial, AnErrorReplyRaisesItsCodeOnceInTheExchangesThread) {
  NEEDS_PTY();
  scale->viri().SetErrorReply(kClearPlu, 0x0102, 1);
  ASSERT_TRUE(t.Exchange(kClearPlu));
  auto errors = t.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].code, 258);
  EXPECT_EQ(errors[1].code, 50008);
  EXPECT_EQ(errors[0].thread, std::this_thread::get_id());
  // Short error replies carry no code.
  t.ClearCodes();
  scale->viri().SetErrorReplyData(kClearPlu, {0x00, 0x45}, 1);
  ASSERT_TRUE(t.Exchange(kClearPlu));
  EXPECT_EQ(t.Codes(), std::vector<int32_t>{50008});
}

TEST_F(ViriSerial, AcknowledgementsNeverMixWithRequests) {
  NEEDS_PTY();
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
  NEEDS_PTY();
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

TEST_F(ViriSerial, CancelEndsAWaitAtOnce) {
  NEEDS_PTY();
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  t.link.SetTimeout(5000);
  LogWatch log;
  std::thread canceller([&] {
    scale->transcript().WaitFor(Incoming("viri", kClearPlu), 1, 2s);
    std::this_thread::sleep_for(30ms);
    t.link.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Exchange(kClearPlu));
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_LT(took, 600ms);
  EXPECT_TRUE(t.Codes().empty());
  EXPECT_TRUE(log.StartingWith("Retry:").empty());
  t.link.Disconnect();
}

TEST_F(ViriSerial, IdentifyConnectExchangeAndCloseOnOneLine) {
  NEEDS_PTY();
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

}  // namespace
}  // namespace tovem
