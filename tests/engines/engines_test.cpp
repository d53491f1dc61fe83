// The transfer engines against the simulated scale, over UDP and over a
// pseudo terminal: block sizes, numbers and progress, what uploads keep and
// drop, how they end, cancel at a chosen block, a failure at block k, and
// the bounds that keep block numbers from wrapping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "host_api/device_file.h"
#include "host_api/task_list.h"
#include "host_api/work_thread.h"
#include "in_process_scales.h"
#include "loopback_block.h"
#include "scale_comm/device_item.h"
#include "scale_comm/viri_link.h"
#include "sim_viri.h"

// Under wine the serial cases skip as well: there are no pseudo terminals.

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using tovem::testing::ViriRule;
using scalesim::Fault;
using scalesim::Incoming;

constexpr uint16_t kPluDown = 0x982E;    // blocks of 512
constexpr uint16_t kHotkeyDown = 0x9812; // blocks of 256
constexpr uint16_t kPluUp = 0x602E;      // replies of 10 bytes or more kept
constexpr uint16_t kSystemUp = 0x6028;   // replies of 256 bytes or more kept, one block
constexpr uint16_t kScalesUp = 0xA004;   // exchange, replies of 10 or more
constexpr uint16_t kFileUp = 0x984A;     // exchange, pieces and replies of 69
constexpr uint16_t kClearPlu = 0x9830;
constexpr uint16_t kLabelInfo = 0x6031;

using Progress = std::pair<int32_t, int32_t>;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 3) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return b;
}

enum class Line { kUdp, kSerial };

std::string LineName(const ::testing::TestParamInfo<Line>& info) {
  return info.param == Line::kUdp ? "Udp" : "Serial";
}

// A device opened to a simulated kind-2 scale, with its events recorded.
class Engines : public ::testing::TestWithParam<Line> {
 protected:
  void SetUp() override {
    SKIP_UNDER_WINE();
    scalesim::ViriScaleSetup s;
    s.address = ScaleAddress(1);
    if (GetParam() == Line::kSerial) {
      s.udp = false;
      s.serial = true;
    }
    scale_ = std::make_unique<scalesim::ViriScale>(s);
    device_ = std::make_unique<TDeviceItem>();
    TDeviceItem& d = *device_;
    if (GetParam() == Line::kUdp) {
      d.sethost(s.address);
      d.setmode(cmUDP);
    } else {
      d.setcommname(scale_->serial_path());
      d.setbaudrate(9600);
      d.setmode(cmCOM);
    }
    d.settimeout(1000);
    d.setRetryCnt(1);
    d.Onprogress.Set([this](TDeviceItem& dev, int32_t p, int32_t m) {
      {
        std::lock_guard<std::mutex> lock(m_);
        progress_.push_back({p, m});
      }
      if (on_progress_) on_progress_(dev, p, m);
    });
    d.Onerror.Set([this](TDeviceItem&, int32_t id) {
      std::lock_guard<std::mutex> lock(m_);
      errors_.push_back(id);
    });
    d.Open();
    ASSERT_TRUE(d.active());
    ASSERT_EQ(d.DeviceKind(), soQ8KV9);
    scale_->viri().Reset();
    Clear();
  }
  void TearDown() override {
    if (device_) device_->Close();
    device_.reset();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    progress_.clear();
    errors_.clear();
  }
  std::vector<Progress> progress() const {
    std::lock_guard<std::mutex> lock(m_);
    return progress_;
  }
  std::vector<int32_t> errors() const {
    std::lock_guard<std::mutex> lock(m_);
    return errors_;
  }
  // Requests of one command that reached the scale, in order.
  std::vector<scalesim::viri::Frame> Requests(uint16_t command) const {
    std::vector<scalesim::viri::Frame> out;
    for (auto& f : scale_->viri().Requests())
      if (f.command == command) out.push_back(f);
    return out;
  }
  static std::vector<Progress> Uploaded(int32_t blocks, bool finished = true) {
    std::vector<Progress> p;
    for (int32_t k = 1; k <= blocks; ++k) p.push_back({k, 15000});
    if (finished) p.push_back({100, 100});
    return p;
  }

