// TPBusComm against the simulated scale, over UDP and over a serial line (a
// pseudo terminal whose other side is the scale). The cases both transports
// share run as one body over each: a command's frame, a spoilt reply tried
// again, a reply that arrives in pieces, a cancel that ends a wait. Then
// what only UDP has (retries, the echo and sender checks, the draining of
// late answers, two links sharing the one 5001 endpoint) and what only the
// serial line has (the rate search of the connect, the wake-up pulse,
// broadcast mode, a port that is not open).
//
// Under wine both skip: in-process scales need loopback addresses of their
// own, and there are no pseudo terminals.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "in_process_scales.h"
#include "loopback_block.h"
#include "paced_line.h"
#include "scale_comm/pbus.h"
#include "sim_pbus.h"
#include "skips.h"
#include "wait_for.h"

namespace tovem {
namespace {

using namespace std::chrono_literals;
using scalesim::Fault;
using scalesim::FaultRule;
using scalesim::Incoming;
using scalesim::Outgoing;
using tovem::testing::LocalAddress;
using tovem::testing::PBusRule;
using tovem::testing::ScaleAddress;

scalesim::PBusScaleSetup ScaleAt(const std::string& address, int kind = 2) {
  scalesim::PBusScaleSetup s;
  s.address = address;
  s.config.kind = kind;
  return s;
}

// retries and interval as the link takes them; the interval is scaled to a
// fifth by the program's setting.
void AimAt(TPBusComm& link, const std::string& address, int retries = 2, int interval = 500) {
  link.Mode = tmTCPIP;
  link.SetRemoteHost(address);
  link.SetRemotePort(5001);
  link.SetRetryCount(retries);
  link.RetryInterval = interval;
  link.SetOpen(true);
}

void AimAtSerial(TPBusComm& link, const std::string& path, int retries = 2, int interval = 500) {
  link.Mode = tmRS232;
  link.CommName = path;
  link.RetryInterval = interval;
  link.SetRetryCount(retries);
  link.SetOpen(true);
}

size_t Tries(scalesim::PBusScale& scale, int command = -1, int param = -1) {
  return scale.transcript().Count(Incoming("pbus", command, param));
}

// ---------------------------------------------------------------- both transports

enum class Line { kUdp, kSerial };

std::string LineName(const ::testing::TestParamInfo<Line>& info) {
  return info.param == Line::kUdp ? "Udp" : "Serial";
}

// A kind-2 scale on the line, and links aimed at it.
class PBusLink : public ::testing::TestWithParam<Line> {
 protected:
  void SetUp() override {
    if (GetParam() == Line::kUdp) {
      SKIP_UNDER_WINE();
    } else {
      NEEDS_PTY();
    }
    StartScale();
  }

  // A fresh scale in place of the one before.
  void StartScale() {
    scale_.reset();
    scalesim::PBusScaleSetup s = ScaleAt(ScaleAddress(1));
    if (GetParam() == Line::kSerial) {
      s.udp = false;
      s.serial = true;
      s.config.serial_baud = 9600;
    }
    scale_ = std::make_unique<scalesim::PBusScale>(s);
  }

  void Aim(TPBusComm& link, int retries, int interval) const {
    if (GetParam() == Line::kUdp) {
      AimAt(link, ScaleAddress(1), retries, interval);
    } else {
      AimAtSerial(link, scale_->serial_path(), retries, interval);
    }
  }

  // Where a request came in: the shared endpoint's port 5001 over UDP, the
  // line's rate with nothing stray beside it over the serial line.
  void ExpectCameOverTheLine(const scalesim::Event& e) const {
    if (GetParam() == Line::kUdp) {
      EXPECT_EQ(e.where, "udp:5001");
      EXPECT_EQ(e.peer, LocalAddress() + ":5001");
    } else {
      EXPECT_EQ(e.baud, 9600);
      EXPECT_EQ(scale_->transcript().Count([](const scalesim::Event& n) { return n.note == "noise"; }), 0u);
    }
  }

