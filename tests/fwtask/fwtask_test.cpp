// The firmware task through the exports of the built library, loaded as a
// host program loads it, against the simulated scale's firmware loader: in
// single-thread mode _Downloadprogramme returns the download's result and
// the host hears the status records as progress and the failed or complete
// record as a completion; in multithread mode it returns false at once, and
// the worker adds its own completion after the record's.
//
// The library keeps test knobs of its own, so this program hands them over
// in its environment before the first load: the library's endpoints on
// the program's first loopback address (127.0.0.1 under wine, which binds
// every other loopback address as all addresses), waits at a fifth of their
// length. Simulated scales sit on the block's addresses 1 to 6 in this
// process, and on 10 and 11 as native processes for the Windows build.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "firmware_files.h"
#include "library_fixture.h"
#include "loopback_block.h"
#include "process_environment.h"
#include "recorder.h"
#include "platform/thread.h"
#include "scratch_dir.h"
#include "sim_firmware.h"
#include "sim_process.h"
#include "wait_for.h"

namespace tovem::testing {
namespace {

using namespace std::chrono_literals;
using fwtest::Bytes;

class FirmwareTaskEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", LoadedLibraryAddress());
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "20");
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new FirmwareTaskEnv);

// The (position, max) pairs the host hears for these status records.
std::vector<std::pair<int32_t, int32_t>> ProgressOf(const std::vector<fwtest::Rec>& records) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const fwtest::Rec& r : records) out.emplace_back(r.position, r.total);
  return out;
}

// The completions of a task whose status record ended it: the record's,
// and in multithread mode the worker's with the same result.
std::vector<TovemBool> RecordAndWorker(int32_t multithread, TovemBool result) {
  return std::vector<TovemBool>(multithread ? 2 : 1, result);
}

class FirmwareTask : public LoadedLibraryTest {
 protected:
  void SetUp() override {
    LoadedLibraryTest::SetUp();
    download_ = TOVEM_GET(lib_, _Downloadprogramme);
    index_of_ = TOVEM_GET(lib_, _IndexOf);
  }
  TovemHandle Device(const std::string& host, const char* id) {
    TovemHandle h = add_(id);
    config_(h, host.c_str(), "", id, 9600, 0, RecordProgress, RecordError, RecordComplete);
    return h;
  }
  // Runs the task in one mode: the export's result, and, in multithread
  // mode, waits for the worker's completion (the last of `completions`).
  TovemBool Run(TovemHandle h, const std::string& file, int32_t multithread, size_t completions) {
    Recorder::Get().Clear();
    multithread_(multithread);
    const TovemBool result = download_(h, file.c_str());
    if (multithread) {
      EXPECT_EQ(result, kFalse);  // queued
      EXPECT_TRUE(WaitFor([&] { return Recorder::Get().Count('c') >= completions; }, 20s));
      // Nothing more follows the worker's completion.
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(Recorder::Get().Count('c'), completions);
    return result;
  }
  // Every host event of the task came from one thread: the caller's in
  // single-thread mode, another (the worker) in multithread mode.
  static void ExpectThreads(int32_t multithread, uint64_t caller) {
    for (const HostEvent& e : Recorder::Get().Events()) {
      if (multithread) {
        EXPECT_NE(e.thread, caller) << e.kind;
      } else {
        EXPECT_EQ(e.thread, caller) << e.kind;
      }
    }
  }

  TOVEM_FN(_Downloadprogramme) download_ = nullptr;
  TOVEM_FN(_IndexOf) index_of_ = nullptr;
};

#ifndef _WIN32

scalesim::FirmwareScaleSetup Loader(const std::string& address, int kind) {
  scalesim::FirmwareScaleSetup s;
  s.address = address;
  s.pbus.kind = kind;
  s.with_5003 = kind == 3 ? -1 : 1;  // kinds 1 and 2 hear the cloud port and stay silent
  return s;
}

// Every scale kind takes the firmware the same way: the device is
// identified, its own connection closed, and the updater sends the image.
TEST_F(FirmwareTask, EveryKindInBothModesReportsEveryRecordAndTheCompletionsOfItsMode) {
  ScratchDir dir("fwtask");
  constexpr int kPages = 40;
  const Bytes image = fwtest::Image(kPages, 5);
  const std::string file = fwtest::Write(dir, "image.bin", image);
  const auto progress = ProgressOf(fwtest::UdpRecords(kPages));
  struct Case {
    int kind;
    std::string address;
  } cases[] = {{1, ScaleAddress(1)}, {2, ScaleAddress(2)}, {3, ScaleAddress(3)}};
  for (const Case& c : cases) {
    scalesim::FirmwareScale scale(Loader(c.address, c.kind));
    TovemHandle h = Device(c.address, "5");
    for (int32_t multithread : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " multithread " << multithread);
      const uint64_t caller = platform::CurrentThreadId();
      const int resets = scale.loader().state().resets;
      auto& t = scale.transcript();
      t.Clear();
      const TovemBool result = Run(h, file, multithread, multithread ? 2 : 1);
      if (!multithread) {
        EXPECT_EQ(result, kTrue);
      }
      EXPECT_EQ(HeardProgress(), progress);
      // The complete record's completion; in multithread mode the worker's
      // follows with the task's result.
      EXPECT_EQ(HeardCompletions(), RecordAndWorker(multithread, kTrue));
      EXPECT_EQ(Recorder::Get().Count('e'), 0u);
      ExpectThreads(multithread, caller);
      const scalesim::FirmwareState state = scale.loader().state();
      EXPECT_EQ(state.resets, resets + 1);
      ASSERT_EQ(state.image.size(), image.size());
      EXPECT_TRUE(std::equal(image.begin() + 8192, image.end(), state.image.begin() + 8192));
      // The scale was identified first (a cloud-served scale by its answer
      // to the connection request on the cloud port), then the device's own
      // connection closed with its time sync before the start frame.
      const char* port = c.kind == 3 ? "udp:5003" : "udp:5001";
      auto ident = t.Find(scalesim::Incoming("pbus", 14, c.kind == 3 ? 1 : 3, port));
      auto sync = t.Find(scalesim::Incoming("pbus", 14, 2, port));
      auto frames = t.Find(scalesim::Incoming("firmware"));
      ASSERT_EQ(ident.size(), 1u);
      ASSERT_FALSE(sync.empty());
      ASSERT_FALSE(frames.empty());
      EXPECT_LT(ident.front().at, sync.front().at);
      EXPECT_LT(sync.front().at, frames.front().at);
      EXPECT_EQ(index_of_("5"), kFalse);  // idle again
    }
  }
}

