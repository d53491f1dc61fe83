// The link over UDP against the simulated scale's port 5002: frames on the
// wire and in "Debug.log", tries and time-outs, reply matching, error
// replies, notifications, replies spoilt on the way, and cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "link_fixture.h"
#include "platform/tuning.h"
#include "in_process_scales.h"

// Under wine the cases that skip run against a native simulated scale
// instead (wine_test.cpp).

namespace tovem {
namespace {

using namespace std::chrono_literals;
using scalesim::Fault;
using scalesim::Incoming;
using testing::Concat;
using testing::Hex;
using testing::LogWatch;
using testing::Repeat;
using testing::ViriRule;

constexpr uint16_t kPluDown = 0x982E;  // ifDownload, blocks of 512
constexpr uint16_t kPluUp = 0x602E;    // ifUpload, replies of 10 bytes or more kept
constexpr uint16_t kClearPlu = 0x9830; // ifConnection

std::unique_ptr<scalesim::ViriScale> Scale(const std::string& address, const std::string& wrong = "") {
  scalesim::ViriScaleSetup s;
  s.address = address;
  s.wrong_sender_address = wrong;
  return std::make_unique<scalesim::ViriScale>(s);
}

class ViriUdp : public ::testing::Test {
 protected:
  void ConnectTo(const std::string& address) {
    t.link.SetMode(cmUDP);
    t.link.SetHost(address);
    ASSERT_TRUE(t.link.Connect());
  }
  testing::RecordingLink t;
};

std::vector<uint8_t> Block(size_t n, uint8_t seed = 0x40) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

TEST_F(ViriUdp, ARequestWhileUnconnectedFailsWithoutAFrame) {
  LogWatch log;
  auto data = Block(20);
  EXPECT_FALSE(t.Exchange(kPluDown, data));
  EXPECT_EQ(t.Codes(), std::vector<int32_t>{-1});
  EXPECT_TRUE(log.StartingWith("Package:").empty());
  EXPECT_FALSE(t.link.SendRaw(data.data(), 2));
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{-1, -1}));
}

TEST_F(ViriUdp, ADownloadBlockIsStoredAndBothFramesAreLogged) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.31");
  ConnectTo("127.0.0.31");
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
  // The request as the scale received it, then the ACK as it was sent.
  auto out = scale->transcript().Find(scalesim::Outgoing("viri"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{Hex("Package:", req[0].bytes), Hex("UnPackage:", out[0].bytes)}));
  // The reply carried the scale's machine id.
  EXPECT_EQ(t.link.GetMachineId(), "12345");
}

TEST_F(ViriUdp, AScaleThatNeverAnswersGetsFourSendsAndFourRetryLines) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.32");
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  ConnectTo("127.0.0.32");
  LogWatch log;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Exchange(kClearPlu));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 4), {50004}));
  EXPECT_EQ(log.StartingWith("Retry:"), std::vector<std::string>(4, "Retry:3"));
  EXPECT_EQ(log.StartingWith("Package:").size(), 1u);
  auto sends = scale->transcript().Find(Incoming("viri", kClearPlu));
  ASSERT_EQ(sends.size(), 4u);
  // 500 ms a try, at a fifth.
  for (size_t i = 1; i < sends.size(); ++i) EXPECT_GE(sends[i].at - sends[i - 1].at, 95ms);
  EXPECT_GE(took, 390ms);
}

TEST_F(ViriUdp, RetryCountBoundsTheSends) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.33");
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  ConnectTo("127.0.0.33");
  struct Case {
    int retry;
    size_t sends;
  } cases[] = {{0, 1}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retry);
    scale->transcript().Clear();
    t.ClearCodes();
    t.link.SetRetryCount(c.retry);
    EXPECT_FALSE(t.Exchange(kClearPlu));
    EXPECT_EQ(scale->transcript().Count(Incoming("viri", kClearPlu)), c.sends);
    EXPECT_EQ(t.Codes(), Concat(Repeat(50008, static_cast<int>(c.sends)), {50004}));
  }
}

TEST_F(ViriUdp, UploadRepliesByAckAndByFrame) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.34");
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(10), 10);
  ConnectTo("127.0.0.34");
  std::vector<uint8_t> data;
  ASSERT_TRUE(t.Exchange(kPluUp, data, 0));
  EXPECT_EQ(data, scalesim::PatternImage(10));
  EXPECT_EQ(t.link.GetReplyLength(), 10);
  // Past the image: the empty reply.
  data = Block(4);
  ASSERT_TRUE(t.Exchange(kPluUp, data, 1));
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(t.link.GetReplyLength(), 0);
  EXPECT_TRUE(t.Codes().empty());
}