  std::unique_ptr<scalesim::PBusScale> scale_;
};

INSTANTIATE_TEST_SUITE_P(Lines, PBusLink, ::testing::Values(Line::kUdp, Line::kSerial), LineName);

TEST_P(PBusLink, ACommandGoesOutOnceWithItsPayloadAndIsAccepted) {
  TPBusComm link;
  Aim(link, 2, 500);
  link.Data.fill(0);
  link.Data[0] = 0xAB;
  link.Data[7] = 0xA5;
  ASSERT_TRUE(link.Send(11, 0x0102));
  auto in = scale_->transcript().Find(Incoming("pbus", 11, 0x0102));
  ASSERT_EQ(in.size(), 1u);
  ASSERT_EQ(in[0].bytes.size(), 259u);
  EXPECT_EQ(in[0].bytes[3], 0xAB);
  EXPECT_EQ(in[0].bytes[10], 0xA5);
  ExpectCameOverTheLine(in[0]);
}

// A spoilt sum on the serial line, a spoilt echo over UDP: either way the
// reply is not taken and the request goes out again.
TEST_P(PBusLink, ASpoiltReplyIsNeverTakenAndTheRequestIsTriedAgain) {
  TPBusComm link;
  Aim(link, 1, 500);
  scale_->sim().AddRule(PBusRule(Fault::kCorruptSum, 14, 3, 0, 1));
  ASSERT_TRUE(link.Request(14, 3));
  EXPECT_EQ(link.Data[0], 0xAA);
  EXPECT_EQ(Tries(*scale_, 14, 3), 2u);
}

TEST_P(PBusLink, AReplyInPiecesIsReassembled) {
  for (int cut : {1, 3, 100, 150, 255}) {
    SCOPED_TRACE(cut);
    StartScale();
    scale_->sim().AddRule(PBusRule(Fault::kSplit, 14, 3, cut, -1));
    TPBusComm link;
    Aim(link, 0, 1000);
    ASSERT_TRUE(link.Request(14, 3));
    EXPECT_EQ(link.Data[0], 0xAA);
    EXPECT_EQ(link.Data[1], 'Q');
    EXPECT_EQ(Tries(*scale_, 14, 3), 1u);
  }
}

TEST_P(PBusLink, ACancelEndsAWaitAtOnce) {
  scale_->sim().AddRule(PBusRule(Fault::kDrop));
  TPBusComm link;
  Aim(link, 6, 25000);  // 5 s a try
  std::thread canceller([&] {
    scale_->transcript().WaitFor(Incoming("pbus", 11), 1, 2s);
    std::this_thread::sleep_for(50ms);
    link.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Send(11, 0));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, GetParam() == Line::kSerial ? 1000ms : 1500ms);
  EXPECT_EQ(Tries(*scale_, 11), 1u);
  EXPECT_EQ(link.WaitReply(5000), -3);
}

// ---------------------------------------------------------------- UDP only

struct RetryCase {
  int retries;
  Fault fault;
  int value;
  bool ok;
  size_t sends;
};

TEST(PBusUdp, RetriesTable) {
  SKIP_UNDER_WINE();
  const RetryCase cases[] = {
      {0, Fault::kDrop, 0, false, 1},           // once with no retries
      {6, Fault::kDrop, 0, false, 7},           // the default: seven transmissions
      {3, Fault::kAnswerOnlyOnTry, 4, true, 4}, // accepted on the last allowed try
      {3, Fault::kAnswerOnlyOnTry, 5, false, 4},
      {2, Fault::kRefuse, 0, false, 3},         // a refusal is retried like silence
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.retries * 10 + static_cast<int>(c.fault));
    scalesim::PBusScale scale(ScaleAt(ScaleAddress(2)));
    scale.sim().AddRule(PBusRule(c.fault, 11, -1, c.value, -1));
    TPBusComm link;
    AimAt(link, ScaleAddress(2), c.retries, 100);
    EXPECT_EQ(link.Send(11, 0), c.ok);
    EXPECT_EQ(Tries(scale, 11), c.sends);
  }
}

TEST(PBusUdp, EachTryWaitsTheRetryInterval) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(ScaleAt(ScaleAddress(2)));
  scale.sim().AddRule(PBusRule(Fault::kDrop));
  TPBusComm link;
  AimAt(link, ScaleAddress(2), 3, 1000);  // 200 ms scaled
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Send(11, 0));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 790ms);
  EXPECT_LT(elapsed, 2000ms);
  auto in = scale.transcript().Find(Incoming("pbus", 11));
  ASSERT_EQ(in.size(), 4u);
  // Counted from before the first send: the scale's thread may take a try
  // in late, which only adds to these.
  for (size_t i = 1; i < in.size(); ++i) EXPECT_GE(in[i].at - start, i * 195ms) << i;
}

