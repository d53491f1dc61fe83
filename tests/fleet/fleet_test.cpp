// The whole fleet at once through the loaded library: every scale's PLU
// table downloaded and uploaded back through the fault rules; a cancel
// storm at seeded random moments on half of the devices; and the library
// unloaded while every scale works, then loaded again. Under wine the same
// round trip runs on a fleet of four through the DLL.
//
// The tests run in the order written: the round trip first, because the
// fault rules that hit a block once are used up by the first transfer that
// meets them. The seed of the fleet's faults and of the storm is printed
// with every failure; TOVEM_FLEET_SEED runs the same again.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "child_process.h"
#include "fleet.h"

namespace tovem::testing::fleet {
namespace {

class Fleet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sims::Get().ready()) << "a simulated scale did not start";
    Recorder::Get().Clear();
    ASSERT_TRUE(host_.Load());
  }
  void TearDown() override { host_.Unload(); }

  static std::string Seed() { return "fleet seed " + std::to_string(Sims::Get().seed()); }
  static const std::vector<ScaleSpec>& Scales() { return Sims::Get().specs(); }
  std::vector<TovemHandle> Handles(const std::vector<ScaleSpec>& scales) const {
    std::vector<TovemHandle> out;
    for (const ScaleSpec& s : scales) out.push_back(host_.Handle(s));
    return out;
  }
  std::string PluFile() {
    const std::string path = files_.Path("plu.txt");
    EXPECT_TRUE(WriteWholeFile(path, FleetPluText()));
    return path;
  }

  FleetHost host_;
  HostFiles files_;
};

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

TEST_F(Fleet, EveryScaleTakesItsTableAndGivesItBackByteForByteThroughTheFaults) {
  SCOPED_TRACE(Seed());
  host_.AddDevices(Scales());
  const std::vector<TovemHandle> all = Handles(Scales());
  const std::string plu = PluFile();

  for (const ScaleSpec& s : Scales()) EXPECT_EQ(host_.download(host_.Handle(s), plu.c_str()), 0);
  ASSERT_TRUE(WaitForCompletions(all, 1)) << "a download never completed";
  // Nothing after the one completion.
  std::this_thread::sleep_for(300ms);
  for (const ScaleSpec& s : Scales()) {
    SCOPED_TRACE("download, scale " + std::to_string(s.n));
    const DeviceReport r = ReportOf(host_.Handle(s));
    if (s.role == Role::kSilent) {
      // Identification fails before any link is opened, and the
      // identification's own exchange reports to no one.
      EXPECT_EQ(r.completions, std::vector<int32_t>{0});
      EXPECT_TRUE(r.progress.empty());
      EXPECT_TRUE(r.errors.empty());
      continue;
    }
    EXPECT_EQ(r.completions, std::vector<int32_t>{-1});
    EXPECT_EQ(r.progress, DownloadProgress(kPlusPerScale));
    EXPECT_EQ(r.errors, s.DownloadErrors());
  }

  Recorder::Get().Clear();
  std::map<int, std::string> out;
  for (const ScaleSpec& s : Scales()) {
    out[s.n] = files_.Path("up-" + std::to_string(s.n) + ".txt");
    EXPECT_EQ(host_.upload(host_.Handle(s), out[s.n].c_str()), 0);
  }
  ASSERT_TRUE(WaitForCompletions(all, 1)) << "an upload never completed";
  std::this_thread::sleep_for(300ms);
  for (const ScaleSpec& s : Scales()) {
    SCOPED_TRACE("upload, scale " + std::to_string(s.n));
    const DeviceReport r = ReportOf(host_.Handle(s));
    switch (s.role) {
      case Role::kSilent:
        EXPECT_EQ(r.completions, std::vector<int32_t>{0});
        EXPECT_TRUE(r.progress.empty());
        EXPECT_TRUE(r.errors.empty());
        EXPECT_FALSE(Exists(out[s.n]));
        break;
      case Role::kExhausts:
        // The blocks before the silent one, and no final report: the
        // upload failed, it was not cancelled.
        EXPECT_EQ(r.completions, std::vector<int32_t>{0});
        EXPECT_EQ(r.progress, FirstOf(UploadProgress(kPlusPerScale), static_cast<size_t>(s.up_never)));
        EXPECT_EQ(r.errors, s.UploadErrors());
        EXPECT_FALSE(Exists(out[s.n]));
        break;
      default:
        EXPECT_EQ(r.completions, std::vector<int32_t>{-1});
        EXPECT_EQ(r.progress, UploadProgress(kPlusPerScale));
        EXPECT_EQ(r.errors, s.UploadErrors());
        EXPECT_EQ(ReadAll(out[s.n]), FleetPluExport());
        break;
    }
  }
}

