// The data-kind operations of a device against the simulated scale: which
// commands each sends in which order, under which reply time-out, what the
// label numbers and the exchanges put on the wire, and what a failed first
// step leaves unsent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "device_events.h"
#include "in_process_scales.h"
#include "loopback_block.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_item.h"
#include "scale_comm/viri_link.h"
#include "sim_viri.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;
using tovem::testing::ViriRule;

using namespace std::chrono_literals;
using scalesim::Bytes;
using scalesim::Fault;
using scalesim::FaultRule;
using scalesim::Incoming;

// Both time-outs are in milliseconds. SetUp gives the device the normal one; the raised one must
// show only while certain clears and commits wait for their answer.
constexpr int32_t kNormal = 1000;
constexpr int32_t kRaised = 20000;

// One command of an operation. The steps stand in sending order, because the tests compare them
// one by one with what the scale recorded.
struct Step {
  uint16_t code;
  int32_t timeout;  // the device's reply time-out while the command waits
};

// The kind decides what the buffer holds before the run and what is checked after it: the joined
// data at the scale, the bytes handed back to the host, or just a single request.
enum class OpKind { kSend, kReceive, kCommand };

// An operation and what it must do on the wire. The list of steps may not be empty: the first code
// is the one an upload is prepared for, and the last is the one whose frames carry the data.
struct Op {
  const char* name;
  OpKind kind;
  std::function<bool(TDeviceItem&, Bytes&)> run;
  std::vector<Step> steps;
  uint8_t param = 0;  // the parameter byte of the data frames
};