  TDeviceItem& d() { return *device_; }
  std::unique_ptr<scalesim::ViriScale> scale_;
  std::unique_ptr<TDeviceItem> device_;
  std::function<void(TDeviceItem&, int32_t, int32_t)> on_progress_;
  mutable std::mutex m_;
  std::vector<Progress> progress_;
  std::vector<int32_t> errors_;
};

INSTANTIATE_TEST_SUITE_P(Lines, Engines, ::testing::Values(Line::kUdp, Line::kSerial), LineName);

// ---------------------------------------------------------------- downloads

TEST_P(Engines, ADownloadIsCutIntoNumberedBlocksOfTheRowsLength) {
  struct Case {
    size_t size;
    std::vector<int32_t> lengths;  // of the frames' data, in order
  } cases[] = {{1000, {512, 488}}, {1024, {512, 512}}, {1, {1}}, {1537, {512, 512, 512, 1}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    scale_->viri().Reset();
    Clear();
    auto stream = Pattern(c.size);
    ASSERT_TRUE(d().SendStream(kPluDown, stream));
    auto frames = Requests(kPluDown);
    ASSERT_EQ(frames.size(), c.lengths.size());
    std::vector<Progress> want;
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(frames[k].address, k);
      EXPECT_EQ(static_cast<int32_t>(frames[k].data.size()), c.lengths[k]);  // the last one not padded
      want.push_back({static_cast<int32_t>(k + 1), static_cast<int32_t>(c.lengths.size())});
    }
    EXPECT_EQ(scale_->viri().Joined(kPluDown), stream);
    EXPECT_EQ(progress(), want);
    EXPECT_TRUE(errors().empty());
  }
}

TEST_P(Engines, EveryFrameCarriesTheRowsFirstParameterByte) {
  TccViriCommand* row = d().Link().FindCommand(kHotkeyDown);
  ASSERT_NE(row, nullptr);
  row->SetParam(0, 7);
  row->SetParam(1, 9);
  ASSERT_TRUE(d().SendStream(kHotkeyDown, Pattern(600)));
  EXPECT_EQ(d().Params()[0], 7);
  EXPECT_EQ(d().Params()[1], 9);
  auto frames = Requests(kHotkeyDown);
  ASSERT_EQ(frames.size(), 3u);
  for (auto& f : frames) EXPECT_EQ(f.param, 7);
  EXPECT_EQ(scale_->viri().Joined(kHotkeyDown, 7), Pattern(600));
}

TEST_P(Engines, ACancelledDownloadStopsBeforeTheNextBlockAndFails) {
  on_progress_ = [](TDeviceItem& dev, int32_t p, int32_t) {
    if (p == 3) dev.Cancel();
  };
  auto stream = Pattern(512 * 6);
  EXPECT_FALSE(d().SendStream(kPluDown, stream));
  EXPECT_EQ(Requests(kPluDown).size(), 3u);
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 6}, {2, 6}, {3, 6}}));
  // The blocks sent stay on the scale.
  EXPECT_EQ(scale_->viri().Joined(kPluDown), std::vector<uint8_t>(stream.begin(), stream.begin() + 3 * 512));
}

TEST_P(Engines, ADownloadFailingAtBlockKLeavesTheBlocksBeforeIt) {
  scale_->sim().AddRule(ViriRule(Fault::kDrop, kPluDown, 3));
  auto stream = Pattern(512 * 6);
  EXPECT_FALSE(d().SendStream(kPluDown, stream));
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 6}, {2, 6}, {3, 6}}));
  auto frames = Requests(kPluDown);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().address, 3);  // nothing after the failed block
  EXPECT_EQ(scale_->viri().Joined(kPluDown).size(), 4u * 512);  // the scale stored block 3 but never said so
  // The link's own errors reach the device's event unchanged.
  auto e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), kViriAllTriesFailed);
  EXPECT_EQ(e.front(), kViriTryFailed);
}

// ---------------------------------------------------------------- uploads

