// What the link does alike over UDP and over a serial line, one body over
// both: the simulated scale on its UDP port 5002, or on the other end of a
// pseudo terminal. Where the two transports differ (how many tries, what a
// "Retry:" line says, what is logged) the cases say so per transport.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "link_fixture.h"
#include "in_process_scales.h"
#include "loopback_block.h"

// Under wine both kinds skip: in-process scales need loopback addresses of
// their own, and there are no pseudo terminals.

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using scalesim::Fault;
using scalesim::Incoming;
using testing::Concat;
using testing::kClearPlu;
using testing::kPluDown;
using testing::kPluUp;
using testing::Hex;
using testing::LogWatch;
using testing::Repeat;
using testing::ViriRule;

enum class Line { kUdp, kSerial };

std::string LineName(const ::testing::TestParamInfo<Line>& info) {
  return info.param == Line::kUdp ? "Udp" : "Serial";
}

std::vector<uint8_t> Block(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x90 + i % 50);
  return b;
}

// A connected link to a simulated kind-2 scale on the line of the test.
class ViriLink : public ::testing::TestWithParam<Line> {
 protected:
  void SetUp() override {
    SKIP_UNDER_WINE();
    scalesim::ViriScaleSetup s;
    s.address = ScaleAddress(19);
    if (serial()) {
      s.udp = false;
      s.serial = true;
    }
    scale = std::make_unique<scalesim::ViriScale>(s);
    if (serial()) {
      t.link.SetMode(cmCOM);
      t.link.SetCommName(scale->serial_path());
      t.link.SetBaudRate(9600);
    } else {
      t.link.SetMode(cmUDP);
      t.link.SetHost(s.address);
    }
    ASSERT_TRUE(t.link.Connect());
  }
  void TearDown() override { t.link.Disconnect(); }

  bool serial() const { return GetParam() == Line::kSerial; }
  // Lets the scale's next answer be seen: over UDP it must know where the
  // link is, which it learns from a first request.
  void IntroduceLink() { ASSERT_TRUE(t.Exchange(kClearPlu)); }

  std::unique_ptr<scalesim::ViriScale> scale;
  testing::RecordingLink t;
};

INSTANTIATE_TEST_SUITE_P(Lines, ViriLink, ::testing::Values(Line::kUdp, Line::kSerial), LineName);

TEST_P(ViriLink, ADownloadBlockIsAcknowledgedAndTheRequestLogged) {
  t.link.SetMachineId("1");
  LogWatch log;
  auto data = Block(512);
  ASSERT_TRUE(t.Exchange(kPluDown, data, 3, 9));
  EXPECT_TRUE(t.Codes().empty());
  EXPECT_EQ((scale->viri().Downloads()[{kPluDown, 9, 3}]), data);
  EXPECT_EQ(data.size(), 512u);  // a download's data stay as they were
  EXPECT_EQ(t.link.GetReplyLength(), 0);

  auto req = scale->transcript().Find(Incoming("viri", kPluDown));
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].bytes.size(), 512u + 15);
  EXPECT_EQ(req[0].bytes[4], 1);  // machine id 1
  // The request as the scale received it; over UDP also the ACK as it was
  // sent, while replies on a serial line are not logged.
  std::vector<std::string> want = {Hex("Package:", req[0].bytes)};
  if (!serial()) {
    auto out = scale->transcript().Find(scalesim::Outgoing("viri"));
    ASSERT_EQ(out.size(), 1u);
    want.push_back(Hex("UnPackage:", out[0].bytes));
  }
  EXPECT_EQ(log.Lines(), want);
  // The reply carried the scale's machine id.
  EXPECT_EQ(t.link.GetMachineId(), "12345");
}

TEST_P(ViriLink, AScaleThatNeverAnswersGetsTheTransportsTries) {
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  struct Case {
    int retry;
    std::vector<std::string> udp_lines;  // one per send
    std::vector<std::string> serial_lines;
  } cases[] = {
      {3, std::vector<std::string>(4, "Retry:3"), {"Retry:0", "Retry:1", "Retry:2"}},
      {1, {"Retry:1", "Retry:1"}, {"Retry:0"}},
      {0, {"Retry:0"}, {}},  // a serial exchange then writes nothing at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retry);
    scale->transcript().Clear();
    t.ClearCodes();
    t.link.SetRetryCount(c.retry);
    const auto& lines = serial() ? c.serial_lines : c.udp_lines;
    const int sends = static_cast<int>(lines.size());
    LogWatch log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.Exchange(kClearPlu));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(t.Codes(), Concat(Repeat(50008, sends), {50004}));
    EXPECT_EQ(log.StartingWith("Retry:"), lines);
    EXPECT_EQ(log.StartingWith("Package:").size(), 1u);
    std::this_thread::sleep_for(50ms);
    auto writes = scale->transcript().Find(Incoming("viri", kClearPlu));
    ASSERT_EQ(writes.size(), static_cast<size_t>(sends));
    // 500 ms a try, at a fifth. Counted from before the first send: the
    // scale's thread may take a write in late, which only adds to these.
    for (size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i].at - start, i * 98ms) << i;
    EXPECT_GE(took, sends * 98ms);
  }
}