// The steps are variadic because the preprocessor splits a braced pair at its comma: {0x982F,
// kNormal} arrives as two arguments, and __VA_ARGS__ joins them again. The lambda adapts a sender,
// which takes its stream as const, to the common signature; the parameter byte stays 0.
#define SEND(fn, ...) \
  Op { #fn, OpKind::kSend, [](TDeviceItem& d, Bytes& s) { return fn(d, s); }, {__VA_ARGS__} }
#define RECEIVE(fn, code) \
  Op { #fn, OpKind::kReceive, [](TDeviceItem& d, Bytes& s) { return fn(d, s); }, {{code, kNormal}} }
// These commands take no stream, so the lambda ignores the buffer, and each is expected under the
// raised time-out.
#define COMMAND(fn, code) \
  Op { #fn, OpKind::kCommand, [](TDeviceItem& d, Bytes&) { return fn(d); }, {{code, kRaised}} }

// The table is built on the first call and shared afterwards. The time-out belongs to the
// operation and not to the code: 0x9839 waits under 1000 as the first step of SendChTrace but
// under 20000 as DeleteChTrace, while 0x9831 is raised both in SendSalemessage and in
// ClearMessageData.
const std::vector<Op>& Operations() {
  static const std::vector<Op> ops = {
      SEND(SendPLUData, {0x982E, kNormal}),
      SEND(SendDiscount, {0x9811, kNormal}),
      SEND(SendDepartment, {0x9814, kNormal}),
      SEND(SendGroup, {0x9815, kNormal}),
      SEND(SendCountry, {0x9819, kNormal}),
      SEND(SendLabelAd, {0x983E, kNormal}),
      SEND(SendHead, {0x983F, kNormal}),
      SEND(SendFoot, {0x9840, kNormal}),
      SEND(SendSlaughterHouse, {0x981A, kNormal}),
      SEND(SendCuttinghall, {0x981D, kNormal}),
      SEND(SendOrigin, {0x9816, kNormal}),
      SEND(SendTraceability, {0x982F, kNormal}, {0x981B, kNormal}),
      SEND(SendTraceabilityMap, {0x981C, kNormal}),
      SEND(SendTaretbl, {0x9810, kNormal}),
      SEND(SendSalemessage, {0x9831, kRaised}, {0x982A, kNormal}),
      SEND(SendTextmessage, {0x9817, kNormal}),
      SEND(SendFunctionKey, {0x9813, kNormal}),
      SEND(SendHotkey, {0x9812, kNormal}),
      SEND(SendIngredients, {0x9832, kNormal}, {0x9821, kNormal}),
      SEND(SendCustomBarcode, {0x982D, kNormal}),
      SEND(SendSystem, {0x9829, kNormal}),
      SEND(SendNutrition, {0x9825, kNormal}),
      SEND(SendNutritionInfo, {0x9834, kNormal}),
      SEND(SendWeightUnit, {0x9823, kNormal}),
      SEND(SendAdvertising, {0x9917, kNormal}),
      SEND(SendChTrace, {0x9839, kNormal}, {0x983B, kNormal}),
      SEND(SendChTraceMap, {0x983A, kNormal}),
      SEND(SendChOrigin, {0x9835, kNormal}),
      SEND(SendChBusent, {0x9837, kNormal}),
      SEND(SendChMarket, {0x9838, kNormal}),
      SEND(SendRX4Config, {0x9849, kNormal}),
      Op{"SendLabelFormat", OpKind::kSend, [](TDeviceItem& d, Bytes& s) { return SendLabelFormat(d, 3, s); },
         {{0x981E, kNormal}}, 3},
      Op{"SendLabelBakMap", OpKind::kSend, [](TDeviceItem& d, Bytes& s) { return SendLabelBakMap(d, 4, s); },
         {{0x981F, kNormal}}, 4},
      Op{"SendLabelBakMapData", OpKind::kSend,
         [](TDeviceItem& d, Bytes& s) { return SendLabelBakMapData(d, 255, s); }, {{0x9820, kNormal}}, 255},
      Op{"SendByCommand", OpKind::kSend, [](TDeviceItem& d, Bytes& s) { return SendByCommand(d, 0x9905, s); },
         {{0x9905, kNormal}}},

      RECEIVE(ReceiveSystem, 0x6028),
      RECEIVE(ReceiveCustomBarcode, 0x602D),
      RECEIVE(ReceiveIngredients, 0x6021),
      RECEIVE(ReceiveHotkey, 0x6012),
      RECEIVE(ReceiveTextmessage, 0x6017),
      RECEIVE(ReceiveSalemessage, 0x6029),
      RECEIVE(ReceiveTaretbl, 0x6010),
      RECEIVE(ReceiveTraceability, 0x601B),
      RECEIVE(ReceiveOrigin, 0x6016),
      RECEIVE(ReceiveCuttinghall, 0x601D),
      RECEIVE(ReceiveSlaughterHouse, 0x601A),
      RECEIVE(ReceiveCountry, 0x6019),
      RECEIVE(ReceiveGroup, 0x6015),
      RECEIVE(ReceiveDepartment, 0x6014),
      RECEIVE(ReceiveDiscount, 0x6011),
      RECEIVE(ReceivePLUData, 0x602E),
      RECEIVE(ReceiveNutrition, 0x6023),
      RECEIVE(ReceiveNutritionInfo, 0x6032),
      RECEIVE(ReceiveAccount, 0x6027),
      RECEIVE(ReceiveLabelAd, 0x603E),
      RECEIVE(ReceiveHead, 0x603F),
      RECEIVE(ReceiveFoot, 0x6040),
      RECEIVE(ReceiveFunctionKey, 0x6013),
      RECEIVE(ReceiveWeightUnit, 0x6022),
      Op{"ReceiveLabelBakMapData", OpKind::kReceive,
         [](TDeviceItem& d, Bytes& s) { return ReceiveLabelBakMapData(d, 9, s); }, {{0x6020, kNormal}}, 9},

      COMMAND(ClearPLUData, 0x9830),
      COMMAND(ClearMessageData, 0x9831),
      COMMAND(ClearNutrition, 0x9824),
      COMMAND(DeleteChOrigin, 0x9836),
      COMMAND(DeleteChTrace, 0x9839),
      Op{"CommitRX4Config(1)", OpKind::kCommand, [](TDeviceItem& d, Bytes&) { return CommitRX4Config(d, 1); },
         {{0xA005, kRaised}}},
      Op{"CommitRX4Config(2)", OpKind::kCommand, [](TDeviceItem& d, Bytes&) { return CommitRX4Config(d, 2); },
         {{0xA006, kRaised}}},
  };
  return ops;
}

// A fresh simulated scale and an open UDP device for each test, both on the same address. Tests
// that go through several cases call Forget between them, which leaves the device's settings and
// the collected errors as they are.
class Transfers : public ::testing::Test {
 protected:
  // The scale is created before the device opens, and the record is emptied last so that nothing
  // from the opening counts as a request of the test. If the device does not become active, the
  // fatal assertion keeps the test body from running.
  void SetUp() override {
    scalesim::ViriScaleSetup s;
    s.address = ScaleAddress(1);
    scale_ = std::make_unique<scalesim::ViriScale>(s);
    device_.setmode(cmUDP);
    device_.sethost(ScaleAddress(1));
    device_.settimeout(kNormal);
    device_.setRetryCnt(3);
    device_.Open();
    ASSERT_TRUE(device_.active());
    Forget();
  }
  void TearDown() override { device_.Close(); }

  // Clears only the scale's side. Time-out, label bytes and error events carry over, and several
  // tests rely on that.
  void Forget() {
    scale_->viri().Reset();
    scale_->sim().ClearRules();
    scale_->transcript().Clear();
  }
  // The command codes of the requests so far, a run of one code counted once.
  std::vector<uint16_t> Commands() const {
    // Repeated frames collapse, so a stream cut into blocks or a retry does not change the result:
    // 982F, 981B, 981B gives {982F, 981B}. A code that comes back after another one is listed
    // again, so a wrong order still shows.
    std::vector<uint16_t> out;
    for (const auto& f : scale_->viri().Requests())
      if (out.empty() || out.back() != f.command) out.push_back(f.command);
    return out;
  }
  // Counts every frame, repeats included, so unlike Commands it reveals retries.
  size_t RequestsOf(uint16_t code) const {
    size_t n = 0;
    for (const auto& f : scale_->viri().Requests()) n += f.command == code;
    return n;
  }
  std::vector<int32_t> Errors() const { return events_.errors(); }

  std::unique_ptr<scalesim::ViriScale> scale_;
  TDeviceItem device_;
  // Must stay below device_, which it is constructed from. Members are destroyed in reverse order,
  // so it also goes before the device, and the device before the scale.
  testing::DeviceEvents events_{device_};
};

// Every operation: its commands in order, the reply time-out each command
// waits under (read while the scale holds its answer back), the time-out
// put back afterwards, and the data that reached the scale or the host.
TEST_F(Transfers, EveryOperationSendsItsCommandsUnderItsTimeout) {
  // Twice the upload block of 300 used below, so a receiver that stops after one block can be told
  // from one that reads to the end.
  const Bytes stream = scalesim::PatternImage(600);
  for (const Op& op : Operations()) {
    SCOPED_TRACE(op.name);
    Forget();
    // Each command's first answer comes late enough to read the setting the
    // link waits under, well within the normal time-out.
    for (const Step& step : op.steps) scale_->sim().AddRule(ViriRule(Fault::kDelay, step.code, 0, 100, 1));
    if (op.kind == OpKind::kReceive) scale_->viri().SetUpload(op.steps[0].code, stream, 300);

    Bytes io = op.kind == OpKind::kSend ? stream : Bytes{0xEE, 0xEE};  // receivers clear it first
    // The operation blocks until the scale answers, so it runs on its own thread while this one
    // reads the time-out. The future is declared after io and its destructor waits for the thread,
    // so even an early return from a failed assertion leaves no reference dangling.
    auto done = std::async(std::launch::async, [&] { return op.run(device_, io); });
    std::vector<int32_t> seen;
    for (const Step& step : op.steps) {
      // Returns once the request has reached the scale, whose answer is held back for 100 ms; the
      // time-out read next is therefore the one in force during the wait. SendSalemessage, for
      // example, yields 20000 and then 1000.
      ASSERT_TRUE(scale_->transcript().WaitFor(Incoming("viri", step.code, 0), 1, 5s)) << std::hex << step.code;
      seen.push_back(device_.timeout());
    }
    // Besides the result, this waits for the thread to end, so io can be read below without a
    // race.
    ASSERT_TRUE(done.get());

    std::vector<uint16_t> expected;
    std::vector<int32_t> timeouts;
    for (const Step& step : op.steps) {
      expected.push_back(step.code);
      timeouts.push_back(step.timeout);
    }
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(seen, timeouts);
    EXPECT_EQ(device_.timeout(), kNormal);

    // Where a clear comes first, the data follow under the last code: 0x981B for SendTraceability,
    // not 0x982F.
    const uint16_t data_code = op.steps.back().code;
    switch (op.kind) {
      case OpKind::kSend: {
        EXPECT_EQ(scale_->viri().Joined(data_code, op.param), stream);
        // Joined selects by parameter byte, so a stray data frame with another byte would not show
        // there; this loop catches it.
        for (const auto& f : scale_->viri().Requests()) {
          if (f.command == data_code) {
            EXPECT_EQ(f.param, op.param);
          }
        }
        break;
      }
      case OpKind::kReceive: {
        // The system parameters stop after their first block.
        const Bytes want = data_code == 0x6028 ? Bytes(stream.begin(), stream.begin() + 300) : stream;
        EXPECT_EQ(io, want);
        for (const auto& f : scale_->viri().Requests()) {
          EXPECT_EQ(f.param, op.param);
          // The two bytes put into io beforehand must not travel with the request.
          EXPECT_TRUE(f.data.empty());
        }
        break;
      }
      case OpKind::kCommand:
        // An answer delayed by 100 ms must not cause a second try.
        EXPECT_EQ(RequestsOf(data_code), 1u);
        break;
    }
  }
  // Forget does not clear the events, so one check here covers the whole table.
  EXPECT_TRUE(Errors().empty());
}

// A sender whose clear is refused sends none of its data, and says so.
TEST_F(Transfers, AFailedFirstStepSendsNoData) {
  struct Case {
    const char* name;
    bool (*send)(TDeviceItem&, const TByteStream&);
    uint16_t clear, data;
  } cases[] = {
      {"SendTraceability", SendTraceability, 0x982F, 0x981B},
      {"SendSalemessage", SendSalemessage, 0x9831, 0x982A},
      {"SendIngredients", SendIngredients, 0x9832, 0x9821},
      {"SendChTrace", SendChTrace, 0x9839, 0x983B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    scale_->viri().SetErrorReply(c.clear, 0x0102);
    EXPECT_FALSE(c.send(device_, scalesim::PatternImage(300)));
    // A single entry even if the refused clear was tried more than once, since Commands merges
    // repeats.
    EXPECT_EQ(Commands(), std::vector<uint16_t>{c.clear});
    EXPECT_EQ(RequestsOf(c.data), 0u);
    // Matters most for SendSalemessage, whose clear raises the time-out and here fails under it.
    EXPECT_EQ(device_.timeout(), kNormal);
  }
  // The scale's code reached the error event.
  const auto errors = Errors();
  // The events add up over the four cases. At least one is required from each; retries may add
  // more.
  EXPECT_GE(std::count(errors.begin(), errors.end(), 0x0102), 4);
}

// The raised time-out is what lets a slow clear through; the clears that
// senders run first wait only as long as any other command.
TEST_F(Transfers, ASlowClearPassesOnlyUnderTheRaisedTimeout) {
  // Later than all the tries under the normal time-out (half of 1000 ms
  // here) together, far earlier than the raised one.
  scale_->sim().AddRule(ViriRule(Fault::kDelay, 0x9830, -1, 3000));
  // Tries of 500 ms are over long before 3000 ms: even four take only 2000.
  scale_->sim().AddRule(ViriRule(Fault::kDelay, 0x9832, -1, 3000));
  EXPECT_TRUE(ClearPLUData(device_));
  // One request shows that the first try outlasted the delay, not that a later try succeeded.
  EXPECT_EQ(RequestsOf(0x9830), 1u);
  EXPECT_EQ(device_.timeout(), kNormal);

  EXPECT_FALSE(SendIngredients(device_, scalesim::PatternImage(600)));
  EXPECT_GE(RequestsOf(0x9832), 3u);  // every try timed out
  EXPECT_EQ(RequestsOf(0x9821), 0u);
}

// Covers both ways out of a raised command: 0x9830 is refused and 0x9831 succeeds. The value 1234
// differs from the usual setting, so putting back a fixed 1000 instead of the caller's own value
// would fail.
TEST_F(Transfers, TheRaisedTimeoutIsPutBackAfterAFailureAndKeepsAChangedSetting) {
  scale_->viri().SetErrorReply(0x9830, 0x0007);
  device_.settimeout(1234);
  EXPECT_FALSE(ClearPLUData(device_));
  EXPECT_EQ(device_.timeout(), 1234);
  EXPECT_TRUE(ClearMessageData(device_));
  EXPECT_EQ(device_.timeout(), 1234);
}

TEST_F(Transfers, LabelNumbersTheParameterByteCannotCarryAreRefused) {
  const Bytes stream = scalesim::PatternImage(700);
  // A valid label goes first so that its row holds 3 when the refused numbers are tried.
  ASSERT_TRUE(SendLabelFormat(device_, 3, stream));
  EXPECT_EQ(scale_->viri().Joined(0x981E, 3), stream);
  for (const auto& f : scale_->viri().Requests()) EXPECT_EQ(f.param, 3);
  Forget();

  // Cut to one byte, these would become 0, 3, 255 and 3 and silently address another label; 65539
  // would also turn into 3 if cut to 16 bits.
  for (int32_t label : {256, 259, -1, 65536 + 3}) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(SendLabelFormat(device_, label, stream));
    EXPECT_FALSE(SendLabelBakMap(device_, label, stream));
    EXPECT_FALSE(SendLabelBakMapData(device_, label, stream));
    Bytes out{1, 2, 3};
    EXPECT_FALSE(ReceiveLabelBakMapData(device_, label, out));
    // A refused receive still empties the caller's buffer, so old bytes cannot pass for a reply.
    EXPECT_TRUE(out.empty());
  }
  // Forget removed the valid transfer above, so an empty record means that none of the refused
  // calls sent a frame.
  EXPECT_TRUE(scale_->viri().Requests().empty());
  // A refused number leaves the row as the last label operation set it.
  EXPECT_EQ(device_.Link().FindCommand(0x981E)->GetParam(0), 3);
  // A refused number is reported by the return value alone, unlike a device that is not open,
  // which also raises an error event.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Transfers, TheLabelByteStaysInTheRowUntilTheNextLabelOperation) {
  ASSERT_TRUE(SendLabelBakMap(device_, 7, scalesim::PatternImage(10)));
  EXPECT_EQ(device_.Link().FindCommand(0x981F)->GetParam(0), 7);
  // The other label rows are untouched.
  EXPECT_EQ(device_.Link().FindCommand(0x981E)->GetParam(0), 0);
  // Zero is a label like any other and has to be written into the row; skipping it as a default
  // would leave the 7 there.
  ASSERT_TRUE(SendLabelBakMap(device_, 0, scalesim::PatternImage(10)));
  EXPECT_EQ(device_.Link().FindCommand(0x981F)->GetParam(0), 0);
  // Nothing was cleared between the two sends, so both are still recorded and are told apart by
  // their parameter byte.
  EXPECT_EQ(scale_->viri().Joined(0x981F, 7).size(), 10u);
  EXPECT_EQ(scale_->viri().Joined(0x981F, 0).size(), 10u);
}

TEST_F(Transfers, TheScaleListComesBackWithASeparatorAfterEveryKeptReply) {
  // Replies of 10, 10 and 5 bytes: the short one goes with its separator.
  const Bytes list = scalesim::PatternImage(25);
  scale_->viri().SetUpload(0xA004, list, 10);
  Bytes stream{0x55, 0x66};
  // The last argument chooses the request: 1 reads the list with 0xA004, 2 reads a file with
  // 0x984A.
  ASSERT_TRUE(ReceiveRX4Config(device_, stream, 1));
  Bytes want(list.begin(), list.begin() + 10);
  want.push_back(';');
  want.insert(want.end(), list.begin() + 10, list.begin() + 20);
  want.push_back(';');
  // Of 25 bytes, 22 are expected: two blocks of 10, each with its separator. The last 5 bytes are
  // dropped.
  EXPECT_EQ(stream, want);
  // Nothing of the stream's former content went out.
  for (const auto& f : scale_->viri().Requests()) {
    EXPECT_EQ(f.command, 0xA004);
    EXPECT_TRUE(f.data.empty());
  }
  // Three replies carry data, and a fourth request finds the end.
  EXPECT_EQ(scale_->viri().Requests().size(), 4u);
}

TEST_F(Transfers, AFileIsReadBackWithItsRequestHeaderAsInput) {
  Bytes header = scalesim::PatternImage(69);
  const Bytes file = scalesim::PatternImage(150);
  scale_->viri().SetUpload(0x984A, file, 150);
  // The stream is input and output at once: the header goes out in it and the file replaces it, so
  // the test keeps its own copy to compare with.
  Bytes stream = header;
  ASSERT_TRUE(ReceiveRX4Config(device_, stream, 2));
  EXPECT_EQ(stream, file);  // no separator
  auto requests = scale_->viri().Requests();
  // The file fits into one block of 150 bytes; the second request finds the end and must not
  // repeat the header.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].command, 0x984A);
  EXPECT_EQ(requests[0].data, header);
  EXPECT_TRUE(requests[1].data.empty());
  EXPECT_EQ(requests[1].address, 1);
}

TEST_F(Transfers, OperationsOnADeviceThatIsNotOpenSendNothing) {
  device_.Close();
  Bytes out{1};
  EXPECT_FALSE(SendPLUData(device_, scalesim::PatternImage(10)));
  EXPECT_FALSE(ReceivePLUData(device_, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ClearPLUData(device_));
  EXPECT_FALSE(SendSalemessage(device_, scalesim::PatternImage(10)));
  // ClearPLUData and SendSalemessage both use the raised time-out, which must not remain set when
  // nothing can be sent.
  EXPECT_EQ(device_.timeout(), kNormal);
  EXPECT_TRUE(scale_->viri().Requests().empty());
  // Four elements of value 1, one for each failed call. SendSalemessage has two steps but adds
  // only one, so it gives up after the first.
  EXPECT_EQ(Errors(), std::vector<int32_t>(4, 1));
}

}  // namespace
}  // namespace tovem