// Answers every command with a byte that is neither 0x02 nor 0x55.
class OddByte : public scalesim::Responder {
 public:
  std::string Link() const override { return "pbus"; }
  bool OnDatagram(scalesim::Context& ctx, const scalesim::Bytes& d) override {
    scalesim::Event e;
    e.command = d[0];
    ctx.Record(e);
    ctx.Answer(d[0], d[1], {0x07, 0x07});
    return true;
  }
};

TEST(PBusUdp, AnOtherSingleByteIsNoAnswer) {
  SKIP_UNDER_WINE();
  scalesim::SimScale sim(scalesim::SimOptions{ScaleAddress(3), ""});
  sim.ServeUdp(5001, std::make_shared<OddByte>());
  TPBusComm link;
  AimAt(link, ScaleAddress(3), 1, 100);
  EXPECT_FALSE(link.Send(11, 0));
  EXPECT_EQ(link.WaitReply(50), -2);
}

TEST(PBusUdp, IdentifyReplyIsCompleteAt256BytesOthersAt259) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(ScaleAt(ScaleAddress(1)));
  TPBusComm link;
  AimAt(link, ScaleAddress(1), 0, 500);
  link.Data.fill(0);
  ASSERT_TRUE(link.Request(14, 3));
  const auto& id = scale.responder().identity();
  EXPECT_TRUE(std::equal(id.begin(), id.begin() + 253, link.Data.begin()));
  EXPECT_EQ(link.Data[253], 0);  // never received
  // Any other request needs the full 259 bytes: a 256-byte answer is not one.
  scalesim::SimScale sim(scalesim::SimOptions{ScaleAddress(3), ""});
  class Short : public scalesim::Responder {
   public:
    // The test changes it while the scale's thread answers.
    std::atomic<size_t> length;
    explicit Short(size_t n) : length(n) {}
    std::string Link() const override { return "pbus"; }
    bool OnDatagram(scalesim::Context& ctx, const scalesim::Bytes& d) override {
      const size_t n = length.load();
      scalesim::Bytes reply = d;
      reply.resize(n);
      if (n >= 4) reply[n - 1] = 0x11;
      ctx.Answer(d[0], d[1], reply);
      return true;
    }
  };
  auto responder = std::make_shared<Short>(256);
  sim.ServeUdp(5001, responder);
  TPBusComm other;
  AimAt(other, ScaleAddress(3), 0, 300);
  EXPECT_FALSE(other.Request(14, 9));
  responder->length = 259;
  EXPECT_TRUE(other.Request(14, 9));
  EXPECT_EQ(other.Data[255], 0x11);
}

TEST(PBusUdp, AnswersFromAnotherAddressDoNotCount) {
  SKIP_UNDER_WINE();
  auto setup = ScaleAt(ScaleAddress(4));
  setup.wrong_sender_address = ScaleAddress(5);
  scalesim::PBusScale scale(setup);
  scale.sim().AddRule(PBusRule(Fault::kWrongSender, 11, -1, 0, 2));
  TPBusComm link;
  AimAt(link, ScaleAddress(4), 2, 150);
  EXPECT_TRUE(link.Send(11, 0));
  EXPECT_EQ(Tries(scale, 11), 3u);  // the first two answers came from the other address
}

