// A host that returns from main while its task is still sending ends with
// status 0: the worker it leaves running must find everything it uses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "library_fixture.h"
#include "loopback_block.h"
#include "platform/paths.h"
#include "sim_process.h"

namespace tovem::testing {
namespace {

#ifndef _WIN32


// Enough PLUs for several blocks; the columns are those every download
// accepts, the numbers whole so no regional format matters.
std::string WritePluFile(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "plu.txt").string();
  std::ofstream out(path, std::ios::binary);
  for (int i = 1; i <= 300; ++i) {
    out << 1000 + i << "\t1\t4\t" << 70000 + i << "\tItem " << i << "\t\t\t2\t1\t7\t0\t" << i
        << "\t10\t1\t2\t0\t1\t2\t3\t4\t5\t1\t200\t6\t7\t0:00\t8\t9\t10\t99\t11\t12\t2\t0\t3\t13\t14\t15\t16\t17\t18"
           "\t19\t20\t21\t22\t23\t24\r\n";
  }
  return path;
}

class ExitMidTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tovem-exit-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    plu_ = WritePluFile(dir_);
    // It lives until the test ends it. Every block's acknowledgement comes
    // late, so the host's return lands while a block exchange is waiting.
    sim_ = std::make_unique<scalesim::SimProcess>(
        platform::JoinPath(TOVEM_BIN_DIR, "scale-sim"),
        std::vector<std::string>{"--address", ScaleAddress(1), "--viri", "--viri-tables", "--lifetime-ms",
                                 "600000", "--fault", "viri:delay:0x982E:-1:150:-1"});
    ASSERT_TRUE(sim_->ready());
  }
  void TearDown() override {
    sim_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::vector<std::string> HostArgs() const { return {LibraryPath(), ScaleAddress(1), OwnAddress(0), plu_}; }
  static std::string Host() { return platform::JoinPath(TOVEM_BIN_DIR, "exit-host"); }

  std::filesystem::path dir_;
  std::string plu_;
  std::unique_ptr<scalesim::SimProcess> sim_;
};

TEST_F(ExitMidTransfer, TheHostEndsWithStatusZeroEveryTime) {
  for (int run = 0; run < 6; ++run) {
    platform::ProcessResult r = platform::RunProcess(Host(), HostArgs(), std::chrono::seconds(60));
    ASSERT_TRUE(r.started) << Host();
    EXPECT_FALSE(r.timed_out) << "run " << run;
    EXPECT_EQ(r.exit_code, 0) << "run " << run;
  }
}

#ifdef TOVEM_VALGRIND
TEST_F(ExitMidTransfer, ValgrindFindsNoInvalidAccessAtExit) {
  std::vector<std::string> args = {"--quiet", "--error-exitcode=97", Host()};
  for (const std::string& a : HostArgs()) args.push_back(a);
  for (int run = 0; run < 2; ++run) {
    platform::ProcessResult r = platform::RunProcess(TOVEM_VALGRIND, args, std::chrono::seconds(180));
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out) << "run " << run;
    EXPECT_EQ(r.exit_code, 0) << "run " << run;
  }
}
#endif

#endif

}  // namespace
}  // namespace tovem::testing
