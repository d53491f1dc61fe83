// The PLU download of 10,000 PLUs, with the specified waits and time-outs:
//   (a) the data side: LoadFromText plus BuildRecords of the host file, and
//       decoding the records plus writing them back (LoadRecords plus
//       SaveToText);
//   (b) the block phase of the download task to the simulated scale over
//       UDP, from progress (1, N) to (N, N), against a bare client that
//       sends the same frames to the same scale, each once, waiting for its
//       acknowledgement (from the first acknowledgement to the last);
//   (c) the whole task: open (identification, the 200 ms pause, connect),
//       load and build, the clear, the blocks, close.
// Library, bare client and the device's SendStream alone (the engine the
// task hands the records to) run in turns so that all meet the same load of
// a shared machine; the ratios are the medians of the turns'.
//
// Peak memory: each phase runs once more in a process of its own (this
// program started again with --phase), which reports its peak resident set;
// an idle process gives the base every figure includes. The task and bare
// client phases hold the simulated scale too.
//
// The library's endpoints bind 127.0.0.100, the scale 127.0.0.101; the host
// folder (and "Debug.log") is a private temporary one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "data/plu.h"
#include "host_api/task_list.h"
#include "memory_usage.h"
#include "platform/paths.h"
#include "platform/tuning.h"
#include "platform/udp.h"
#include "plu_bench_data.h"
#include "scale_comm/device_item.h"
#include "scale_comm/identification.h"
#include "scale_comm/viri_frame.h"
#include "sim_tables.h"

