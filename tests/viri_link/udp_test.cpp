// The link over UDP against the simulated scale's port 5002: frames on the
// wire and in "Debug.log", tries and time-outs, reply matching, replies
// spoilt on the way or from elsewhere, identification and the closing time
// sync. What UDP shares with a serial line is in link_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "link_fixture.h"
#include "loopback_block.h"
#include "platform/tuning.h"
#include "in_process_scales.h"

// Under wine the cases that skip run against a native simulated scale
// instead (wine_test.cpp).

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

TEST_F(ViriUdp, UploadRepliesByAckAndByFrame) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(4));
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(10), 10);
  ConnectTo(ScaleAddress(4));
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

TEST_F(ViriUdp, AnUploadMayEndWithAnEmptyFrameOfItsOwnCommand) {
  SKIP_UNDER_WINE();
  scalesim::ViriScaleSetup s;
  s.address = ScaleAddress(4);
  s.config.end_with_command = true;
  scalesim::ViriScale scale(s);
  scale.viri().SetUpload(kPluUp, scalesim::PatternImage(12), 12);
  ConnectTo(ScaleAddress(4));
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
  auto scale = Scale(ScaleAddress(5));
  ConnectTo(ScaleAddress(5));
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

// The first answer to block 0 comes after its try ran out, while block 1
// waits for its own answer (lost once): that copy names block 0 and is no
// answer to block 1, whose records it would otherwise stand in for.
TEST_F(ViriUdp, AnUploadTakesNoLateAnswerToAnEarlierBlock) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(5));
  const std::vector<uint8_t> image = scalesim::PatternImage(60);
  scale->viri().SetUpload(kPluUp, image, 30);
  // Tries of 500 ms (at the program's fifth); the late copy comes 250 ms
  // into block 1's first try.
  scale->sim().AddRule(ViriRule(Fault::kDelay, kPluUp, 0, 750, 1));
  scale->sim().AddRule(ViriRule(Fault::kDrop, kPluUp, 1, 0, 1));
  ConnectTo(ScaleAddress(5));
  t.link.SetTimeout(2500);
  std::vector<uint8_t> block0, block1;
  EXPECT_TRUE(t.Exchange(kPluUp, block0, 0));
  EXPECT_EQ(block0, std::vector<uint8_t>(image.begin(), image.begin() + 30));
  EXPECT_TRUE(t.Exchange(kPluUp, block1, 1));
  EXPECT_EQ(block1, std::vector<uint8_t>(image.begin() + 30, image.end()));
  // One failed try each: block 0's ran out, and so did block 1's first.
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{50008, 50008}));
  EXPECT_EQ(scale->transcript().Count(Incoming("viri", kPluUp, 1)), 2u);
}

TEST_F(ViriUdp, SendCommandOnlyLogsAndSendsWithoutWaiting) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(6));
  ConnectTo(ScaleAddress(6));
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
  auto scale = Scale(ScaleAddress(5));
  scale->viri().SetUpload(kPluDown, scalesim::PatternImage(20), 20);
  ConnectTo(ScaleAddress(5));
  auto data = Block(30);
  EXPECT_FALSE(t.Exchange(kPluDown, data));
  EXPECT_EQ(scale->transcript().Count(Incoming("viri", kPluDown)), 4u);
  EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 4), {50004}));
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
  auto scale = Scale(ScaleAddress(7));
  scale->viri().SetUpload(kPluUp, scalesim::PatternImage(30), 30);
  ConnectTo(ScaleAddress(7));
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
    auto scale = Scale(ScaleAddress(8), ScaleAddress(9));
    scale->sim().AddRule(ViriRule(c.fault, kClearPlu, -1, c.value));
    ConnectTo(ScaleAddress(8));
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
  auto scale = Scale(ScaleAddress(10));
  scale->sim().AddRule(ViriRule(Fault::kCorruptSum, kClearPlu));
  ConnectTo(ScaleAddress(10));
  t.link.SetMachineId("777");
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{4, 50008, 4, 50008, 4, 50008, 4, 50008, 50004}));
  EXPECT_EQ(t.link.GetMachineId(), "777");
}

TEST_F(ViriUdp, NoOneAtThePortIsNoReplyNotASendError) {
  SKIP_UNDER_WINE();
  // Nothing listens at the 11th scale address: the refusals are no answers, so every
  // try runs out and is retried.
  ConnectTo(ScaleAddress(11));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Exchange(kClearPlu));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 390ms);
  EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 4), {50004}));
}

TEST_F(ViriUdp, ADuplicatedReplyIsNoAnswerToTheNextRequest) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(12));
  scale->sim().AddRule(ViriRule(Fault::kDuplicate, kPluDown, 0, 0, 1));
  scale->sim().AddRule(ViriRule(Fault::kDrop, kPluDown, 1, 0, 1));
  ConnectTo(ScaleAddress(12));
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

TEST_F(ViriUdp, CancelEndsAnIdentificationInProgress) {
  SKIP_UNDER_WINE();
  // Nobody at the 16th scale address: the probe would wait its full tries.
  t.link.SetMode(cmUDP);
  t.link.SetHost(ScaleAddress(16));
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
  s.address = ScaleAddress(17);
  s.pbus_config.fields.machine_id = 4321;
  s.config.machine_id = 5555;
  scalesim::ViriScale scale(s);
  t.link.SetMode(cmUDP);
  t.link.SetHost(ScaleAddress(17));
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
    s.address = ScaleAddress(18);
    s.pbus_config.kind = c.kind;
    scalesim::ViriScale scale(s);
    t.link.SetMode(cmUDP);
    t.link.SetHost(ScaleAddress(18));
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
    auto closing = std::chrono::steady_clock::now();
    t.link.Disconnect();  // closing again still syncs
    auto tries = scale.transcript().Find(Incoming("pbus", 14, 2));
    ASSERT_EQ(tries.size(), c.tries);
    // Counted from before the first send: the scale's thread may take a try
    // in late, which only adds to these.
    for (size_t i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i].at - closing, i * c.gap) << i;
  }
}

// Cancels keep coming from another thread while the task's thread closes
// (a host cancelling as the task ends, a device destroyed at once): every
// close still sends its time sync, and only once, whenever they land.
TEST_F(ViriUdp, CancelsDuringTheCloseStillLetItsTimeSyncOutOnce) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(13));
  t.link.SetMode(cmUDP);
  t.link.SetHost(ScaleAddress(13));
  ASSERT_TRUE(t.link.Probe());
  ASSERT_TRUE(t.link.Connect());
  scale->transcript().Clear();
  std::atomic<bool> stop{false};
  std::atomic<int> cancels{0};
  std::thread canceller([&] {
    while (!stop.load()) {
      t.link.Cancel();
      ++cancels;
      std::this_thread::yield();
    }
  });
  while (cancels.load() < 100) std::this_thread::yield();
  constexpr size_t kCloses = 100;
  for (size_t i = 0; i < kCloses; ++i) t.link.Disconnect();
  stop = true;
  canceller.join();
  scale->transcript().WaitFor(Incoming("pbus", 14, 2), kCloses, 2s);
  std::this_thread::sleep_for(50ms);
  // A cancel ends the wait for the answer: no retry follows.
  EXPECT_EQ(scale->transcript().Count(Incoming("pbus", 14, 2)), kCloses);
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
