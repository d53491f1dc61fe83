// _BackUp through the built library, loaded as a host program loads it, in
// both modes: single-thread (the export's own result) and multithread (false
// at once, then the worker's completion callback). The library stages in
// "temp" beside this program, as it would beside a host's executable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "library_fixture.h"
#include "loopback_block.h"
#include "process_environment.h"
#include "recorder.h"
#include "backup_support.h"
#include "platform/paths.h"
#include "scratch_dir.h"
#include "sim_process.h"
#include "wait_for.h"

namespace tovem::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

enum class Mode { kSingleThread, kMultithread };

// This program's own folder for the life of the object, in place of the
// private host folder the in-process tests use: the library file is found
// there, and the loaded library stages beside this program.
class ProgramDir {
 public:
  ProgramDir() : tests_dir_(platform::HostExeDir()) { platform::SetHostDirForTests(""); }
  ~ProgramDir() { platform::SetHostDirForTests(tests_dir_); }
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;
  std::string str() const { return platform::HostExeDir(); }

 private:
  std::string tests_dir_;
};

class BackUpExport : public LoadedLibraryTest, public ::testing::WithParamInterface<Mode> {
 protected:
  void SetUp() override {
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", LoadedLibraryAddress());
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "20");
    ProgramDir program;
    temp_ = platform::JoinPath(program.str(), "temp");
    created_temp_ = fs::create_directories(temp_);
    LoadedLibraryTest::SetUp();
    backup_ = TOVEM_GET(lib_, _BackUp);
  }
  void TearDown() override {
    LoadedLibraryTest::TearDown();
    std::error_code ec;
    if (created_temp_) {
      fs::remove_all(temp_, ec);
    } else {
      for (const auto& t : kTables) fs::remove(fs::path(temp_) / t.name, ec);
      for (const char* label : {"LABEL0", "LABEL1", "LABEL2"}) fs::remove(fs::path(temp_) / label, ec);
    }
  }

  // Runs _BackUp in the test's mode; the task's result as the host learns it.
  bool BackUp(const std::string& host, const std::string& zip) {
    multithread_(GetParam() == Mode::kMultithread ? 1 : 0);
    TovemHandle h = add_("1");
    config_(h, host.c_str(), "COM1", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    TovemBool r = backup_(h, zip.c_str());
    if (GetParam() == Mode::kSingleThread) {
      EXPECT_EQ(Recorder::Get().Count('c'), 0u);
      return r == -1;
    }
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 1; }, 30s));
    auto done = Recorder::Get().Of('c');
    if (done.size() != 1) return false;
    EXPECT_EQ(done[0].sender, h);
    return done[0].a == -1;
  }

  std::string Staged(const std::string& name) const { return ReadBytes(platform::JoinPath(temp_, name)); }

  TOVEM_FN(_BackUp) backup_ = nullptr;
  std::string temp_;
  bool created_temp_ = false;
  ScratchDir scratch_{"backup-export"};
};

#ifndef _WIN32

TEST_P(BackUpExport, ZipsTheScalesTablesAndLabels) {
  scalesim::ViriScaleSetup setup;
  setup.address = GetParam() == Mode::kSingleThread ? ScaleAddress(11) : ScaleAddress(12);
  scalesim::ViriScale scale(setup);
  auto images = ServeTables(scale.viri(), 20);
  const scalesim::Bytes label = Image(0x60, 900);
  ServeLabels(scale.viri(), {0x00, 0x00, 0x01}, label);
  const std::string zip = scratch_ / "scale.zip";

  ASSERT_TRUE(BackUp(scale.address(), zip));

  std::string error;
  auto entries = ReadArchive(zip, scratch_ / "read.py", error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(entries.size(), std::size(kTables) + 1);
  for (size_t i = 0; i < std::size(kTables); ++i) {
    EXPECT_EQ(entries[i].name, kTables[i].name);
    EXPECT_TRUE(SameImage(entries[i].data, images[kTables[i].name])) << kTables[i].name;
  }
  EXPECT_EQ(entries.back().name, "LABEL2");
  EXPECT_TRUE(SameImage(entries.back().data, label));
  // Progress reached the host for the uploads.
  EXPECT_GT(Recorder::Get().Count('p'), std::size(kTables));
}

#endif

#ifdef TOVEM_NATIVE_SIM

// The names an archive lists in its central directory, with their stored
// sizes; under wine, where no independent reader runs, this is what the
// test can read itself.
struct CentralEntry {
  std::string name;
  int method;
  uint32_t size;
};

std::vector<CentralEntry> CentralDirectory(const std::string& zip) {
  const std::string s = ReadBytes(zip);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<CentralEntry> out;
  if (s.size() < 22 || u32(s.size() - 22) != 0x06054b50) return out;
  size_t at = u32(s.size() - 22 + 16);
  const uint32_t count = u16(s.size() - 22 + 10);
  for (uint32_t i = 0; i < count && at + 46 <= s.size() && u32(at) == 0x02014b50; ++i) {
    const uint32_t name_length = u16(at + 28);
    out.push_back({s.substr(at + 46, name_length), static_cast<int>(u16(at + 10)), u32(at + 24)});
    at += 46 + name_length + u16(at + 30) + u16(at + 32);
  }
  return out;
}

// Under wine the scale is a native scale-sim process: its tables are empty
// and it gives no label information, so the archive holds the 18 table
// files, each an empty stored entry.
TEST_P(BackUpExport, ZipsTheTablesOfANativeScaleUnderWine) {
  const std::string address = ScaleAddress(GetParam() == Mode::kSingleThread ? 13 : 14);
  scalesim::SimProcess sim(TOVEM_NATIVE_SIM, {"--kind", "2", "--address", address, "--viri", "--machine-id", "1",
                                              "--lifetime-ms", "20000"});
  ASSERT_TRUE(sim.ready());
  const std::string zip = scratch_ / "scale.zip";
  WriteBytes(zip, "the host's earlier archive");

  ASSERT_TRUE(BackUp(address, zip));

  auto entries = CentralDirectory(zip);
  ASSERT_EQ(entries.size(), std::size(kTables));
  for (size_t i = 0; i < std::size(kTables); ++i) {
    EXPECT_EQ(entries[i].name, kTables[i].name);
    EXPECT_EQ(entries[i].method, 0);
    EXPECT_EQ(entries[i].size, 0u);
    EXPECT_TRUE(fs::exists(fs::path(temp_) / kTables[i].name)) << kTables[i].name;
  }
}

#endif

#if !defined(_WIN32) || defined(TOVEM_NATIVE_SIM)
INSTANTIATE_TEST_SUITE_P(Backup, BackUpExport, ::testing::Values(Mode::kSingleThread, Mode::kMultithread),
                         [](const auto& info) {
                           return info.param == Mode::kSingleThread ? "SingleThread" : "Multithread";
                         });
#endif

}  // namespace
}  // namespace tovem::testing
