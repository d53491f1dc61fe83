// The sales-log upload, the clears and the raw font and file commands through
// the task runner, against a simulated scale in this process: what reaches
// the scale in which order, the reply time-out each command waits under and
// what is left afterwards, the three host files and what a failure leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device_events.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "in_process_scales.h"
#include "loopback_block.h"
#include "platform/paths.h"
#include "sale_log.h"
#include "scale_comm/device_item.h"
#include "scratch_dir.h"
#include "sim_viri.h"

// Under wine the cases that skip run against a scale process instead
// (exports_test.cpp).

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using tovem::testing::ViriRule;
using scalesim::Bytes;
using scalesim::Fault;
using scalesim::FaultRule;
using scalesim::Incoming;
using tovem::testing::ReadBytes;
using tovem::testing::ScratchDir;
using tovem::testing::WriteBytes;

constexpr int32_t kNormal = 1000;
constexpr int32_t kRaised = 20000;
// Longer than the three tries under the normal time-out together (a quarter
// of 3 x 1000 ms here), far shorter than one under the raised one.
constexpr int kSlowAnswerMs = 1500;

class LinkTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNDER_WINE();
    // "system.ini" and the "Debug" folder of these tests' own.
    platform::SetHostDirForTests(host_dir_.str());
    scalesim::ViriScaleSetup s;
    s.address = ScaleAddress(1);
    scale_ = std::make_unique<scalesim::ViriScale>(s);
    device_.setmode(cmUDP);
    device_.sethost(ScaleAddress(1));
    device_.settimeout(kNormal);
    device_.setRetryCnt(3);
  }
  void TearDown() override {
    SetGlobalDebug(nullptr);
    platform::SetHostDirForTests({});
  }

  void Forget() {
    scale_->viri().Reset();
    scale_->sim().ClearRules();
    scale_->transcript().Clear();
    events_.Clear();
  }
  bool Run(TTaskCode code, const std::string& file = {}) { return runner_.ExecuteTask(device_, code, file); }
  // The VIRI requests so far, as (command, block) pairs.
  std::vector<std::pair<uint16_t, uint16_t>> Requests() const {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const auto& f : scale_->viri().Requests()) out.emplace_back(f.command, f.address);
    return out;
  }
  std::vector<int32_t> Errors() const { return events_.errors(); }
  void ServeLog(const Bytes& log) { scale_->viri().SetUpload(0x6027, log, salestasks::kLogBlock); }

  ScratchDir host_dir_{"salestasks-host"};
  std::unique_ptr<scalesim::ViriScale> scale_;
  TDeviceItem device_;
  tovem::testing::DeviceEvents events_{device_};
  TTaskList runner_;
};

// Each clear is one command, waited for under the raised time-out (read
// while the scale holds its answer back), and the device's own time-out is
// back afterwards, also when the scale refuses the clear.
TEST_F(LinkTasks, EachClearIsOneCommandUnderTheRaisedTimeout) {
  struct Case {
    TTaskCode task;
    uint16_t command;
  } cases[] = {
      {tcClearMessageData, 0x9831},
      {tcDeleteChOrigin, 0x9836},
      {tcDeleteChTrace, 0x9839},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    Forget();
    scale_->sim().AddRule(ViriRule(Fault::kDelay, c.command, -1, kSlowAnswerMs));
    auto done = std::async(std::launch::async, [&] { return Run(c.task, "ignored.txt"); });
    ASSERT_TRUE(scale_->transcript().WaitFor(Incoming("viri", c.command), 1, 5s));
    const int32_t waited_under = device_.timeout();
    EXPECT_TRUE(done.get());
    EXPECT_EQ(waited_under, kRaised);
    EXPECT_EQ(device_.timeout(), kNormal);
    EXPECT_EQ(Requests(), (std::vector<std::pair<uint16_t, uint16_t>>{{c.command, 0}}));
    EXPECT_TRUE(scale_->viri().Requests()[0].data.empty());
    EXPECT_EQ(device_.workoption(), twNULL);

    Forget();
    scale_->viri().SetErrorReply(c.command, 0x0042);
    EXPECT_FALSE(Run(c.task));
    EXPECT_EQ(device_.timeout(), kNormal);
    // The link tries again as it does for any refused command; nothing else
    // is sent.
    ASSERT_FALSE(Requests().empty());
    for (const auto& request : Requests()) EXPECT_EQ(request, (std::pair<uint16_t, uint16_t>{c.command, 0}));
  }
}

// A time-out changed by the host is what the clear puts back.
TEST_F(LinkTasks, AClearPutsBackTheTimeoutItFound) {
  device_.settimeout(1234);
  EXPECT_TRUE(Run(tcClearMessageData));
  EXPECT_EQ(device_.timeout(), 1234);
}

// The raw-code ranges and their edges are tested through the exports
// (exports_test.cpp), which run under wine too.
TEST_F(LinkTasks, ARawFileThatCannotBeReadSendsNothing) {
  ScratchDir dir("salestasks");
  EXPECT_FALSE(Run(static_cast<TTaskCode>(0x9905), dir / "missing.bin"));
  EXPECT_FALSE(Run(static_cast<TTaskCode>(0x9905), dir.str()));  // a folder
  EXPECT_TRUE(scale_->viri().Requests().empty());
}