TEST(PBusUdp, ALateAnswerCannotAnswerTheNextCommand) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(ScaleAt(ScaleAddress(1)));
  // Block 1's answer comes after its only try has given up ...
  scale.sim().AddRule(PBusRule(Fault::kDelay, 11, 1, 150, 1));
  // ... and block 2 gets no answer of its own.
  scale.sim().AddRule(PBusRule(Fault::kDrop, 11, 2, 0, -1));
  TPBusComm link;
  AimAt(link, ScaleAddress(1), 0, 300);  // 60 ms scaled
  EXPECT_FALSE(link.Send(11, 1));
  std::this_thread::sleep_for(200ms);  // the late 0x02 has arrived by now
  EXPECT_FALSE(link.Send(11, 2));
}

TEST(PBusUdp, ACancelBetweenTriesIsNotLostUntilCleared) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(ScaleAt(ScaleAddress(1)));
  TPBusComm link;
  AimAt(link, ScaleAddress(1), 6, 500);
  link.Cancel();  // arrives while nothing waits
  EXPECT_FALSE(link.Send(11, 0));
  EXPECT_FALSE(link.Send(11, 1));
  EXPECT_FALSE(link.Request(14, 3));
  EXPECT_FALSE(link.Connect(ParseSN(ScaleAddress(1), true)));
  EXPECT_TRUE(link.Cancelled());
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus")), 0u);  // nothing went out
  link.ClearCancel();  // where the next operation starts
  EXPECT_TRUE(link.Send(11, 2));
}

TEST(PBusUdp, ConnectAimsAtTheDottedSnAndTimeSyncCarriesIt) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(ScaleAt(ScaleAddress(1)));
  TPBusComm link;
  AimAt(link, "0.0.0.0", 1, 500);
  uint32_t sn = ParseSN(ScaleAddress(1), true);
  ASSERT_TRUE(link.Connect(sn));
  EXPECT_EQ(link.RemoteHost(), ScaleAddress(1));
  ASSERT_TRUE(link.TimeSync(sn));
  auto sync = scale.transcript().Find(Incoming("pbus", 14, 2));
  ASSERT_EQ(sync.size(), 1u);
  EXPECT_EQ(scalesim::wire::SnFromField(sync[0].bytes.data() + 3), sn % 100000000u);
  auto now = platform::LocalNow();
  EXPECT_EQ(sync[0].bytes[3 + 4], ((now.year % 100) / 10) * 16 + now.year % 10);
  auto connect = scale.transcript().Find(Incoming("pbus", 14, 1));
  ASSERT_EQ(connect.size(), 1u);
  EXPECT_EQ(connect[0].bytes[3 + 10], 0);  // no rate byte over UDP
}

TEST(PBusUdp, TraceRecordsSendsRetriesAndReplies) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(ScaleAt(ScaleAddress(1)));
  scale.sim().AddRule(PBusRule(Fault::kDrop, 11, -1, 0, 1));
  TPBusComm link;
  AimAt(link, ScaleAddress(1), 1, 200);
  link.TraceOn = true;
  ASSERT_TRUE(link.Send(11, 0));
  ASSERT_GE(link.Trace.size(), 4u);
  EXPECT_EQ(link.Trace[0], ">>>>>>Send data<<<<<<<<");
  EXPECT_EQ(link.Trace[1], "0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ");
  // 259 bytes: 16 full lines and one of three.
  EXPECT_EQ(link.Trace[17], "00 00 00 ");
  EXPECT_EQ(link.Trace[18], "");
  EXPECT_EQ(link.Trace[19], "");
  EXPECT_EQ(link.Trace[20], "Retry:1");
  EXPECT_EQ(link.Trace.back(), "");
  EXPECT_EQ(link.Trace[link.Trace.size() - 3], ">>>>>>Receive data<<<<<<<<");
  EXPECT_EQ(link.Trace[link.Trace.size() - 2], "02 ");
  link.SetOpen(true);
  EXPECT_TRUE(link.Trace.empty());
}