namespace {

using namespace tovem;
using Clock = std::chrono::steady_clock;

constexpr int kPlus = 10000;
using bench::kPluDown;
constexpr size_t kRecord = bench::kPluRecord;
constexpr const char* kLocal = "127.0.0.100";
constexpr const char* kScale = "127.0.0.101";

std::filesystem::path g_dir;

std::string HostFile() { return (g_dir / "plu_10000.txt").string(); }
// The records of the host file as the scale receives them.
std::string ImageFile() { return (g_dir / "plu_10000.img").string(); }

std::string HostText() { return bench::PluHostText(kPlus); }

const TRegionalFormat& Format() { return TRegionalFormat::SystemDefault(); }

// What the simulated scale reports: amounts 2, quantities 3, rates 2.
TDeviceInformation ScaleInfo() { return TDeviceInformation(); }

// Writes the host file and its records, before any phase runs.
bool WriteInputs() {
  if (!WriteWholeFile(HostFile(), HostText())) return false;
  TPLUItems plu;
  plu.LoadFromText(HostFile(), Format());
  plu.BuildRecords(ScaleInfo());
  return plu.Stream.size() == static_cast<size_t>(kPlus) * kRecord &&
         WriteWholeFile(ImageFile(), std::string(plu.Stream.begin(), plu.Stream.end()));
}

std::vector<uint8_t> Image() {
  std::string bytes;
  ReadWholeFile(ImageFile(), bytes);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------- (a)

bool LoadAndBuild(TPLUItems& plu, const TDeviceInformation& info) {
  plu.LoadFromText(HostFile(), Format());
  plu.BuildRecords(info);
  return plu.Stream.size() == static_cast<size_t>(kPlus) * kRecord;
}

bool DecodeAndWrite(TPLUItems& plu, const std::vector<uint8_t>& image, const std::string& out) {
  plu.LoadRecords(image);
  return plu.SaveToText(out, Format()) && plu.Count() == kPlus;
}

double g_load_s = 0, g_save_s = 0;
int g_load_n = 0, g_save_n = 0;

void BM_LoadFromTextAndBuildRecords(benchmark::State& state) {
  const TDeviceInformation info = ScaleInfo();
  TPLUItems plu;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!LoadAndBuild(plu, info)) state.SkipWithError("records left out");
    g_load_s += std::chrono::duration<double>(Clock::now() - t0).count();
    ++g_load_n;
  }
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_LoadFromTextAndBuildRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadRecordsAndSaveToText(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  const std::string out = (g_dir / "plu_out.txt").string();
  TPLUItems plu;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!DecodeAndWrite(plu, image, out)) state.SkipWithError("records dropped or file not written");
    g_save_s += std::chrono::duration<double>(Clock::now() - t0).count();
    ++g_save_n;
  }
  state.SetItemsProcessed(state.iterations() * kPlus);
}
BENCHMARK(BM_LoadRecordsAndSaveToText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---------------------------------------------------------------- (b), (c)

std::unique_ptr<scalesim::TableScale> MakeScale() {
  scalesim::ViriScaleSetup s;
  s.address = kScale;
  return std::make_unique<scalesim::TableScale>(s);
}

void ForgetRequests(scalesim::TableScale& scale) {
  scale.viri().Reset();
  scale.transcript().Clear();
}

struct TaskRun {
  bool ok = false;
  double block_phase_s = 0;  // progress (1, N) to (N, N)
  double task_s = 0;         // the whole ExecuteTask
};

// The device as _Config leaves it: time-out 1000 ms, three retries.
void Configure(TDeviceItem& device) {
  device.sethost(kScale);
  device.setmode(cmUDP);
  device.settimeout(1000);
  device.setRetryCnt(3);
}

TaskRun RunTask(TTaskList& runner, TDeviceItem& device) {
  TaskRun r;
  Clock::time_point first{}, last{};
  int32_t blocks = 0;
  device.Onprogress.Set([&](TDeviceItem&, int32_t position, int32_t max) {
    if (position == 1) first = Clock::now();
    if (position == max) last = Clock::now();
    blocks = max;
  });
  auto t0 = Clock::now();
  r.ok = runner.ExecuteTask(device, tcDownloadPLUData, HostFile()) && blocks == kPlus;
  r.task_s = std::chrono::duration<double>(Clock::now() - t0).count();
  r.block_phase_s = std::chrono::duration<double>(last - first).count();
  device.Onprogress.Set(nullptr);
  return r;
}

// From the first acknowledgement to the last, as the library's block phase.
bool BareRun(platform::UdpSocket& socket, const std::vector<std::vector<uint8_t>>& frames, double& seconds) {
  Clock::time_point first{};
  for (size_t k = 0; k < frames.size(); ++k) {
    socket.Send(frames[k].data(), frames[k].size());
    platform::Chunk reply;
    if (platform::ReceiveUntil(socket, reply, platform::DeadlineIn(std::chrono::seconds(1)), nullptr) !=
        platform::WaitResult::kReady)
      return false;
    if (k == 0) first = Clock::now();
  }
  seconds = std::chrono::duration<double>(Clock::now() - first).count();
  return true;
}

struct Totals {
  double lib_block_s = 0, lib_task_s = 0, bare_s = 0, engine_s = 0;
  int runs = 0;
  std::vector<double> ratios;         // bare / library block phase, per turn
  std::vector<double> engine_ratios;  // bare / the device's SendStream alone, per turn
  std::vector<double> tasks;
} g_task;

// The device's own engine on the same records, without the task around it:
// what the task adds per block is the difference.
bool EngineRun(TDeviceItem& device, const std::vector<uint8_t>& image, double& seconds) {
  Clock::time_point first{}, last{};
  device.Onprogress.Set([&](TDeviceItem&, int32_t position, int32_t max) {
    if (position == 1) first = Clock::now();
    if (position == max) last = Clock::now();
  });
  device.Open();
  const bool ok = device.active() && device.SendStream(kPluDown, image);
  device.Close();
  device.Onprogress.Set(nullptr);
  seconds = std::chrono::duration<double>(last - first).count();
  return ok;
}

void BM_DownloadTaskAgainstBareClient(benchmark::State& state) {
  auto scale = MakeScale();
  TDeviceItem device;
  Configure(device);
  TTaskList runner;
  const std::vector<uint8_t> image = Image();
  const auto frames = bench::PluFrames(image, std::to_string(scalesim::ViriScaleConfig().machine_id));
  platform::UdpSocket socket;
  socket.SetRemote(kScale, scalesim::viri::kPort);
  socket.Open();
  for (auto _ : state) {
    ForgetRequests(*scale);
    TaskRun lib = RunTask(runner, device);
    if (!lib.ok || scale->viri().Table(0x602E) != image) {
      state.SkipWithError("the download task failed");
      break;
    }
    ForgetRequests(*scale);
    double bare_s = 0;
    if (!BareRun(socket, frames, bare_s)) {
      state.SkipWithError("no acknowledgement for the bare client");
      break;
    }
    ForgetRequests(*scale);
    double engine_s = 0;
    if (!EngineRun(device, image, engine_s)) {
      state.SkipWithError("SendStream failed");
      break;
    }
    g_task.engine_s += engine_s;
    g_task.engine_ratios.push_back(bare_s / engine_s);
    g_task.lib_block_s += lib.block_phase_s;
    g_task.lib_task_s += lib.task_s;
    g_task.bare_s += bare_s;
    ++g_task.runs;
    g_task.ratios.push_back(bare_s / lib.block_phase_s);
    g_task.tasks.push_back(lib.task_s);
    state.SetIterationTime(lib.block_phase_s);
  }
  state.SetItemsProcessed(state.iterations() * kPlus);
  socket.Close();
}
// Time and rate shown are the library's block phase; the rest is in the
// summary.
BENCHMARK(BM_DownloadTaskAgainstBareClient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// ---------------------------------------------------------------- phases alone

// Runs one phase once and returns whether it went right.
bool RunPhase(const std::string& phase) {
  if (phase == "idle") return true;
  if (phase == "load") {
    TPLUItems plu;
    return LoadAndBuild(plu, ScaleInfo());
  }
  if (phase == "save") {
    // The image is what a receive would have left.
    std::vector<uint8_t> image = Image();
    TPLUItems plu;
    return DecodeAndWrite(plu, image, (g_dir / "plu_phase_out.txt").string());
  }
  if (phase == "task") {
    auto scale = MakeScale();
    TDeviceItem device;
    Configure(device);
    TTaskList runner;
    return RunTask(runner, device).ok;
  }
  if (phase == "bare") {
    auto scale = MakeScale();
    const auto frames = bench::PluFrames(Image(), std::to_string(scalesim::ViriScaleConfig().machine_id));
    if (frames.size() != static_cast<size_t>(kPlus)) return false;
    platform::UdpSocket socket;
    socket.SetRemote(kScale, scalesim::viri::kPort);
    socket.Open();
    double s = 0;
    return BareRun(socket, frames, s);
  }
  return false;
}

// Peak resident bytes of a process of its own that ran the phase, or 0.
size_t PhasePeak(const std::string& self, const std::string& phase) {
  const std::string report = (g_dir / ("peak_" + phase + ".txt")).string();
  platform::ProcessResult r =
      platform::RunProcess(self, {"--phase=" + phase, "--report=" + report}, std::chrono::seconds(120));
  if (!r.started || r.timed_out || r.exit_code != 0) return 0;
  std::string text;
  if (!ReadWholeFile(report, text)) return 0;
  return static_cast<size_t>(std::strtoull(text.c_str(), nullptr, 10));
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PrintSummary(const std::string& self) {
  if (g_load_n == 0 || g_save_n == 0 || g_task.runs == 0) return;
  const double load_ms = g_load_s / g_load_n * 1000;
  const double save_ms = g_save_s / g_save_n * 1000;
  const double block_ms = g_task.lib_block_s / g_task.runs * 1000;
  const double bare_ms = g_task.bare_s / g_task.runs * 1000;
  const double task_ms = g_task.lib_task_s / g_task.runs * 1000;
  std::printf("\nPLU download of %d PLUs (%d blocks of %zu bytes), specified waits\n", kPlus, kPlus, kRecord);
  std::printf("  (a) LoadFromText + BuildRecords      %8.1f ms  (%.2f%% of (b))\n", load_ms, 100 * load_ms / block_ms);
  std::printf("      LoadRecords + SaveToText         %8.1f ms  (%.2f%% of (b))\n", save_ms, 100 * save_ms / block_ms);
  std::printf("  (b) block phase, library             %8.1f ms  %7.1f us per block\n", block_ms,
              block_ms * 1000 / (kPlus - 1));
  std::printf("      same frames, bare client         %8.1f ms  %7.1f us per block\n", bare_ms,
              bare_ms * 1000 / (kPlus - 1));
  const std::vector<double>& r = g_task.ratios;
  std::printf("      library rate / bare client rate  %8.3f  (median of %zu turns; %.3f to %.3f)\n",
              Median(r), r.size(), *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
  const std::vector<double>& e = g_task.engine_ratios;
  std::printf("      the device's SendStream alone    %8.1f ms  %7.1f us per block, rate %.3f of the bare client's\n",
              g_task.engine_s / g_task.runs * 1000, g_task.engine_s / g_task.runs * 1e6 / (kPlus - 1), Median(e));
  std::printf("  (c) whole task                       %8.1f ms  (median %.1f ms)\n", task_ms,
              Median(g_task.tasks) * 1000);
  std::printf("  peak memory, each phase in a process of its own:\n");
  const size_t idle = PhasePeak(self, "idle");
  const double mb = 1024.0 * 1024.0;
  std::printf("      idle process                     %8.1f MB\n", idle / mb);
  for (const char* phase : {"load", "save", "task", "bare"}) {
    const size_t peak = PhasePeak(self, phase);
    static const char* label[] = {"(a) LoadFromText + BuildRecords", "(a) LoadRecords + SaveToText",
                                  "(c) the task (and the scale)", "(b) bare client (and the scale)"};
    const int i = !std::strcmp(phase, "load") ? 0 : !std::strcmp(phase, "save") ? 1 : !std::strcmp(phase, "task") ? 2 : 3;
    if (peak == 0) {
      std::printf("      %-32s   failed\n", label[i]);
    } else {
      std::printf("      %-32s %8.1f MB  (%.1f MB above idle)\n", label[i], peak / mb,
                  (static_cast<double>(peak) - static_cast<double>(idle)) / mb);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string phase, report;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--phase=", 8)) phase = argv[i] + 8;
    else if (!std::strncmp(argv[i], "--report=", 9)) report = argv[i] + 9;
    else rest.push_back(argv[i]);
  }
  const std::string self = platform::JoinPath(platform::HostExeDir(), "bench_plu_download");
  g_dir = std::filesystem::temp_directory_path() / "tovem-bench-plu-download";
  std::filesystem::create_directories(g_dir);
  platform::SetHostDirForTests(g_dir.string());
  platform::tuning().set_local_address(kLocal);

  if (!phase.empty()) {
    const bool ok = RunPhase(phase);
    const std::string peak = std::to_string(platform::PeakResidentBytes());
    if (!report.empty()) WriteWholeFile(report, peak);
    return ok ? 0 : 1;
  }

  if (!WriteInputs()) {
    std::fprintf(stderr, "bench_plu_download: cannot write %s\n", HostFile().c_str());
    return 1;
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_argc, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(self);
  std::filesystem::remove_all(g_dir);
  return 0;
}