TEST_P(Engines, AnUploadKeepsFullRepliesDropsShortOnesAndEndsAtTheEmptyReply) {
  struct Case {
    size_t image;
    size_t block;
    size_t kept;
    int32_t blocks;
  } cases[] = {
      {512, 256, 512, 2},   // 256, 256, then the empty reply
      {262, 256, 256, 2},   // block 1 brings 6 bytes: dropped, block 2 asked
      {30, 10, 30, 3},
      {0, 10, 0, 0},        // an empty table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    scale_->viri().Reset();
    Clear();
    auto image = scalesim::PatternImage(c.image);
    scale_->viri().SetUpload(kPluUp, image, c.block);
    std::vector<uint8_t> out = {0xEE};  // appended to, never cleared
    ASSERT_TRUE(d().ReceiveStream(kPluUp, out));
    ASSERT_EQ(out.size(), 1 + c.kept);
    EXPECT_TRUE(std::equal(out.begin() + 1, out.end(), image.begin()));
    EXPECT_EQ(progress(), Uploaded(c.blocks));
    auto frames = Requests(kPluUp);
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.blocks) + 1);
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(frames[k].address, k);
      EXPECT_TRUE(frames[k].data.empty());
    }
  }
}

TEST_P(Engines, SystemParametersAskForTheFirstBlockOnly) {
  scale_->viri().SetUpload(kSystemUp, scalesim::PatternImage(1024), 256);
  std::vector<uint8_t> out;
  ASSERT_TRUE(d().ReceiveStream(kSystemUp, out));
  EXPECT_EQ(out, scalesim::PatternImage(256));
  EXPECT_EQ(Requests(kSystemUp).size(), 1u);
  EXPECT_EQ(progress(), (std::vector<Progress>{{100, 100}}));
}

TEST_P(Engines, ACancelledUploadFailsKeepsWhatArrivedAndStillReportsTheEnd) {
  scale_->viri().SetUpload(kPluUp, scalesim::PatternImage(256 * 8), 256);
  on_progress_ = [](TDeviceItem& dev, int32_t p, int32_t m) {
    if (p == 2 && m == 15000) dev.Cancel();
  };
  std::vector<uint8_t> out;
  EXPECT_FALSE(d().ReceiveStream(kPluUp, out));
  EXPECT_EQ(out, scalesim::PatternImage(512));
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 15000}, {2, 15000}, {100, 100}}));
  EXPECT_EQ(Requests(kPluUp).size(), 2u);
}

TEST_P(Engines, AnUploadFailingAtBlockKKeepsTheBlocksBeforeItWithoutTheEnd) {
  scale_->viri().SetUpload(kPluUp, scalesim::PatternImage(256 * 8), 256);
  scale_->sim().AddRule(ViriRule(Fault::kDrop, kPluUp, 3));
  std::vector<uint8_t> out;
  EXPECT_FALSE(d().ReceiveStream(kPluUp, out));
  EXPECT_EQ(out, scalesim::PatternImage(3 * 256));
  EXPECT_EQ(progress(), Uploaded(3, /*finished=*/false));
  EXPECT_EQ(errors().back(), kViriAllTriesFailed);
}

TEST_P(Engines, AnErrorReplysCodeReachesTheDeviceAndTheBlockIsAskedAgain) {
  scale_->viri().SetUpload(kPluUp, scalesim::PatternImage(20), 10);
  scale_->viri().SetErrorReply(kPluUp, 258, 1);
  d().setRetryCnt(3);  // a serial line makes no more writes than this
  std::vector<uint8_t> out;
  ASSERT_TRUE(d().ReceiveStream(kPluUp, out));
  EXPECT_EQ(out, scalesim::PatternImage(20));
  auto e = errors();
  ASSERT_GE(e.size(), 1u);
  EXPECT_EQ(e[0], 258);
}

// ---------------------------------------------------------------- exchanges

TEST_P(Engines, AnExchangeStoresEachFullReplyWithItsSeparator) {
  // Replies of 10, 10 and 6 bytes, then the empty reply.
  auto image = scalesim::PatternImage(26);
  scale_->viri().SetUpload(kScalesUp, image, 10);
  std::vector<uint8_t> out, none;
  ASSERT_TRUE(d().ExchangeStream(kScalesUp, out, ';', none));
  std::vector<uint8_t> want(image.begin(), image.begin() + 10);
  want.push_back(';');
  want.insert(want.end(), image.begin() + 10, image.begin() + 20);
  want.push_back(';');
  EXPECT_EQ(out, want);  // the short third one is dropped with its separator
  EXPECT_EQ(progress(), Uploaded(3));
  for (auto& f : Requests(kScalesUp)) EXPECT_TRUE(f.data.empty());
}