#ifndef _WIN32

// ---------------------------------------------------------------- cancel storm

// Where the cancel lands.
enum class Moment {
  kIdentification,  // while the scale holds its identification answer back
  kInProgress,      // from the host's progress callback of a chosen block
  kFromHost,        // from the host's thread once a chosen block is reported
  kClose,           // from the host's thread once the last report is in
};

const char* Name(Moment m) {
  switch (m) {
    case Moment::kIdentification: return "identification";
    case Moment::kInProgress: return "in the progress callback";
    case Moment::kFromHost: return "from the host's thread mid-stream";
    case Moment::kClose: return "during the close";
  }
  return "?";
}

// The cancels the progress callback makes: (device, block).
std::mutex g_plan_mutex;
std::map<TovemHandle, int32_t> g_cancel_at;
std::atomic<TOVEM_FN(_Cancel)> g_cancel{nullptr};

void TOVEM_CALL CancellingProgress(TovemHandle h, int32_t position, int32_t max) {
  RecordProgress(h, position, max);
  bool now = false;
  {
    std::lock_guard<std::mutex> lock(g_plan_mutex);
    auto it = g_cancel_at.find(h);
    if (it != g_cancel_at.end() && it->second == position && !(position == 100 && max == 100)) {
      now = true;
      g_cancel_at.erase(it);
    }
  }
  if (now) g_cancel.load()(h);
}

struct StormTask {
  const ScaleSpec* scale = nullptr;
  TovemHandle h = 0;
  bool upload = false;
  Moment moment = Moment::kFromHost;
  int block = 1;  // the chosen block, from 1
  std::string out;
  int identify_before = 0;
  bool cancelled = false;
};

std::string Describe(const StormTask& t) {
  return std::string(t.upload ? "upload" : "download") + " of scale " + std::to_string(t.scale->n) +
         ", cancel " + Name(t.moment) + " at block " + std::to_string(t.block);
}

struct Counts {
  int threads;
  platform::OpenHandles open;
};

Counts CountNow() { return {platform::ThreadCount(), platform::CountOpenHandles()}; }

void ExpectNoMoreThan(const Counts& now, const Counts& before, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_LE(now.threads, before.threads);
  EXPECT_LE(now.open.sockets, before.open.sockets);
  EXPECT_LE(now.open.others, before.open.others);
}