// The host's cancel reaches the updater: called from the progress callback
// of block 36 (between two frames), the download ends with one failed
// record, no reset, and false in both completions.
TOVEM_FN(_Cancel) g_cancel = nullptr;

void TOVEM_CALL CancelAtBlock36(TovemHandle h, int32_t position, int32_t max) {
  RecordProgress(h, position, max);
  if (position == 36 && max == 40 && g_cancel) g_cancel(h);
}

TEST_F(FirmwareTask, TheHostsCancelEndsTheDownloadAsFailedInBothModes) {
  ScratchDir dir("fwtask");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(40));
  scalesim::FirmwareScale scale(Loader(ScaleAddress(6), 2));
  g_cancel = TOVEM_GET(lib_, _Cancel);
  TovemHandle h = add_("9");
  config_(h, ScaleAddress(6).c_str(), "", "9", 9600, 0, CancelAtBlock36, RecordError, RecordComplete);
  std::vector<std::pair<int32_t, int32_t>> progress{{0, 40}, {33, 40}, {34, 40}, {35, 40}, {36, 40}, {0, 36}};
  for (int32_t multithread : {0, 1}) {
    SCOPED_TRACE(multithread);
    scale.transcript().Clear();
    EXPECT_EQ(Run(h, file, multithread, multithread ? 2 : 1), kFalse);
    EXPECT_EQ(HeardProgress(), progress);
    EXPECT_EQ(HeardCompletions(), RecordAndWorker(multithread, kFalse));
    std::vector<int> blocks;
    for (const scalesim::Event& e : scale.transcript().Find(scalesim::Incoming("firmware"))) blocks.push_back(e.param);
    EXPECT_EQ(blocks, (std::vector<int>{0, 32, 33, 34, 35}));
  }
  EXPECT_EQ(scale.loader().state().resets, 0);
  g_cancel = nullptr;
}

