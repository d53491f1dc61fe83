// The debug dumps of the traceability, nutrition, China trace and
// scale-list tasks: each holds the stream of its step, taken after the
// build and before the send (or as received), and a later step's dump of
// the same name replaces an earlier one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/filemanager.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "platform/paths.h"
#include "program_env.h"
#include "scratch_dir.h"
#include "scale_comm/device_item.h"
#include "sim_trace.h"

namespace tovem {
namespace {

using tovem::testing::ReadBytes;

// This initializer runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it.
const auto* env = ::testing::AddGlobalTestEnvironment(new tovem::testing::ProgramEnv(25, "tracedumps"));

// Built from iterators, the string keeps zero bytes, which a dump is full of, and can be compared
// directly with what ReadBytes gives.
std::string Of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Runs real tasks against a simulated scale with debugging switched on, so that a dump file can be
// compared with the bytes the scale itself got or holds.
class Dumps : public ::testing::Test {
 protected:
  void SetUp() override {
    scalesim::ViriScaleSetup s;
    s.address = tovem::testing::ScaleAddress(1);
    scale_ = std::make_unique<scalesim::TraceScale>(s);
    device_.setmode(cmUDP);
    device_.sethost(tovem::testing::ScaleAddress(1));
    device_.settimeout(1000);
    device_.setRetryCnt(3);
    // The settings file is written before TDebug is made, and Enabled is asserted, so a test stops
    // here and not later at a dump that was never written.
    ASSERT_TRUE(WriteWholeFile(platform::JoinPath(platform::HostExeDir(), "system.ini"), "[debug]\r\nopen=1\r\n"));
    debug_ = std::make_unique<TDebug>();
    ASSERT_TRUE(debug_->Enabled());
    SetGlobalDebug(debug_.get());
  }
  // The global pointer is cleared while debug_ still exists. The fixture's members are destroyed
  // after TearDown, and the pointer would then lead to a dead object.
  void TearDown() override { SetGlobalDebug(nullptr); }
  // Uses EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
  // value.
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = platform::JoinPath(platform::HostExeDir(), name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }
  // Reads the file as it is at the moment of the call, so a dump has to be checked before a later
  // step writes one of the same name.
  std::string Dump(const std::string& name) const { return ReadBytes(platform::JoinPath(platform::DebugDir(), name)); }

  // Members are destroyed in reverse order, so the simulated scale goes last, after the runner and
  // the device that talk to it.
  std::unique_ptr<scalesim::TraceScale> scale_;
  TDeviceItem device_;
  TTaskList runner_;
  std::unique_ptr<TDebug> debug_;
};

// Each task sends two images under two commands, and each needs a dump name of its own. With a
// shared name the second would replace the first.
TEST_F(Dumps, TheTwoImagesOfTheTraceTasksAreDumpedApart) {
  const std::string trace = File("trace.txt", "11\tA\r\n22\tB\r\n");
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcDownloadTraceability, trace));
  EXPECT_EQ(Dump("tracedb.hex"), Of(scale_->viri().Joined(0x981B)));
  // The map, not the records.
  EXPECT_EQ(Dump("tracemap.hex"), Of(scale_->viri().Joined(0x981C)));
  // The size is checked as well, since two empty strings would also be equal.
  EXPECT_EQ(Dump("tracemap.hex").size(), 2056u);

  const std::string china = File("china.txt", "1\tB\r\n2\tC\r\n");
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcDownloadChTrace, china));
  EXPECT_EQ(Dump("Ch_TraceDb.hex"), Of(scale_->viri().Joined(0x983B)));
  EXPECT_EQ(Dump("Ch_TraceMap.hex"), Of(scale_->viri().Joined(0x983A)));
  EXPECT_EQ(Dump("Ch_TraceMap.hex").size(), 24u);
}

TEST_F(Dumps, NutritionDownloadAndUpload) {
  // Two rows are enough, as the dump is compared with what the scale received and not with typed
  // bytes.
  const std::string rows = File("nut.txt", "1\td\ts\tp\t1\t2\t3\t4\t0\r\n2\td\ts\tp\t1\t2\t3\t4\t0\r\n");
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcDownloadNutrition, rows));
  EXPECT_EQ(Dump("Nutrition.hex"), Of(scale_->viri().Joined(0x9825)));
  EXPECT_EQ(Dump("Nutrition.hex").size(), 1024u);
  // The upload keeps nothing but its dump.
  EXPECT_FALSE(runner_.ExecuteTask(device_, tcUploadNutrition, File("up.txt", "kept\r\n")));
  // The task reported failure, but the dump must still hold the scale's table as it was received,
  // and the host's file must keep its old text.
  EXPECT_EQ(Dump("u_Nutrition.hex"), Of(scale_->viri().Table(0x6023)));
  EXPECT_EQ(ReadBytes(platform::JoinPath(platform::HostExeDir(), "up.txt")), "kept\r\n");
}

TEST_F(Dumps, ScaleListsDumpWhatWentAndCameLast) {
  scalesim::ModelConfig model;
  // The scale's one reply has no separator at its end; the dump expected below has a ";" after it.
  model.list_replies = {scalesim::Bytes{'R', 'X', '4', '-', 'A', ',', '9', '6', '0', '0', ',', '1'}};
  scale_->viri().SetModelConfig(model);
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcRX4ScaleUpload, platform::JoinPath(platform::HostExeDir(), "s.txt")));
  EXPECT_EQ(Dump("U_RX4_Scale.hex"), "RX4-A,9600,1;");

  // The list names the model the scale has just reported. This task makes two transfers under the
  // same dump name, so only the later one can be found afterwards.
  ASSERT_TRUE(runner_.ExecuteTask(device_, tcRX4ScaleDownload, File("list.txt", "RX4-A\r\n")));
  // The configuration's transfer replaced the conflict check's.
  EXPECT_EQ(Dump("D_RX4Config.hex"), Of(scale_->viri().Files().at("/scale_config.dat")));
}

}  // namespace
}  // namespace tovem