TEST_F(ViriUdp, AnUploadIsServedBlockByBlockUntilTheEmptyReply) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.34");
  auto image = scalesim::PatternImage(600);
  scale->viri().SetUpload(kPluUp, image, 256);
  ConnectTo("127.0.0.34");
  std::vector<uint8_t> all;
  std::vector<int32_t> lengths;
  for (uint16_t k = 0; k < 10; ++k) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(t.Exchange(kPluUp, data, k));
    lengths.push_back(t.link.GetReplyLength());
    if (data.empty()) break;
    all.insert(all.end(), data.begin(), data.end());
  }
  EXPECT_EQ(lengths, (std::vector<int32_t>{256, 256, 88, 0}));
  EXPECT_EQ(all, image);
}

TEST_F(ViriUdp, AnUploadMayEndWithAnEmptyFrameOfItsOwnCommand) {
  SKIP_UNDER_WINE();
  scalesim::ViriScaleSetup s;
  s.address = "127.0.0.34";
  s.config.end_with_command = true;
  scalesim::ViriScale scale(s);
  scale.viri().SetUpload(kPluUp, scalesim::PatternImage(12), 12);
  ConnectTo("127.0.0.34");
  std::vector<uint8_t> data;
  ASSERT_TRUE(t.Exchange(kPluUp, data, 1));
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(t.link.GetReplyLength(), 0);
}

TEST_F(ViriUdp, ALateAcknowledgementCountsWithinTheTimeOut) {
  SKIP_UNDER_WINE();
  struct Case {
    int timeout;
    std::vector<int32_t> codes;
  } cases[] = {
      {500, {50008, 50008, 50008}},  // 100 ms a try: the ACK comes in the fourth
      {20000, {}},                   // the time-out raised for a clear
  };
  auto scale = Scale("127.0.0.35");
  ConnectTo("127.0.0.35");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    scale->sim().ClearRules();
    // The first answer comes late, the answers to the next tries not at all.
    scale->sim().AddRule(ViriRule(Fault::kDelay, kClearPlu, -1, 330, 1));
    scale->sim().AddRule(ViriRule(Fault::kDrop, kClearPlu));
    t.ClearCodes();
    t.link.SetTimeout(c.timeout);
    EXPECT_TRUE(t.Exchange(kClearPlu));
    EXPECT_EQ(t.Codes(), c.codes);
  }
}

TEST_F(ViriUdp, SendCommandOnlyLogsAndSendsWithoutWaiting) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.36");
  ConnectTo("127.0.0.36");
  LogWatch log;
  auto data = Block(8);
  const uint8_t para[1] = {4};
  EXPECT_FALSE(t.link.SendCommandOnly(*t.link.FindCommand(kPluDown), data, para, 5, 8));
  ASSERT_TRUE(scale->transcript().WaitFor(Incoming("viri", kPluDown, 5), 1, 1s));
  auto req = scale->viri().Requests();
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].param, 4);
  EXPECT_EQ(req[0].data, data);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(t.Codes().empty());
}

TEST_F(ViriUdp, ADownloadAnsweredByItsOwnCommandIsNotTaken) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.35");
  scale->viri().SetUpload(kPluDown, scalesim::PatternImage(20), 20);
  ConnectTo("127.0.0.35");
  auto data = Block(30);
  EXPECT_FALSE(t.Exchange(kPluDown, data));
  EXPECT_EQ(scale->transcript().Count(Incoming("viri", kPluDown)), 4u);
  EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 4), {50004}));
}

TEST_F(ViriUdp, ErrorRepliesRaiseTheCodeOnlyWhenTheyCarryOne) {
  SKIP_UNDER_WINE();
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
  auto scale = Scale("127.0.0.36");
  ConnectTo("127.0.0.36");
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
    EXPECT_EQ(scale->transcript().Count(Incoming("viri", kClearPlu)), 2u);
  }
}