// The upload asks for blocks until the empty reply and writes the three
// files at the device's three paths, in argument order, exactly; the task's
// own file name plays no part. With dumps on, "Account.hex" is the log as
// received.
TEST_F(LinkTasks, UploadAccountWritesTheThreeFilesOfTheServedLog) {
  ScratchDir dir("salestasks");
  const Bytes log = salestasks::ComposedLog();
  ServeLog(log);
  WriteBytes(platform::JoinPath(platform::HostExeDir(), "system.ini"), "[debug]\r\nopen=1\r\n");
  TDebug debug;
  ASSERT_TRUE(debug.Enabled());
  SetGlobalDebug(&debug);

  device_.setfiles(dir / "totals.txt", dir / "lines.txt", dir / "pays.txt");
  ASSERT_TRUE(Run(tcUploadAccount, dir / "not-used.txt"));
  EXPECT_EQ(ReadBytes(dir / "totals.txt"), salestasks::kIsoTotals);
  EXPECT_EQ(ReadBytes(dir / "lines.txt"), salestasks::kIsoLines);
  EXPECT_EQ(ReadBytes(dir / "pays.txt"), salestasks::kIsoPayments);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "not-used.txt"));
  EXPECT_EQ(ReadBytes(platform::JoinPath(platform::DebugDir(), "Account.hex")), std::string(log.begin(), log.end()));

  // 768 bytes in blocks of 200: four replies, then the empty one.
  const std::vector<std::pair<uint16_t, uint16_t>> asked = {
      {0x6027, 0}, {0x6027, 1}, {0x6027, 2}, {0x6027, 3}, {0x6027, 4}};
  EXPECT_EQ(Requests(), asked);
  EXPECT_TRUE(Errors().empty());
}

// A dump that cannot be written (a file stands where the folder should be)
// costs the host nothing of the log.
TEST_F(LinkTasks, ADumpThatFailsLosesNothingOfTheLog) {
  ScratchDir dir("salestasks");
  ServeLog(salestasks::ComposedLog());
  WriteBytes(platform::JoinPath(platform::HostExeDir(), "system.ini"), "[debug]\r\nopen=1\r\n");
  TDebug debug;
  SetGlobalDebug(&debug);
  std::filesystem::remove_all(platform::DebugDir());
  WriteBytes(platform::DebugDir(), "in the way");

  device_.setfiles(dir / "t.txt", dir / "l.txt", dir / "p.txt");
  EXPECT_TRUE(Run(tcUploadAccount));
  EXPECT_EQ(ReadBytes(dir / "t.txt"), salestasks::kIsoTotals);
  EXPECT_EQ(ReadBytes(dir / "l.txt"), salestasks::kIsoLines);
  EXPECT_EQ(ReadBytes(dir / "p.txt"), salestasks::kIsoPayments);
}

// An upload that breaks off, is refused or is cancelled is no log: none of
// the three files is written, those that were there stay as they were, and
// the device is idle afterwards.
TEST_F(LinkTasks, AFailedOrCancelledUploadWritesNoFile) {
  enum class How { kBlockLost, kRefused, kCancelled };
  struct Case {
    const char* what;
    How how;
  } cases[] = {
      {"block 2 never answered", How::kBlockLost},
      {"the scale refuses the upload", How::kRefused},
      {"cancelled while block 2 is on its way", How::kCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Forget();
    ScratchDir dir("salestasks");
    ServeLog(salestasks::ComposedLog());
    WriteBytes(dir / "t.txt", "old totals\r\n");
    WriteBytes(dir / "p.txt", "old payments\r\n");
    device_.setfiles(dir / "t.txt", dir / "l.txt", dir / "p.txt");
    switch (c.how) {
      case How::kBlockLost:
        scale_->sim().AddRule(ViriRule(Fault::kDrop, 0x6027, 2, 0));
        EXPECT_FALSE(Run(tcUploadAccount));
        break;
      case How::kRefused:
        scale_->viri().SetErrorReply(0x6027, 0x0003);
        EXPECT_FALSE(Run(tcUploadAccount));
        break;
      case How::kCancelled: {
        scale_->sim().AddRule(ViriRule(Fault::kDelay, 0x6027, 2, 300));
        auto done = std::async(std::launch::async, [&] { return Run(tcUploadAccount); });
        ASSERT_TRUE(scale_->transcript().WaitFor(Incoming("viri", 0x6027, 2), 1, 5s));
        device_.Cancel();
        EXPECT_FALSE(done.get());
        break;
      }
    }
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "old totals\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "l.txt"));
    EXPECT_EQ(ReadBytes(dir / "p.txt"), "old payments\r\n");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(device_.workoption(), twNULL);
    // Nothing was asked after the block that failed.
    for (const auto& [command, block] : Requests()) {
      EXPECT_EQ(command, 0x6027);
      EXPECT_LE(block, 2);
    }
  }
}

}  // namespace
}  // namespace tovem