TEST_P(ViriLink, AnUploadIsServedBlockByBlockUntilTheEmptyReply) {
  auto image = scalesim::PatternImage(600);
  scale->viri().SetUpload(kPluUp, image, 256);
  std::vector<uint8_t> all;
  std::vector<int32_t> lengths;
  for (uint16_t k = 0; k < 10; ++k) {
    std::vector<uint8_t> data = Block(4);  // replaced by the reply
    ASSERT_TRUE(t.Exchange(kPluUp, data, k));
    lengths.push_back(t.link.GetReplyLength());
    if (data.empty()) break;
    all.insert(all.end(), data.begin(), data.end());
  }
  EXPECT_EQ(lengths, (std::vector<int32_t>{256, 256, 88, 0}));
  EXPECT_EQ(all, image);
  EXPECT_TRUE(t.Codes().empty());
}

TEST_P(ViriLink, ErrorRepliesRaiseTheCodeInTheExchangesThreadOnlyWhenTheyCarryOne) {
  struct Case {
    std::vector<uint8_t> data;
    std::vector<int32_t> codes;
  } cases[] = {
      {{0x00, 0x45, 0x01, 0x02}, {258, 50008}},
      {{0x07, 0x45, 0xFF, 0xFE, 0x00}, {65534, 50008}},
      {{0x00, 0x45, 0x01}, {50008}},  // too short to hold a code
      {{0x00, 0x45}, {50008}},
      {{}, {50008}},                  // no data at all: nothing stale is read
      {{0x00, 0x46, 0x01, 0x02}, {50008}},
  };
  // A reply with data first, so that a stale buffer would hold an "E".
  scale->viri().SetUpload(kPluUp, std::vector<uint8_t>{0x00, 0x45, 0x09, 0x09, 1, 2, 3, 4, 5, 6}, 10);
  std::vector<uint8_t> up;
  ASSERT_TRUE(t.Exchange(kPluUp, up));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Hex("", c.data));
    t.ClearCodes();
    scale->transcript().Clear();
    scale->viri().SetErrorReplyData(kClearPlu, c.data, 1);
    EXPECT_TRUE(t.Exchange(kClearPlu));  // the second try is acknowledged
    EXPECT_EQ(t.Codes(), c.codes);
    for (const auto& e : t.Errors()) EXPECT_EQ(e.thread, std::this_thread::get_id());
    EXPECT_EQ(scale->transcript().Count(Incoming("viri", kClearPlu)), 2u);
  }
}

TEST_P(ViriLink, AReplyWithABadCrcIsNoReply) {
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(40), 40);
  scale->sim().AddRule(ViriRule(Fault::kCorruptCrc, kPluUp, -1, 0, 1));
  t.link.SetMachineId("7");
  std::vector<uint8_t> data;
  ASSERT_TRUE(t.Exchange(kPluUp, data));
  EXPECT_EQ(data, scalesim::PatternImage(40));
  // Over UDP the undecodable reply raises its ErrorID; the serial reader
  // skips it as noise.
  const std::vector<int32_t> want = serial() ? std::vector<int32_t>{50008} : std::vector<int32_t>{5, 50008};
  EXPECT_EQ(t.Codes(), want);
  EXPECT_EQ(scale->viri().Requests().size(), 2u);
}