TEST_P(Engines, AnExchangeSendsItsInputPieceByPieceThenNothing) {
  auto image = scalesim::PatternImage(69 * 3);
  scale_->viri().SetUpload(kFileUp, image, 69);
  auto input = Pattern(69 + 20);
  std::vector<uint8_t> out;
  ASSERT_TRUE(d().ExchangeStream(kFileUp, out, std::nullopt, input));
  EXPECT_EQ(out, image);
  auto frames = Requests(kFileUp);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].data, std::vector<uint8_t>(input.begin(), input.begin() + 69));
  EXPECT_EQ(frames[1].data, std::vector<uint8_t>(input.begin() + 69, input.end()));
  EXPECT_TRUE(frames[2].data.empty());
  EXPECT_TRUE(frames[3].data.empty());
  for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k].address, k);
}

TEST_P(Engines, ACancelledExchangeFailsAndStillReportsTheEnd) {
  scale_->viri().SetUpload(kScalesUp, scalesim::PatternImage(100), 10);
  on_progress_ = [](TDeviceItem& dev, int32_t p, int32_t m) {
    if (p == 1 && m == 15000) dev.Cancel();
  };
  std::vector<uint8_t> out, none;
  EXPECT_FALSE(d().ExchangeStream(kScalesUp, out, ';', none));
  EXPECT_EQ(out.size(), 11u);
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 15000}, {100, 100}}));
}

// ---------------------------------------------------------------- single commands

TEST_P(Engines, SingleCommandsAndTheLabelMap) {
  EXPECT_TRUE(d().RunCommand(kClearPlu));
  auto clears = Requests(kClearPlu);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_TRUE(clears[0].data.empty());
  // No label table: the empty reply appends nothing and still succeeds.
  std::vector<uint8_t> out = {0x55};
  EXPECT_TRUE(d().RequestReply(kLabelInfo, out));
  EXPECT_EQ(out, std::vector<uint8_t>{0x55});
  std::string map;
  EXPECT_TRUE(d().GetLabelMap(map));
  EXPECT_EQ(map, "");
  // A short reply is kept whole by a single request.
  scale_->viri().SetUpload(kLabelInfo, {0x01, 0x00, 0xFF}, 256);
  EXPECT_TRUE(d().RequestReply(kLabelInfo, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{0x55, 0x01, 0x00, 0xFF}));
  EXPECT_TRUE(d().GetLabelMap(map));
  EXPECT_EQ(map, "101");
  EXPECT_TRUE(progress().empty());
  // A scale that does not answer.
  scale_->sim().AddRule(ViriRule(Fault::kDrop, kLabelInfo, -1));
  EXPECT_FALSE(d().GetLabelMap(map));
  EXPECT_EQ(map, "NULL");
  EXPECT_FALSE(d().RequestReply(kLabelInfo, out));
  EXPECT_EQ(out.size(), 4u);
}

// ---------------------------------------------------------------- cancel

TEST_P(Engines, ACancelFromAnotherThreadEndsAWaitingExchangeAtOnce) {
  // The scale holds its answer to block 2 far beyond the wait.
  scale_->viri().SetUpload(kPluUp, scalesim::PatternImage(256 * 8), 256);
  scale_->sim().AddRule(ViriRule(Fault::kDelay, kPluUp, 2, 3000));
  d().settimeout(5000);
  std::atomic<bool> done{false};
  std::vector<uint8_t> out;
  bool result = true;
  std::thread task([&] {
    result = d().ReceiveStream(kPluUp, out);
    done = true;
  });
  ASSERT_TRUE(scale_->transcript().WaitFor(Incoming("viri", kPluUp, 2), 1, 5s));
  std::this_thread::sleep_for(20ms);
  auto cancelled = std::chrono::steady_clock::now();
  d().Cancel();
  while (!done && std::chrono::steady_clock::now() - cancelled < 2s) std::this_thread::sleep_for(1ms);
  auto took = std::chrono::steady_clock::now() - cancelled;
  task.join();
  EXPECT_LT(took, 300ms);
  EXPECT_FALSE(result);
  EXPECT_EQ(out, scalesim::PatternImage(512));
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 15000}, {2, 15000}, {100, 100}}));
  // A cancelled wait is no failed try.
  for (int32_t e : errors()) EXPECT_TRUE(e != kViriTryFailed && e != kViriAllTriesFailed) << e;
  // The cancel only signalled: the link is still open, and no close has
  // sent its time sync; the task's own thread closes.
  EXPECT_TRUE(d().Link().Connected());
  EXPECT_EQ(scale_->transcript().Count(Incoming("pbus", 14, 2)), 0u);
  // The cancel holds for the rest of the task: the next transfer fails
  // before it sends anything.
  EXPECT_FALSE(d().SendStream(kPluDown, Pattern(10)));
  EXPECT_TRUE(Requests(kPluDown).empty());
}