TEST_F(Fleet, CancelledTasksEndFalseWithNoFileAndTheNextOneSucceeds) {
  SCOPED_TRACE(Seed());
  g_cancel = host_.cancel;
  std::vector<ScaleSpec> storm;
  for (const ScaleSpec& s : Scales())
    if (!s.transcript.empty()) storm.push_back(s);
  ASSERT_EQ(storm.size(), static_cast<size_t>(kWorkingScales / 2));
  host_.AddDevices(storm, CancellingProgress);
  const std::vector<TovemHandle> handles = Handles(storm);
  const std::string plu = PluFile();
  const std::vector<std::pair<int32_t, int32_t>> down_full = DownloadProgress(kPlusPerScale);
  const std::vector<std::pair<int32_t, int32_t>> up_full = UploadProgress(kPlusPerScale);

  // "Debug.log" stays open once the first line is in: the baseline comes
  // after one task.
  host_.download(handles[0], plu.c_str());
  ASSERT_TRUE(WaitForCompletions({handles[0]}, 1));
  ASSERT_EQ(ReportOf(handles[0]).completions, std::vector<int32_t>{-1});
  const Counts before_first = CountNow();
  // Every scale holds the whole table before the storm: an upload cut
  // short is then told from a whole one.
  Recorder::Get().Clear();
  for (TovemHandle h : handles) host_.download(h, plu.c_str());
  ASSERT_TRUE(WaitForCompletions(handles, 1));
  for (TovemHandle h : handles) ASSERT_EQ(ReportOf(h).completions, std::vector<int32_t>{-1});
  const Counts every_worker = CountNow();

  std::mt19937 rng(Sims::Get().seed() ^ 0x5eed);
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Recorder::Get().Clear();
    std::vector<StormTask> tasks;
    for (const ScaleSpec& s : storm) {
      StormTask t;
      t.scale = &s;
      t.h = host_.Handle(s);
      t.upload = rng() % 2 == 1;
      t.moment = static_cast<Moment>(rng() % 4);
      t.block = 1 + static_cast<int>(rng() % (kPlusPerScale - 1));
      t.out = files_.Path("storm-" + std::to_string(round) + "-" + std::to_string(s.n) + ".txt");
      if (t.moment == Moment::kIdentification) t.identify_before = Sims::Get().IdentifyRequests(s);
      if (t.moment == Moment::kInProgress) {
        std::lock_guard<std::mutex> lock(g_plan_mutex);
        g_cancel_at[t.h] = t.block;
      }
      tasks.push_back(t);
    }
    for (const StormTask& t : tasks) (t.upload ? host_.upload(t.h, t.out.c_str()) : host_.download(t.h, plu.c_str()));

    // The host's thread watches each device and cancels at its moment.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (;;) {
      std::map<TovemHandle, std::vector<HostEvent>> seen;
      for (const HostEvent& e : Recorder::Get().Events()) seen[e.sender].push_back(e);
      bool all_done = true;
      for (StormTask& t : tasks) {
        const std::vector<HostEvent>& ev = seen[t.h];
        const bool done = std::any_of(ev.begin(), ev.end(), [](const HostEvent& e) { return e.kind == 'c'; });
        if (!done) all_done = false;
        if (done || t.cancelled || t.moment == Moment::kInProgress) continue;
        size_t reports = 0;
        bool last = false;
        for (const HostEvent& e : ev) {
          if (e.kind != 'p') continue;
          ++reports;
          if (t.upload ? (e.a == 100 && e.b == 100) : e.a == e.b) last = true;
        }
        bool now = false;
        switch (t.moment) {
          case Moment::kIdentification: now = Sims::Get().IdentifyRequests(*t.scale) > t.identify_before; break;
          case Moment::kFromHost: now = reports >= static_cast<size_t>(t.block); break;
          case Moment::kClose: now = last; break;
          case Moment::kInProgress: break;
        }
        if (now) {
          host_.cancel(t.h);
          t.cancelled = true;
        }
      }
      if (all_done) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a cancelled task never completed";
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(300ms);
    {
      std::lock_guard<std::mutex> lock(g_plan_mutex);
      g_cancel_at.clear();
    }

    for (const StormTask& t : tasks) {
      SCOPED_TRACE(Describe(t));
      const DeviceReport r = ReportOf(t.h);
      ASSERT_EQ(r.completions.size(), 1u);
      EXPECT_TRUE(r.errors.empty());
      const std::vector<std::pair<int32_t, int32_t>>& full = t.upload ? up_full : down_full;
      const bool ok = r.completions[0] == -1;
      if (ok) {
        // Only a cancel that came after the last block may leave the task
        // whole: then nothing was cut short.
        EXPECT_TRUE(t.moment == Moment::kFromHost || t.moment == Moment::kClose);
        EXPECT_EQ(r.progress, full);
        if (t.upload) {
          EXPECT_EQ(ReadAll(t.out), FleetPluExport());
        }
        continue;
      }
      EXPECT_NE(t.moment, Moment::kClose) << "the task was whole when the cancel came";
      if (t.upload) {
        EXPECT_FALSE(Exists(t.out)) << "a cancelled upload wrote its host file";
      }
      // What was reported is the start of the whole task's reports; an
      // upload cancelled once its blocks had begun ends with its final
      // report.
      std::vector<std::pair<int32_t, int32_t>> blocks = r.progress;
      if (t.upload && !blocks.empty()) {
        EXPECT_EQ(blocks.back(), std::make_pair(100, 100));
        blocks.pop_back();
      }
      EXPECT_LT(blocks.size(), full.size());
      EXPECT_EQ(blocks, FirstOf(full, blocks.size()));
      if (t.moment == Moment::kInProgress) {
        EXPECT_EQ(blocks.size(), static_cast<size_t>(t.block));
      }
      if (t.moment == Moment::kIdentification) {
        EXPECT_TRUE(r.progress.empty());
      }
    }

    // The next task on every device runs whole.
    Recorder::Get().Clear();
    for (TovemHandle h : handles) host_.download(h, plu.c_str());
    ASSERT_TRUE(WaitForCompletions(handles, 1));
    for (const ScaleSpec& s : storm) {
      SCOPED_TRACE("the download after the storm, scale " + std::to_string(s.n));
      const DeviceReport r = ReportOf(host_.Handle(s));
      EXPECT_EQ(r.completions, std::vector<int32_t>{-1});
      EXPECT_EQ(r.progress, down_full);
      EXPECT_TRUE(r.errors.empty());
    }
  }

  // Every table is whole on its scale.
  Recorder::Get().Clear();
  std::map<TovemHandle, std::string> out;
  for (TovemHandle h : handles) {
    out[h] = files_.Path("after-storm-" + std::to_string(h) + ".txt");
    host_.upload(h, out[h].c_str());
  }
  ASSERT_TRUE(WaitForCompletions(handles, 1));
  for (TovemHandle h : handles) {
    EXPECT_EQ(ReportOf(h).completions, std::vector<int32_t>{-1});
    EXPECT_EQ(ReadAll(out[h]), FleetPluExport());
  }
  // Nothing grew with the storm, and the unload gives back what the
  // library took after its first task.
  ExpectNoMoreThan(CountNow(), every_worker, "after the storm");
  host_.Unload();
  ExpectNoMoreThan(CountNow(), before_first, "after the unload");
  g_cancel = nullptr;
}