// A file the updater refuses ends with its failed record's completion; a
// file it cannot read at all gives no record and fails at the task runner,
// so only the worker completes. Nothing reaches the loader in either case.
TEST_F(FirmwareTask, RefusedAndUnreadableFilesFailInBothModes) {
  ScratchDir dir("fwtask");
  const Bytes part1 = fwtest::Image(40, 9);
  Bytes part2 = fwtest::Image(48, 5);
  part2[9000] ^= 0xFF;  // its sum no longer checks out
  const std::string refused = fwtest::Write(dir, "refused.bin", fwtest::UpdateFile(part1, part2));
  const std::string missing = dir / "missing.bin";
  scalesim::FirmwareScale scale(Loader(ScaleAddress(4), 2));
  TovemHandle h = Device(ScaleAddress(4), "6");
  for (int32_t multithread : {0, 1}) {
    SCOPED_TRACE(multithread);
    const uint64_t caller = platform::CurrentThreadId();
    EXPECT_EQ(Run(h, refused, multithread, multithread ? 2 : 1), kFalse);
    // One status-0 record: its progress, then its completion.
    auto heard = HeardProgress();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, 0);
    EXPECT_EQ(HeardCompletions(), RecordAndWorker(multithread, kFalse));
    ExpectThreads(multithread, caller);

    EXPECT_EQ(Run(h, missing, multithread, multithread ? 1 : 0), kFalse);
    EXPECT_TRUE(HeardProgress().empty());
    if (multithread) {
      EXPECT_EQ(HeardCompletions(), std::vector<TovemBool>{kFalse});
    }
    ExpectThreads(multithread, caller);
  }
  EXPECT_EQ(scale.transcript().Count(scalesim::Incoming("firmware")), 0u);
  EXPECT_EQ(scale.loader().state().starts, 0);
}

// A device that cannot be identified runs no download: no record, so no
// completion but the worker's.
TEST_F(FirmwareTask, NoScaleMeansNoDownloadAndNoRecord) {
  ScratchDir dir("fwtask");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(40));
  TovemHandle h = Device(ScaleAddress(5), "7");
  for (int32_t multithread : {0, 1}) {
    SCOPED_TRACE(multithread);
    EXPECT_EQ(Run(h, file, multithread, multithread ? 1 : 0), kFalse);
    EXPECT_TRUE(HeardProgress().empty());
    if (multithread) {
      EXPECT_EQ(HeardCompletions(), std::vector<TovemBool>{kFalse});
    }
  }
}

#endif  // !_WIN32

#ifdef TOVEM_NATIVE_SIM

// The Windows build over UDP against a native scale process with its
// firmware loader, which writes the image it received at the reset.
TEST_F(FirmwareTask, UnderWineBothModesReachTheScale) {
  ScratchDir dir("fwtask");
  constexpr int kPages = 40;
  const Bytes image = fwtest::Image(kPages, 9);
  const std::string file = fwtest::Write(dir, "image.bin", image);
  const auto progress = ProgressOf(fwtest::UdpRecords(kPages));
  struct Case {
    int kind;
    std::string address;
    std::string native_out;
    std::unique_ptr<scalesim::SimProcess> sim;
  } cases[] = {{2, ScaleAddress(10), {}, {}}, {1, ScaleAddress(11), {}, {}}};
  // Both scales at once: each process ends only after its lifetime.
  std::random_device rd;
  for (Case& c : cases) {
    c.native_out = "/tmp/tovem-fwtask-wine-" + std::to_string(rd()) + ".bin";
    c.sim = std::make_unique<scalesim::SimProcess>(
        TOVEM_NATIVE_SIM, std::vector<std::string>{"--kind", std::to_string(c.kind), "--address", c.address, "--5003",
                                                   "--firmware-out", c.native_out, "--lifetime-ms", "10000"});
    ASSERT_TRUE(c.sim->ready());
  }
  for (Case& c : cases) {
    const std::string out = "Z:" + c.native_out;
    TovemHandle h = Device(c.address, "8");
    for (int32_t multithread : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " multithread " << multithread);
      std::remove(out.c_str());
      const uint64_t caller = platform::CurrentThreadId();
      const TovemBool result = Run(h, file, multithread, multithread ? 2 : 1);
      if (!multithread) {
        EXPECT_EQ(result, kTrue);
      }
      EXPECT_EQ(HeardProgress(), progress);
      EXPECT_EQ(HeardCompletions(), RecordAndWorker(multithread, kTrue));
      ExpectThreads(multithread, caller);
      // The loader writes the image before it acknowledges the reset.
      const std::string text = ReadBytes(out);
      const Bytes got(text.begin(), text.end());
      ASSERT_EQ(got.size(), image.size());
      EXPECT_TRUE(std::equal(image.begin() + 8192, image.end(), got.begin() + 8192));
    }
    std::remove(out.c_str());
  }
}

#endif  // TOVEM_NATIVE_SIM

}  // namespace
}  // namespace tovem::testing