TEST_P(Engines, ACancelMadeBetweenTasksIsForgottenAtTheNextOpen) {
  d().Close();
  d().Cancel();
  d().Open();
  ASSERT_TRUE(d().active());
  EXPECT_TRUE(d().SendStream(kPluDown, Pattern(1000)));
  EXPECT_EQ(Requests(kPluDown).size(), 2u);
}

// ---------------------------------------------------------------- bounds

class EnginesUdp : public Engines {};
INSTANTIATE_TEST_SUITE_P(Lines, EnginesUdp, ::testing::Values(Line::kUdp), LineName);

TEST_P(EnginesUdp, ATransportThatFailsAfterIdentificationLeavesTheDeviceActive) {
  d().Close();
  d().setPort(70000);
  Clear();
  d().Open();
  EXPECT_TRUE(d().active());
  EXPECT_EQ(errors(), std::vector<int32_t>{kViriOpenFailed});
  EXPECT_FALSE(d().SendStream(kPluDown, Pattern(10)));
  EXPECT_EQ(errors(), (std::vector<int32_t>{kViriOpenFailed, kViriNotConnected}));
}

TEST_P(EnginesUdp, ADownloadOfMoreBlocksThanTheAddressCanNumberSendsNothing) {
  std::vector<uint8_t> stream(65536u * 256u + 1u, 0x5A);
  EXPECT_FALSE(d().SendStream(kHotkeyDown, stream));
  EXPECT_TRUE(Requests(kHotkeyDown).empty());
  EXPECT_TRUE(progress().empty());
}

TEST_P(EnginesUdp, AnUploadWithoutItsEmptyReplyEndsAfterTheLastBlockNumber) {
  // Every block number has data: the next request would wrap to block 0.
  scale_->viri().SetUpload(kPluUp, scalesim::PatternImage(65537u * 10u), 10);
  d().settimeout(5000);
  std::vector<uint8_t> out;
  EXPECT_FALSE(d().ReceiveStream(kPluUp, out));
  EXPECT_EQ(out.size(), 65536u * 10u);
  // Block numbers only ever grew (a slow answer may have been asked for
  // twice): none wrapped to 0 again.
  auto frames = Requests(kPluUp);
  ASSERT_GE(frames.size(), 65536u);
  for (size_t i = 1; i < frames.size(); ++i) ASSERT_GE(frames[i].address, frames[i - 1].address) << i;
  EXPECT_EQ(frames.back().address, 65535);
  auto p = progress();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back(), (Progress{65536, 15000}));
}

}  // namespace
}  // namespace tovem

namespace tovem {
namespace {

// ---------------------------------------------------------------- destruction

// A task that opens the device, moves one long stream and closes it, and
// tells what became of it.
struct StreamTaskOutcome {
  std::atomic<int> result{-1};
  std::atomic<bool> closed{false};
  std::atomic<int32_t> progress{0};
};

class StreamTask : public TTaskList {
 public:
  StreamTask(std::shared_ptr<StreamTaskOutcome> outcome, std::vector<uint8_t> stream)
      : outcome_(std::move(outcome)), stream_(std::move(stream)) {}
  bool ExecuteTask(TDeviceItem& Device, TTaskCode, const std::string&) override {
    Device.Open();
    bool result = Device.SendStream(kPluDown, stream_);
    outcome_->result = result ? 1 : 0;
    Device.Close();
    outcome_->closed = true;
    return result;
  }

