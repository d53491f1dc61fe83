// The task runner on a device of its own against the simulated scale: the
// busy mark while a task runs and after it, the debug dumps of the PLU
// road, and an upload that fails or is cancelled leaving the host file as
// it was.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "data/datakind.h"
#include "data/filemanager.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "loopback_block.h"
#include "platform/paths.h"
#include "scale_comm/device_item.h"
#include "scratch_dir.h"
#include "sim_tables.h"

namespace tovem {
namespace {

using tovem::testing::ReadBytes;
using tovem::testing::ScaleAddress;

// Drives the task list directly, with the device and the scale in the test's own process, so that
// the tests can read the device's state, fill the scale's tables and add fault rules. Records sent
// by a PLU download are found in the scale's table under this upload command, and the same code
// selects the table to fill and the request to lose. The busy mark is checked after success,
// failure and cancel alike, and the host file after uploads that stop early.
constexpr uint16_t kPluUp = 0x602E;

// Rows are numbered from 1 and differ in number, fourth column and name: row 2 holds 2, 502 and
// "Name 2".
std::string PluLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += std::to_string(i) + "\t1\t2\t" + std::to_string(500 + i) + "\tName " + std::to_string(i) +
            "\t\t\t1\t0\t7\t0\t3\r\n";
  }
  return text;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    scalesim::ViriScaleSetup s;
    s.address = ScaleAddress(2);
    scale_ = std::make_unique<scalesim::TableScale>(s);
    device_.setmode(cmUDP);
    device_.sethost(ScaleAddress(2));
    device_.settimeout(1000);
    device_.setRetryCnt(3);
    // Named after the running test, so that no test finds files of another.
    dir_ = std::filesystem::path(platform::HostExeDir()) /
           ("runner-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Cleared while debug_ still owns the object. Removing system.ini as well keeps dumps from
    // staying on for the next test.
    SetGlobalDebug(nullptr);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(platform::HostExeDir()) / "system.ini", ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Debug dumps on, as "system.ini" beside the host says.
  void DumpsOn() {
    ASSERT_TRUE(WriteWholeFile(platform::JoinPath(platform::HostExeDir(), "system.ini"), "[debug]\r\nopen=1\r\n"));
    debug_ = std::make_unique<TDebug>();
    ASSERT_TRUE(debug_->Enabled());
    SetGlobalDebug(debug_.get());
  }
  std::string Dump(const std::string& name) const { return ReadBytes(platform::JoinPath(platform::DebugDir(), name)); }
  // Builds a table as the scale would hold it, with default device information, to be filled in
  // for an upload.
  std::vector<uint8_t> Records(int count) {
    TPLUItems plu;
    plu.LoadFromString(PluLines(count), TRegionalFormat::SystemDefault());
    plu.BuildRecords(TDeviceInformation());
    return plu.Stream;
  }

  std::unique_ptr<scalesim::TableScale> scale_;
  TDeviceItem device_;
  TTaskList runner_;
  std::unique_ptr<TDebug> debug_;
  std::filesystem::path dir_;
};

TEST_F(Runner, TheDeviceIsBusyWhileATaskRunsAndIdleAfterIt) {
  const std::string file = Path("plu.txt");
  ASSERT_TRUE(WriteWholeFile(file, PluLines(3)));
  std::atomic<int> busy_reports{0};
  device_.Onprogress.Set([&](TDeviceItem& d, int32_t, int32_t) {
    if (d.workoption() == twWork) busy_reports.fetch_add(1);
  });
  EXPECT_TRUE(runner_.ExecuteTask(device_, tcDownloadPLUData, file));
  // One report for each of the three PLUs, and the handler counts only those made while the device
  // is marked busy.
  EXPECT_EQ(busy_reports.load(), 3);
  EXPECT_EQ(device_.workoption(), twNULL);
  EXPECT_FALSE(device_.active());

  // A task that fails, and one the dispatcher does not know, end idle too.
  device_.setworkoption(twWork);
  // The mark was set by hand just before, so finding it cleared shows that the failing task itself
  // resets it.
  EXPECT_FALSE(runner_.ExecuteTask(device_, tcDownloadPLUData, Path("missing.txt")));
  EXPECT_EQ(device_.workoption(), twNULL);
  device_.setworkoption(twWork);
  EXPECT_FALSE(runner_.ExecuteTask(device_, tcRX4ScaleCheck, file));
  EXPECT_EQ(device_.workoption(), twNULL);
}

TEST_F(Runner, AScaleThatDoesNotAnswerFailsTheTaskAndLeavesTheDeviceIdle) {
  // No scale is started at this address. The one from SetUp stays up, and its empty log shows that
  // nothing went there instead.
  device_.sethost(ScaleAddress(3));
  device_.setworkoption(twWork);
  EXPECT_FALSE(runner_.ExecuteTask(device_, tcClearPLUData, ""));
  EXPECT_EQ(device_.workoption(), twNULL);
  EXPECT_FALSE(device_.active());
  EXPECT_TRUE(scale_->viri().Requests().empty());
}

TEST_F(Runner, ThePluRoadDumpsWhatItSendsAndWhatItReceives) {
  DumpsOn();
  const std::string file = Path("plu.txt");
  ASSERT_TRUE(WriteWholeFile(file, PluLines(4)));
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcDownloadPLUData, file));
  const std::vector<uint8_t> sent = scale_->viri().Table(kPluUp);
  ASSERT_EQ(sent.size(), 4u * 512);
  EXPECT_EQ(Dump("plu.hex"), std::string(sent.begin(), sent.end()));

  // Six records, not the four sent above, so that neither the dump nor the count can be left over
  // from the download.
  const std::vector<uint8_t> stored = Records(6);
  scale_->viri().Fill(kPluUp, stored);
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcUploadPLUData, Path("up.txt")));
  EXPECT_EQ(Dump("u_plu.hex"), std::string(stored.begin(), stored.end()));
  EXPECT_EQ(runner_.Files().PLUItems.Count(), 6);
}