// The scale sends the second piece 20 ms after the first, so the whole
// answer to the second try arrives before it: the first piece must not hold
// that answer behind itself.
TEST_F(ViriUdp, AReplySplitInTwoDatagramsIsTakenOnTheSecondTry) {
  SKIP_UNDER_WINE();
  struct Case {
    int cut;
    int32_t code;
  } cases[] = {{7, 2}, {20, 6}};  // the header cut short; the data cut short
  auto scale = Scale("127.0.0.37");
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(30), 30);
  ConnectTo("127.0.0.37");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    t.ClearCodes();
    scale->transcript().Clear();
    scale->sim().ClearRules();
    scale->sim().AddRule(ViriRule(Fault::kSplit, kPluUp, -1, c.cut, 1));
    LogWatch log;
    std::vector<uint8_t> data;
    EXPECT_TRUE(t.Exchange(kPluUp, data));
    EXPECT_EQ(data, scalesim::PatternImage(30));
    EXPECT_EQ(t.Codes(), (std::vector<int32_t>{c.code, 50008}));
    EXPECT_EQ(scale->transcript().Count(Incoming("viri", kPluUp)), 2u);
    EXPECT_EQ(log.StartingWith("Retry:"), std::vector<std::string>{"Retry:3"});
    // Every parse logs all that came so far: the half, then the whole.
    auto un = log.StartingWith("UnPackage:");
    ASSERT_EQ(un.size(), 2u);
    EXPECT_EQ(un[0].size(), std::string("UnPackage:").size() + 3u * static_cast<size_t>(c.cut));
    EXPECT_EQ(un[1].size(), std::string("UnPackage:").size() + 3u * 45);
    // The late second piece must be in before the next case's request, so
    // that it goes with what came before that request.
    std::this_thread::sleep_for(60ms);
  }
}

TEST_F(ViriUdp, OnlyTheScalesAddressAndPortAnswer) {
  SKIP_UNDER_WINE();
  struct Case {
    Fault fault;
    int value;
  } cases[] = {{Fault::kWrongSender, 0}, {Fault::kWrongPort, 5001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    auto scale = Scale("127.0.0.38", "127.0.0.39");
    scale->sim().AddRule(ViriRule(c.fault, kClearPlu, -1, c.value));
    ConnectTo("127.0.0.38");
    t.ClearCodes();
    t.link.SetMachineId("777");
    EXPECT_FALSE(t.Exchange(kClearPlu));
    EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 4), {50004}));
    EXPECT_EQ(t.link.GetMachineId(), "777");
    // Once the scale answers from its own port, the reply counts.
    scale->sim().ClearRules();
    scale->sim().AddRule(ViriRule(c.fault, kClearPlu, -1, c.value, 1));
    t.ClearCodes();
    EXPECT_TRUE(t.Exchange(kClearPlu));
    EXPECT_EQ(t.Codes(), std::vector<int32_t>{50008});
    EXPECT_EQ(t.link.GetMachineId(), "12345");
    t.link.Disconnect();
  }
}

TEST_F(ViriUdp, ABadHeaderSumNeitherAnswersNorChangesTheMachineId) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.40");
  scale->sim().AddRule(ViriRule(Fault::kCorruptSum, kClearPlu));
  ConnectTo("127.0.0.40");
  t.link.SetMachineId("777");
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{4, 50008, 4, 50008, 4, 50008, 4, 50008, 50004}));
  EXPECT_EQ(t.link.GetMachineId(), "777");
}

TEST_F(ViriUdp, ABadCrcCountsAsAFailedTry) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.40");
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(30), 30);
  scale->sim().AddRule(ViriRule(Fault::kCorruptCrc, kPluUp, -1, 0, 1));
  ConnectTo("127.0.0.40");
  std::vector<uint8_t> data;
  EXPECT_TRUE(t.Exchange(kPluUp, data));
  EXPECT_EQ(data, scalesim::PatternImage(30));
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{5, 50008}));
}

TEST_F(ViriUdp, NoOneAtThePortIsNoReplyNotASendError) {
  SKIP_UNDER_WINE();
  // Nothing listens at 127.0.0.41: the refusals are no answers, so every
  // try runs out and is retried.
  ConnectTo("127.0.0.41");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 390ms);
  EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 4), {50004}));
}