 private:
  std::shared_ptr<StreamTaskOutcome> outcome_;
  std::vector<uint8_t> stream_;
};

TEST(EnginesLife, DestroyingADeviceMidTransferCancelsItAndEndsTheTaskFirst) {
  SKIP_UNDER_WINE();
  scalesim::ViriScaleSetup s;
  s.address = ScaleAddress(2);
  scalesim::ViriScale scale(s);
  auto outcome = std::make_shared<StreamTaskOutcome>();
  constexpr int32_t kBlocks = 4000;
  auto device = std::make_unique<TDeviceItem>(MakeWorkthread);
  device->sethost(s.address);
  device->setmode(cmUDP);
  Workthread(*device).SetTaskListForTests(std::make_unique<StreamTask>(outcome, Pattern(512u * kBlocks)));
  device->Onprogress.Set([&](TDeviceItem&, int32_t p, int32_t) { outcome->progress = p; });
  device->QueueTask(tcDownloadPLUData, "", 0);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (outcome->progress < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_GE(outcome->progress.load(), 50);
  auto start = std::chrono::steady_clock::now();
  device.reset();
  auto took = std::chrono::steady_clock::now() - start;
  // The task saw the cancel, failed, and closed the device before the
  // device's parts went.
  EXPECT_EQ(outcome->result.load(), 0);
  EXPECT_TRUE(outcome->closed.load());
  EXPECT_LT(took, 2s);
  auto count = [&] {
    size_t n = 0;
    for (auto& f : scale.viri().Requests())
      if (f.command == kPluDown) ++n;
    return n;
  };
  size_t sent = count();
  EXPECT_GE(sent, 50u);
  EXPECT_LT(sent, static_cast<size_t>(kBlocks));
  // The close's time sync: sent before the device went, but the scale's
  // thread may not have taken it in yet.
  scale.transcript().WaitFor(Incoming("pbus", 14, 2), 1, 2s);
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", 14, 2)), 1u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(count(), sent);
}

}  // namespace
}  // namespace tovem

namespace tovem {
namespace {

TEST(EnginesLife, UnloadingTheRegistryMidTransferEndsTheTaskBeforeItsDeviceGoes) {
  SKIP_UNDER_WINE();
  scalesim::ViriScaleSetup s;
  s.address = ScaleAddress(3);
  scalesim::ViriScale scale(s);
  auto outcome = std::make_shared<StreamTaskOutcome>();
  auto facade = std::make_unique<TDevicefile>();
  TDeviceItem& d = facade->AddDevice("1");
  facade->Config(d.AppHandle(), s.address, "", "1", 9600, cmUDP);
  facade->AddDevice("2");  // never started
  Workthread(d).SetTaskListForTests(std::make_unique<StreamTask>(outcome, Pattern(512u * 4000u)));
  d.Onprogress.Set([&](TDeviceItem&, int32_t p, int32_t) { outcome->progress = p; });
  EXPECT_FALSE(facade->RunTask(d.AppHandle(), tcDownloadPLUData, ""));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (outcome->progress < 20 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_GE(outcome->progress.load(), 20);
  facade.reset();
  EXPECT_EQ(outcome->result.load(), 0);
  EXPECT_TRUE(outcome->closed.load());
}

TEST(EnginesFacade, TheLabelMapOfAVIRILinkScaleIsOneFlagPerSlot) {
  SKIP_UNDER_WINE();
  scalesim::ViriScaleSetup s;
  s.address = ScaleAddress(4);
  scalesim::ViriScale scale(s);
  scale.viri().SetUpload(kLabelInfo, {0x01, 0x00, 0xFF, 0x00, 0x02}, 256);
  TDevicefile facade;
  TDeviceItem& d = facade.AddDevice("1");
  facade.Config(d.AppHandle(), s.address, "", "1", 9600, cmUDP);
  EXPECT_EQ(facade.UploadLabelMap(d.AppHandle()), "10101");
  EXPECT_FALSE(d.active());
  EXPECT_EQ(d.workoption(), twNULL);
  EXPECT_EQ(d.LinkHolder(), TDeviceItem::TLinkHolder::None);
  // Closed again: the time sync went out.
  EXPECT_TRUE(scale.transcript().WaitFor(Incoming("pbus", 14, 2), 1, 2s));
}

}  // namespace
}  // namespace tovem