// The scale sends a notification and holds its answer until the library
// has answered it. On a serial line the reader answers it and the wait goes
// on; over UDP it is a frame that does not match: the try fails, the request
// goes out again at once and nothing is sent back.
TEST_P(ViriLink, ANotificationBeforeTheReplyIsAnsweredOnlyOnASerialLine) {
  struct Case {
    bool opbox;
  } cases[] = {{false}, {true}};
  t.link.SetTimeout(20000);  // a clear's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opbox);
    scale->viri().Reset();
    scale->transcript().Clear();
    t.ClearCodes();
    scalesim::Notification n;
    n.opbox = c.opbox;
    n.machine_id = 0x11223344;
    n.data = {0x55, 0x66};
    scale->viri().NotifyBefore(kClearPlu, n, 1);
    std::vector<std::vector<uint8_t>> seen;
    std::thread::id raised_in;
    auto keep = [&](TViriLink&, const std::vector<uint8_t>& d) {
      seen.push_back(d);
      raised_in = std::this_thread::get_id();
    };
    // Each notification raises its own event only.
    t.link.OnScaleNotify.Set(c.opbox ? nullptr : TViriLinkNotifyEvent(keep));
    t.link.OnOpBoxNotify.Set(c.opbox ? TViriLinkNotifyEvent(keep) : nullptr);
    LogWatch log;
    ASSERT_TRUE(t.Exchange(kClearPlu));
    auto requests = scale->transcript().Find(Incoming("viri", kClearPlu));
    auto out = scale->transcript().Find(scalesim::Outgoing("viri"));
    ASSERT_FALSE(out.empty());
    const uint16_t notice = c.opbox ? 0x8300 : 0x5008;
    EXPECT_EQ(out[0].command, notice);
    if (serial()) {
      EXPECT_TRUE(t.Codes().empty());
      EXPECT_EQ(requests.size(), 1u);
      EXPECT_EQ(seen, std::vector<std::vector<uint8_t>>{n.data});
      EXPECT_NE(raised_in, std::this_thread::get_id());  // the reader thread
      if (c.opbox) {
        EXPECT_EQ(scale->viri().OpBoxAnswersReceived(), 1u);
        EXPECT_EQ(scale->viri().AcksReceived(), 0u);
      } else {
        // A 13-byte ACK of its own, with the notification's machine id.
        EXPECT_EQ(scale->viri().AckMachineIds(), std::vector<uint32_t>{0x11223344});
        auto ack = scale->transcript().Find([](const scalesim::Event& e) { return e.note == "ack"; });
        ASSERT_EQ(ack.size(), 1u);
        EXPECT_EQ(ack[0].bytes.size(), 13u);
      }
      EXPECT_EQ(scale->transcript().Count([](const scalesim::Event& e) { return e.note == "noise"; }), 0u);
    } else {
      EXPECT_EQ(t.Codes(), std::vector<int32_t>{50008});
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].bytes, requests[0].bytes);
      EXPECT_LT(requests[1].at - out[0].at, 500ms);  // not after the time-out of 4 s (at a fifth)
      EXPECT_TRUE(seen.empty());
      EXPECT_EQ(scale->viri().AcksReceived(), 0u);
      EXPECT_EQ(scale->viri().OpBoxAnswersReceived(), 0u);
      ASSERT_EQ(out.size(), 2u);  // the notification, then the answer to the second request
      EXPECT_EQ(log.Lines(), (std::vector<std::string>{Hex("Package:", requests[0].bytes),
                                                        Hex("UnPackage:", out[0].bytes), "Retry:3",
                                                        Hex("UnPackage:", out[1].bytes)}));
      EXPECT_EQ(t.link.GetMachineId(), "12345");
    }
  }
}

TEST_P(ViriLink, ANotificationBetweenRequestsIsAnsweredOnlyOnASerialLine) {
  IntroduceLink();
  scalesim::Notification n;
  n.machine_id = 31337;
  ASSERT_TRUE(scale->viri().NotifyNow(scale->sim(), n, serial()));
  ASSERT_TRUE(scale->transcript().WaitFor(scalesim::Outgoing("viri"), 2, 1s));
  if (serial()) {
    // The reader answers it at once.
    for (int i = 0; i < 200 && scale->viri().AcksReceived() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(scale->viri().AcksReceived(), 1u);
    EXPECT_EQ(t.link.GetMachineId(), "31337");
  } else {
    std::this_thread::sleep_for(20ms);
  }
  LogWatch log;
  ASSERT_TRUE(t.Exchange(kClearPlu));
  auto req = scale->viri().Requests();
  ASSERT_EQ(req.size(), 2u);
  if (serial()) {
    EXPECT_EQ(scale->viri().AckMachineIds(), std::vector<uint32_t>{31337});
    EXPECT_EQ(req[1].machine_id, 31337u);
  } else {
    // What came between two exchanges is left behind unread.
    EXPECT_EQ(scale->viri().AcksReceived(), 0u);
    EXPECT_EQ(req[1].machine_id, 12345u);
    EXPECT_EQ(log.StartingWith("UnPackage:").size(), 1u);
  }
  EXPECT_TRUE(t.Codes().empty());
}

TEST_P(ViriLink, CancelEndsAWaitAtOnceAndHoldsUntilCleared) {
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  t.link.SetTimeout(5000);  // a second a try at a fifth
  LogWatch log;
  std::thread canceller([&] {
    scale->transcript().WaitFor(Incoming("viri", kClearPlu), 1, 2s);
    std::this_thread::sleep_for(40ms);
    t.link.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Exchange(kClearPlu));
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_LT(took, 600ms);
  EXPECT_TRUE(t.Codes().empty());
  EXPECT_TRUE(log.StartingWith("Retry:").empty());
  // The link stays cancelled, and open, until the next probe clears it.
  EXPECT_TRUE(t.link.Connected());
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_EQ(scale->transcript().Count(Incoming("viri", kClearPlu)), 1u);
  EXPECT_TRUE(t.Codes().empty());
  t.link.ClearCancel();
  scale->sim().ClearRules();
  EXPECT_TRUE(t.Exchange(kClearPlu));
}

}  // namespace
}  // namespace tovem