TEST_F(ViriUdp, ADuplicatedReplyIsNoAnswerToTheNextRequest) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.42");
  scale->sim().AddRule(ViriRule(Fault::kDuplicate, kPluDown, 0, 0, 1));
  scale->sim().AddRule(ViriRule(Fault::kDrop, kPluDown, 1, 0, 1));
  ConnectTo("127.0.0.42");
  auto data = Block(100);
  ASSERT_TRUE(t.Exchange(kPluDown, data, 0));
  // Give the second copy time to arrive before block 1 goes out.
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(t.Exchange(kPluDown, data, 1));
  // Block 1's first answer was dropped: the stale copy of block 0's ACK
  // must not have stood in for it.
  EXPECT_EQ(t.Codes(), std::vector<int32_t>{50008});
  EXPECT_EQ(scale->transcript().Count(Incoming("viri", kPluDown, 1)), 2u);
}

TEST_F(ViriUdp, NotificationsWhileWaitingAreAnsweredAndTheWaitGoesOn) {
  SKIP_UNDER_WINE();
  struct Case {
    bool opbox;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opbox);
    auto scale = Scale("127.0.0.43");
    scalesim::Notification n;
    n.opbox = c.opbox;
    n.machine_id = 999;
    n.data = {0x11, 0x22};
    scale->viri().NotifyBefore(kClearPlu, n);  // the ACK is held until the answer
    ConnectTo("127.0.0.43");
    t.ClearCodes();
    std::vector<std::vector<uint8_t>> seen;
    auto keep = [&](TViriLink&, const std::vector<uint8_t>& d) { seen.push_back(d); };
    t.link.SetOnScaleNotify(c.opbox ? nullptr : TViriLinkNotifyEvent(keep));
    t.link.SetOnOpBoxNotify(c.opbox ? TViriLinkNotifyEvent(keep) : nullptr);
    EXPECT_TRUE(t.Exchange(kClearPlu));
    EXPECT_TRUE(t.Codes().empty());
    EXPECT_EQ(scale->transcript().Count(Incoming("viri", kClearPlu)), 1u);
    EXPECT_EQ(seen, std::vector<std::vector<uint8_t>>{n.data});
    if (c.opbox) {
      EXPECT_EQ(scale->viri().OpBoxAnswersReceived(), 1u);
      EXPECT_EQ(scale->viri().AcksReceived(), 0u);
    } else {
      EXPECT_EQ(scale->viri().AckMachineIds(), std::vector<uint32_t>{999});
      auto ack = scale->transcript().Find([](const scalesim::Event& e) { return e.note == "ack"; });
      ASSERT_EQ(ack.size(), 1u);
      EXPECT_EQ(ack[0].bytes.size(), 13u);
    }
    t.link.Disconnect();
  }
}

TEST_F(ViriUdp, ANotificationThatCameBeforeARequestIsAnsweredAndItsIdCarried) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.44");
  ConnectTo("127.0.0.44");
  ASSERT_TRUE(t.Exchange(kClearPlu));  // the scale learns where the link is
  scalesim::Notification n;
  n.machine_id = 4242;
  ASSERT_TRUE(scale->viri().NotifyNow(scale->sim(), n));
  ASSERT_TRUE(scale->transcript().WaitFor(scalesim::Outgoing("viri"), 2, 1s));
  std::this_thread::sleep_for(20ms);
  scale->transcript().Clear();
  ASSERT_TRUE(t.Exchange(kClearPlu));
  EXPECT_EQ(scale->viri().AckMachineIds(), std::vector<uint32_t>{4242});
  auto req = scale->viri().Requests();
  ASSERT_EQ(req.size(), 2u);
  EXPECT_EQ(req[1].machine_id, 4242u);
  EXPECT_TRUE(t.Codes().empty());
}

