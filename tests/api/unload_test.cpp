// Unloading and reloading the library, and ending the process with the
// library still loaded, while devices have idle and never-started workers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "library_fixture.h"
#include "loopback_block.h"
#include "recorder.h"
#include "wait_for.h"

namespace tovem::testing {
namespace {

TEST(Unload, EndsIdleAndNeverStartedWorkersAndLoadsAgainFresh) {
  int threads_before = platform::ThreadCount();
  ASSERT_GT(threads_before, 0);
  TovemHandle old_handle = 0;
  for (int cycle = 0; cycle < 3; ++cycle) {
    Recorder::Get().Clear();
    LoadedLibrary lib;
    ASSERT_TRUE(lib.Load());
    auto add = TOVEM_GET(lib, _AddDevice);
    auto config = TOVEM_GET(lib, _Config);
    auto plu = TOVEM_GET(lib, _DownloadPLUData);
    auto index_of = TOVEM_GET(lib, _IndexOf);
    auto status = TOVEM_GET(lib, _GetStatusInfo);
    // A fresh registry: nothing of the last load is known.
    EXPECT_EQ(index_of("1"), 0);
    if (old_handle) {
      EXPECT_EQ(TOVEM_GET(lib, _Connection)(old_handle), 0);
    }
    TovemHandle idle = add("1");
    add("2");  // never started
    add("3");  // never started
    // A host text that is no address: the task fails at identification
    // at once, before anything is bound or sent.
    config(idle, "no-scale", "COM1", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    plu(idle, "f.txt");
    ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 1; }));
    EXPECT_STREQ(status(idle), "0,,0,0,,0,0,AA");
    old_handle = idle;

    auto start = std::chrono::steady_clock::now();
    lib.Unload();
    auto took = std::chrono::steady_clock::now() - start;
    // Stopping cuts the idle worker's sleep short: far below a hang.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(platform::DynamicLibrary::IsLoaded(LibraryPath())) << "the library stayed mapped";
  }
  // A worker left behind would now run in unmapped code.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (threads_before > 0) {
    EXPECT_EQ(platform::ThreadCount(), threads_before);
  }
}

std::string SampleHost() {
  return platform::JoinPath(platform::HostExeDir(),
#ifdef _WIN32
                            "sample-host.exe"
#else
                            "sample-host"
#endif
  );
}

// The sample host runs its whole main job against simulated scales of its
// own, a VIRI-link and a cloud-served one (under wine native scale-sim
// processes), on addresses no other test program uses, with its files in a
// folder of its own. Under wine a scale-sim process ends only after its
// lifetime, so each run has addresses of its own.
std::vector<std::string> MainJob(const std::string& work, int wine_run) {
  std::vector<std::string> args = {"--work", work};
#ifdef TOVEM_NATIVE_SIM
  args.insert(args.end(), {"--sim-program", TOVEM_NATIVE_SIM, "--sim-address", ScaleAddress(2 * wine_run),
                           "--cloud-sim-address", ScaleAddress(2 * wine_run + 1)});
#else
  args.insert(args.end(), {"--sim-address", ScaleAddress(1), "--cloud-sim-address", ScaleAddress(2),
                           "--local-address", OwnAddress(0)});
#endif
  return args;
}

std::string WorkDir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string("tovem-api-sample-host-") + name + "-" +
              std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

TEST(Unload, TheProcessExitsWithTheLibraryLoadedAndItsWorkersAlive) {
  std::vector<std::string> args = MainJob(WorkDir("keep"), 1);
  args.push_back("--keep-loaded");
  platform::ProcessResult r = platform::RunProcess(SampleHost(), args, std::chrono::seconds(60));
  ASSERT_TRUE(r.started) << SampleHost();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Unload, TheSampleHostLoadsTheLibraryByNameAndUnloadsIt) {
  platform::ProcessResult r = platform::RunProcess(SampleHost(), MainJob(WorkDir("unload"), 2), std::chrono::seconds(60));
  ASSERT_TRUE(r.started) << SampleHost();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace tovem::testing