// ---------------------------------------------------------------- unload

// A host whose progress callback takes its time, and holds each device at
// its first block until every device has come that far: when the library
// goes, every task is in the middle of its blocks.
std::atomic<int> g_at_first_block{0};
std::atomic<int> g_devices_to_hold{0};

void TOVEM_CALL SlowProgress(TovemHandle h, int32_t position, int32_t max) {
  RecordProgress(h, position, max);
  if (position == 1) {
    ++g_at_first_block;
    WaitFor([] { return g_at_first_block.load() >= g_devices_to_hold.load(); }, 30s);
  }
  std::this_thread::sleep_for(100ms);
}

// The README's bound for an unload with every worker busy: each cancelled
// task's close still syncs the scale's clock, four sends of 1000 ms at
// most, then waits 50 ms; a worker between tasks ends within its 500 ms
// pass. A host callback running at that moment adds its own time (the
// 100 ms of SlowProgress), a loaded machine some more.
constexpr auto kUnloadBound = 4050ms + 100ms;
constexpr auto kLoadedMachine = 2s;

TEST_F(Fleet, UnloadingWhileEveryScaleWorksEndsEveryTaskWithinTheBoundAndAReloadWorks) {
  SCOPED_TRACE(Seed());
  host_.AddDevices(Scales(), SlowProgress);
  const std::string plu = PluFile();
  g_at_first_block = 0;
  g_devices_to_hold = kWorkingScales;
  for (const ScaleSpec& s : Scales()) host_.download(host_.Handle(s), plu.c_str());
  // The silent scale's task is identifying (or has just failed to).
  ASSERT_TRUE(WaitFor([] { return g_at_first_block.load() >= kWorkingScales; }, 60s));
  for (const ScaleSpec& s : Scales()) {
    if (s.role != Role::kSilent) {
      ASSERT_TRUE(ReportOf(host_.Handle(s)).completions.empty()) << "scale " << s.n << " ended before the unload";
    }
  }

  const auto start = std::chrono::steady_clock::now();
  host_.Unload();
  const auto took = std::chrono::steady_clock::now() - start;
  std::cout << "the unload took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms"
            << std::endl;
  EXPECT_LE(took, kUnloadBound + kLoadedMachine)
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // Each task ended cancelled, and said so once, before the library went.
  for (const ScaleSpec& s : Scales()) {
    SCOPED_TRACE("scale " + std::to_string(s.n));
    EXPECT_EQ(ReportOf(host_.Handle(s)).completions, std::vector<int32_t>{0});
  }

  Recorder::Get().Clear();
  ASSERT_TRUE(host_.Load());
  const ScaleSpec& first = Scales().front();
  host_.AddDevices({first});
  host_.download(host_.Handle(first), plu.c_str());
  ASSERT_TRUE(WaitForCompletions({host_.Handle(first)}, 1));
  const DeviceReport r = ReportOf(host_.Handle(first));
  EXPECT_EQ(r.completions, std::vector<int32_t>{-1});
  EXPECT_EQ(r.progress, DownloadProgress(kPlusPerScale));
}

#endif  // _WIN32

}  // namespace
}  // namespace tovem::testing::fleet
