// The debug dumps of the tare download and the system-parameter upload: the
// records exactly as they went to the scale, the image exactly as it came.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../smalltables/golden.h"
#include "data/filemanager.h"
#include "data/system_items.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "loopback_block.h"
#include "platform/paths.h"
#include "scale_comm/device_item.h"
#include "scratch_dir.h"
#include "sim_tables.h"

namespace tovem {
namespace {

using smalltables::Concat;
using tovem::testing::ReadBytes;
using tovem::testing::ScaleAddress;
using smalltables::Record;

// Runs a tare download and a system-parameter upload through a task list of the test's own,
// against a scale in the same process, and compares the dump files with the bytes on the scale's
// side. SetUp prepares the scale, the device and a folder, then switches dumps on; the tests run a
// task and read the dump from the debug folder.
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class MessagesRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    scalesim::ViriScaleSetup s;
    s.address = ScaleAddress(2);
    // The tare weights are scaled by this setting: with 2 decimals 1.5 becomes 150.
    s.pbus_config.fields.quantity_decimals = 2;
    scale_ = std::make_unique<scalesim::TableScale>(s);
    device_.setmode(cmUDP);
    device_.sethost(ScaleAddress(2));
    device_.settimeout(1000);
    device_.setRetryCnt(3);
    dir_ = std::filesystem::path(platform::HostExeDir()) / "messages-runner";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Has to be written before TDebug is created, or the check of Enabled below would fail.
    ASSERT_TRUE(WriteWholeFile(platform::JoinPath(platform::HostExeDir(), "system.ini"), "[debug]\r\nopen=1\r\n"));
    debug_ = std::make_unique<TDebug>();
    ASSERT_TRUE(debug_->Enabled());
    SetGlobalDebug(debug_.get());
  }
  void TearDown() override {
    // The global pointer refers to an object that debug_ owns, so it is cleared before the fixture
    // goes away.
    SetGlobalDebug(nullptr);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(platform::HostExeDir()) / "system.ini", ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Dump(const std::string& name) const { return ReadBytes(platform::JoinPath(platform::DebugDir(), name)); }

  std::unique_ptr<scalesim::TableScale> scale_;
  TDeviceItem device_;
  TTaskList runner_;
  std::unique_ptr<TDebug> debug_;
  std::filesystem::path dir_;
};

TEST_F(MessagesRunner, TareDumpHoldsTheRecordsSent) {
  const std::string file = Path("tare.txt");
  // In the first row 12.6 is rounded to 13, the byte 0D, and 1.5 is stored as the digits 00 00 01
  // 50. In the second, 0.25 gives 00 00 00 25 and the 0 leaves its byte unset.
  ASSERT_TRUE(WriteWholeFile(file, "1\tBox\t3\t12.6\t1.5\r\n2\tTray\t1\t0\t0.25\r\n"));
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcDownloadTaretbl, file));
  // Weights with the scale's 2 decimals.
  const std::vector<uint8_t> want = Concat({Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 01 50"}}, {{0, "Box"}}),
                                            Record(32, {{20, "00 01"}, {23, "00 00 00 25"}}, {{0, "Tray"}})});
  EXPECT_EQ(scale_->viri().Table(0x6010), want);
  EXPECT_EQ(Dump("tare.hex"), Text(want));
}

TEST_F(MessagesRunner, SystemUploadDumpHoldsTheImageReceived) {
  const std::vector<uint8_t> image = Record(256, {{9, "03"}, {27, "12 34"}, {255, "EE"}});
  scale_->viri().Fill(0x6028, image);
  const std::string out = Path("system.txt");
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcUploadSystem, out));
  EXPECT_EQ(Dump("u_systemflag.hex"), Text(image));
  EXPECT_EQ(runner_.Files().Of<TSystemitems>().Count(), 241);
  const std::string text = ReadBytes(out);
  // These rows have five characters each, so 15 characters cover the items 7, 8 and 9.
  EXPECT_EQ(text.substr(0, 15), "7\t0\r\n8\t0\r\n9\t2\r\n");
}

}  // namespace
}  // namespace tovem