TEST(PBusUdp, TwoLinksShareTheEndpointAtTheSameTime) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale a(ScaleAt(ScaleAddress(1)));
  scalesim::PBusScale b(ScaleAt(ScaleAddress(6)));
  // Slow answers so that both links wait at once.
  a.sim().AddRule(PBusRule(Fault::kDelay, -1, -1, 60, -1));
  b.sim().AddRule(PBusRule(Fault::kDelay, -1, -1, 40, -1));
  std::atomic<int> ok{0};
  auto run = [&](const std::string& address, uint8_t tag) {
    TPBusComm link;
    AimAt(link, address, 0, 1000);
    for (int i = 0; i < 10; ++i) {
      link.Data.fill(0);
      if (link.Request(14, 3) && link.Data[0] == 0xAA) ++ok;
      link.Data[0] = tag;
      if (link.Send(11, static_cast<uint16_t>(i))) ++ok;
    }
  };
  std::thread ta(run, ScaleAddress(1), 1), tb(run, ScaleAddress(6), 2);
  ta.join();
  tb.join();
  EXPECT_EQ(ok.load(), 40);
  for (auto* s : {&a, &b}) {
    auto blocks = s->transcript().Find(Incoming("pbus", 11));
    ASSERT_EQ(blocks.size(), 10u);
    uint8_t tag = s == &a ? 1 : 2;
    for (const auto& e : blocks) EXPECT_EQ(e.bytes[3], tag);
  }
}

// ---------------------------------------------------------------- serial line only

struct SerialLine {
  explicit SerialLine(int scale_baud = 9600, int kind = 2) {
    scalesim::PBusScaleSetup s;
    s.udp = false;
    s.serial = true;
    s.config.kind = kind;
    s.config.serial_baud = scale_baud;
    scale = std::make_unique<scalesim::PBusScale>(s);
    AimAtSerial(link, scale->serial_path());
  }
  std::unique_ptr<scalesim::PBusScale> scale;
  TPBusComm link;
};

