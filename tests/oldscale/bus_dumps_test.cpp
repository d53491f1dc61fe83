// The debug dumps of the older scales' tasks and of the kind-2 label
// format, through the task runner against simulated scales in this
// process: each dump is the stream as it was built, taken before the send
// (so a refused announcement still leaves it), and a table that did not
// load leaves none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "in_process_scales.h"
#include "old_fixtures.h"
#include "platform/paths.h"
#include "scale_comm/device_item.h"
#include "scratch_dir.h"
#include "sim_oldscale.h"
#include "sim_viri.h"

namespace tovem::testing {
namespace {

using namespace oldfix;

class BusDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNDER_WINE();
    // The program's host folder is its own (env.cpp).
    WriteBytes(platform::JoinPath(platform::HostExeDir(), "system.ini"), "[debug]\r\nopen=1\r\n");
    std::filesystem::remove_all(platform::DebugDir());
    debug_ = std::make_unique<TDebug>();
    ASSERT_TRUE(debug_->Enabled());
    SetGlobalDebug(debug_.get());
  }
  void TearDown() override {
    SetGlobalDebug(nullptr);
    std::filesystem::remove(platform::JoinPath(platform::HostExeDir(), "system.ini"));
  }
  static std::string DumpOf(const std::string& name) {
    const std::string path = platform::JoinPath(platform::DebugDir(), name);
    return std::filesystem::exists(path) ? ReadBytes(path) : std::string("(none)");
  }
  std::string File(const std::string& name, const std::string& bytes) {
    WriteBytes(dir_ / name, bytes);
    return dir_ / name;
  }

  ScratchDir dir_{"oldscale-dumps"};
  std::unique_ptr<TDebug> debug_;
  TTaskList runner_;
};

TEST_F(BusDumps, EachTableIsDumpedAsBuiltBeforeItIsSent) {
  scalesim::OldScaleSetup s;
  s.address = "127.0.0.88";
  scalesim::OldScale scale(s);
  TDeviceItem device;
  device.sethost("127.0.0.88");
  device.setmode(cmUDP);
  struct Case {
    uint16_t code;
    const char* dump;
    std::string file;
    Bytes stream;
  } cases[] = {
      {0, "plu.hex", FivePluFile(), FivePluStream()},
      {1, "Discount.hex", TwoPeriodFile(), TwoPeriodStream()},
      {13, "Message.hex", TwoMessageFile(), TwoMessageStream()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dump);
    const std::string file = File("table.txt", c.file);
    ASSERT_TRUE(runner_.ExecuteTask(device, static_cast<TTaskCode>(c.code), file));
    EXPECT_EQ(DumpOf(c.dump), std::string(c.stream.begin(), c.stream.end()));
    // A file that does not load leaves the dump of the last good one.
    EXPECT_FALSE(runner_.ExecuteTask(device, static_cast<TTaskCode>(c.code), dir_ / "missing.txt"));
    EXPECT_EQ(DumpOf(c.dump), std::string(c.stream.begin(), c.stream.end()));
  }
  // Dumped before the send: a refused announcement does not undo it.
  std::filesystem::remove_all(platform::DebugDir());
  scalesim::FaultRule refuse = PBusRule(scalesim::Fault::kRefuse, 0xB1);
  refuse.link = "oldscale";
  scale.sim().AddRule(refuse);
  EXPECT_FALSE(runner_.ExecuteTask(device, tcDownloadDiscount, File("table.txt", TwoPeriodFile())));
  const Bytes want = TwoPeriodStream();
  EXPECT_EQ(DumpOf("Discount.hex"), std::string(want.begin(), want.end()));
}

TEST_F(BusDumps, KindTwoLabelFormatIsDumpedAsTheFileIs) {
  scalesim::ViriScaleSetup s;
  s.address = "127.0.0.89";
  scalesim::ViriScale scale(s);
  TDeviceItem device;
  device.sethost("127.0.0.89");
  device.setmode(cmUDP);
  device.settimeout(1000);
  device.setRetryCnt(3);
  const std::string label = std::string("\x00\x01label\xFF\r\n", 10) + std::string(600, 'L');
  ASSERT_TRUE(runner_.DownloadLabelFormat(device, 4, File("label.bin", label)));
  EXPECT_EQ(DumpOf("labelformat.hex"), label);
  // The background maps have no dump.
  std::filesystem::remove_all(platform::DebugDir());
  ASSERT_TRUE(runner_.DownloadLabelBakMap(device, 4, File("label.bin", label)));
  EXPECT_EQ(DumpOf("labelformat.hex"), "(none)");
}

}  // namespace
}  // namespace tovem::testing