TEST_F(ViriUdp, CancelEndsAWaitAtOnceWithoutRetries) {
  SKIP_UNDER_WINE();
  auto scale = Scale("127.0.0.45");
  scale->sim().AddRule(ViriRule(Fault::kDrop));
  ConnectTo("127.0.0.45");
  t.link.SetTimeout(5000);  // a second a try at a fifth
  LogWatch log;
  std::thread canceller([&] {
    scale->transcript().WaitFor(Incoming("viri", kClearPlu), 1, 2s);
    std::this_thread::sleep_for(50ms);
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

TEST_F(ViriUdp, CancelEndsAnIdentificationInProgress) {
  SKIP_UNDER_WINE();
  // Nobody at 127.0.0.46: the probe would wait its full tries.
  t.link.SetMode(cmUDP);
  t.link.SetHost("127.0.0.46");
  std::thread canceller([&] {
    std::this_thread::sleep_for(60ms);
    t.link.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.link.Probe());
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_LT(took, 400ms);
}

TEST_F(ViriUdp, IdentificationSetsTheMachineIdAndRepliesReplaceIt) {
  SKIP_UNDER_WINE();
  scalesim::ViriScaleSetup s;
  s.address = "127.0.0.47";
  s.pbus_config.fields.machine_id = 4321;
  s.config.machine_id = 5555;
  scalesim::ViriScale scale(s);
  t.link.SetMode(cmUDP);
  t.link.SetHost("127.0.0.47");
  ASSERT_TRUE(t.link.Probe());
  EXPECT_EQ(t.link.Kind(), soQ8KV9);
  EXPECT_EQ(t.link.GetMachineId(), "4321");
  EXPECT_EQ(t.link.Information().MachineId, "4321");
  ASSERT_TRUE(t.link.Connect());
  ASSERT_TRUE(t.Exchange(kClearPlu));
  EXPECT_EQ(scale.viri().Requests()[0].machine_id, 4321u);
  EXPECT_EQ(t.link.GetMachineId(), "5555");
  t.link.Disconnect();
}

struct SyncCase {
  int kind;
  const char* where;
  size_t tries;        // when the scale never accepts
  std::chrono::milliseconds gap;
};

TEST_F(ViriUdp, EveryCloseSendsTheTimeSyncWithTheProbesPortAndRetries) {
  SKIP_UNDER_WINE();
  const SyncCase cases[] = {{2, "udp:5001", 4, 190ms}, {3, "udp:5003", 2, 35ms}};
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(c.kind);
    scalesim::ViriScaleSetup s;
    s.address = "127.0.0.48";
    s.pbus_config.kind = c.kind;
    scalesim::ViriScale scale(s);
    t.link.SetMode(cmUDP);
    t.link.SetHost("127.0.0.48");
    ASSERT_TRUE(t.link.Probe());
    ASSERT_TRUE(t.link.Connect());
    ASSERT_TRUE(t.Exchange(kClearPlu));
    auto before = std::chrono::system_clock::now();
    t.link.Disconnect();
    EXPECT_FALSE(t.link.Connected());
    auto sync = scale.transcript().Find(Incoming("pbus", 14, 2));
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].where, c.where);
    // S/N of 127.0.0.48 (0x7F000030 = 2130706480): last eight digits
    // 30706480, least significant pair first.
    const std::vector<uint8_t> sn = {0x80, 0x64, 0x70, 0x30};
    EXPECT_EQ(std::vector<uint8_t>(sync[0].bytes.begin() + 3, sync[0].bytes.begin() + 7), sn);
    std::time_t now = std::chrono::system_clock::to_time_t(before);
    std::tm local = *std::localtime(&now);
    auto bcd = [](int v) { return static_cast<uint8_t>((v / 10 % 10) * 16 + v % 10); };
    EXPECT_EQ(sync[0].bytes[7], bcd(local.tm_year % 100));
    EXPECT_EQ(sync[0].bytes[8], bcd(local.tm_mon + 1));
    EXPECT_EQ(sync[0].bytes[9], bcd(local.tm_mday));

    // A scale that does not accept: the probe's tries and their interval.
    scalesim::FaultRule drop;
    drop.fault = Fault::kDrop;
    drop.command = 14;
    drop.param = 2;
    scale.sim().AddRule(drop);
    scale.transcript().Clear();
    t.link.Disconnect();  // closing again still syncs
    auto tries = scale.transcript().Find(Incoming("pbus", 14, 2));
    ASSERT_EQ(tries.size(), c.tries);
    for (size_t i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i].at - tries[i - 1].at, c.gap);
  }
}

TEST_F(ViriUdp, ATransportThatCannotOpenIsReportedAndTheLinkStaysClosed) {
  LogWatch log;
  t.link.SetMode(cmCOM);
  t.link.SetCommName("/nonexistent/tty-viri");
  t.link.SetBaudRate(9600);
  EXPECT_FALSE(t.link.Connect());
  EXPECT_FALSE(t.link.Connected());
  EXPECT_EQ(t.Codes(), std::vector<int32_t>{-2});
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("tty-viri"), std::string::npos);
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{-2, -1}));
}

}  // namespace
}  // namespace tovem