// Answers the identify request with noise, a broken frame, a frame of
// another request and then the right one, all in one write.
class Garbled : public scalesim::Responder {
 public:
  std::string Link() const override { return "pbus"; }
  Take OnSerial(scalesim::Context& ctx, const scalesim::Bytes& in, size_t& used) override {
    if (in.size() < 302) return in.front() == 0x03 ? Take::kNeedMore : Take::kNotMine;
    used = 302;
    scalesim::Bytes request;
    scalesim::wire::UnpackSerial(in.data(), request);
    scalesim::Bytes data(256, 0x5A);
    auto good = scalesim::wire::PackSerial(scalesim::wire::Payload(request[0], request[1], data));
    auto other = scalesim::wire::PackSerial(scalesim::wire::Payload(request[0], 9, data));
    scalesim::Bytes out = {0x11, 0x02, 0x55};               // single bytes mean nothing here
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
  link.SetRetryCount(0);
  link.SetOpen(true);
  ASSERT_TRUE(link.Request(14, 3));
  EXPECT_EQ(link.Data[0], 0x5A);
  EXPECT_EQ(link.Data[255], 0x5A);
}

TEST(PBusSerial, ConnectSearchesTheRatesAndEndsAtTheChosenOne) {
  NEEDS_PTY();
  SerialLine l(38400);
  l.link.SetBaudRate(tbr57600);
  ASSERT_TRUE(l.link.Connect(1234));
  auto tries = l.scale->transcript().Find(Incoming("pbus", 14, 1));
  ASSERT_EQ(tries.size(), 4u);
  const int want[] = {9600, 115200, 19200, 38400};
  for (size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(tries[i].baud, want[i]);
  EXPECT_EQ(tries[0].note, "bad-speed");
  EXPECT_EQ(tries[3].note, "");
  const uint8_t data[] = {0x34, 0x12, 0x00, 0x00};
  EXPECT_TRUE(std::equal(std::begin(data), std::end(data), tries[3].bytes.begin() + 3));
  EXPECT_EQ(tries[3].bytes[3 + 10], 3);  // tbr57600
  EXPECT_EQ(l.link.PortBaud(), 57600);
  // The scale switches in its own thread once the rate command is in.
  EXPECT_TRUE(tovem::testing::WaitFor([&] { return l.scale->responder().serial_baud() == 57600; }, 2s));
  EXPECT_TRUE(l.link.Send(11, 0));  // both ends now at 57600
}

// On a line a connect frame at 9600 takes about 315 ms, longer than the
// shortened reply wait: the next rate may be set only once the frame has
// left the port, or its tail goes out at that rate and the scale hears it
// there.
TEST(PBusSerial, TheRateSearchSwitchesOnlyOnceTheFrameIsOut) {
  NEEDS_PTY();
  tovem::testing::PacedSerialLines paced;
  SerialLine l(38400);
  ASSERT_TRUE(l.link.Connect(1234));
  auto tries = l.scale->transcript().Find(Incoming("pbus", 14, 1));
  ASSERT_EQ(tries.size(), 4u);
  const int want[] = {9600, 115200, 19200, 38400};
  for (size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(tries[i].baud, want[i]) << i;
  EXPECT_EQ(tries[3].note, "");
}

TEST(PBusSerial, ConnectGivesUpAfterTwoRoundsOfTheRates) {
  NEEDS_PTY();
  SerialLine l(4800);  // a rate the search never tries
  EXPECT_FALSE(l.link.Connect(1234));
  auto tries = l.scale->transcript().Find(Incoming("pbus", 14, 1));
  ASSERT_EQ(tries.size(), 10u);
  const int want[] = {9600, 115200, 19200, 38400, 57600, 9600, 115200, 19200, 38400, 57600};
  for (size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(tries[i].baud, want[i]);
}

TEST(PBusSerial, WriteOfTheBaudRateSetsThePort) {
  NEEDS_PTY();
  SerialLine l;
  l.link.SetBaudRate(tbr19200);
  EXPECT_EQ(l.link.PortBaud(), 19200);
  EXPECT_EQ(l.scale->sim().SerialBaud(), 19200);
}

TEST(PBusSerial, WakeUpPulsesAt150BaudAndStaysThere) {
  NEEDS_PTY();
  SerialLine l;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(l.link.WakeUp());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 95ms);  // 500 ms scaled
  ASSERT_TRUE(l.scale->transcript().WaitFor([](const scalesim::Event& e) { return e.note == "pulse"; }, 1, 1s));
  auto pulse = l.scale->transcript().Find([](const scalesim::Event& e) { return e.note == "pulse"; });
  EXPECT_EQ(pulse[0].baud, 150);
  EXPECT_EQ(l.link.PortBaud(), 150);
  l.link.Cancel();
  EXPECT_FALSE(l.link.WakeUp());
}

TEST(PBusSerial, BroadcastCountsSilenceAsSuccessAndARefusalAsFailure) {
  NEEDS_PTY();
  SerialLine l;
  l.link.BroadCast = true;
  l.scale->sim().AddRule(PBusRule(Fault::kDrop, 11, 1));
  l.scale->sim().AddRule(PBusRule(Fault::kRefuse, 11, 2));
  EXPECT_TRUE(l.link.Send(11, 1));
  EXPECT_FALSE(l.link.Send(11, 2));
  EXPECT_EQ(l.link.BroadcastCount, 2);
  EXPECT_EQ(l.scale->transcript().Count(Incoming("pbus", 11)), 2u);  // one transmission each
}

TEST(PBusSerial, APortThatIsNotOpenFailsEachTryAtOnce) {
  TPBusComm link;
  link.Mode = tmRS232;
  link.RetryInterval = 5000;
  link.SetRetryCount(6);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Send(11, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

}  // namespace
}  // namespace tovem