TEST_F(Runner, AnUploadThatFailsOrIsCancelledLeavesTheHostFileAsItWas) {
  const std::string out = Path("up.txt");
  scale_->viri().Fill(kPluUp, Records(5));
  {
    SCOPED_TRACE("failed");
    ASSERT_TRUE(WriteWholeFile(out, "earlier\r\n"));
    scalesim::FaultRule lost;
    lost.fault = scalesim::Fault::kDrop;
    lost.link = "viri";
    lost.command = kPluUp;
    // The rule hits the request with this parameter, so the upload of five records breaks off
    // before it is complete.
    lost.param = 2;
    scale_->sim().AddRule(lost);
    EXPECT_FALSE(runner_.ExecuteTask(device_, tcUploadPLUData, out));
    EXPECT_EQ(ReadBytes(out), "earlier\r\n");
    // Without this the cases below would meet the same fault.
    scale_->sim().ClearRules();
  }
  {
    SCOPED_TRACE("cancelled");
    ASSERT_TRUE(WriteWholeFile(out, "earlier\r\n"));
    device_.Onprogress.Set([](TDeviceItem& d, int32_t position, int32_t) {
      // Cancels from inside the progress report of the second of five records, while the task is
      // still running.
      if (position == 2) d.Cancel();
    });
    EXPECT_FALSE(runner_.ExecuteTask(device_, tcUploadPLUData, out));
    EXPECT_EQ(ReadBytes(out), "earlier\r\n");
    EXPECT_EQ(device_.workoption(), twNULL);
  }
  {
    SCOPED_TRACE("complete");
    // The handler would cancel this run as well. On the same device the upload must now succeed,
    // so a cancel does not outlast its task.
    device_.Onprogress.Set(nullptr);
    EXPECT_TRUE(runner_.ExecuteTask(device_, tcUploadPLUData, out));
    EXPECT_NE(ReadBytes(out), "earlier\r\n");
  }
}

}  // namespace
}  // namespace tovem
