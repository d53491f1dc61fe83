// SendStream of 5 MB in 512-byte blocks to the simulated scale over UDP,
// against a bare client that sends the same frames to the same simulator
// and waits for each acknowledgement, and the cost of the two "Debug.log"
// appends the link makes for every block.
//
// The library's endpoints bind 127.0.0.68, the scale 127.0.0.69; the host
// folder (and "Debug.log") is a private temporary one. After the runs a
// summary gives both rates, their ratio, the task thread's CPU time per
// block, and the share of it the log appends take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "cpu_time.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/tuning.h"
#include "platform/udp.h"
#include "scale_comm/device_item.h"
#include "scale_comm/viri_frame.h"
#include "scale_comm/viri_link.h"
#include "sim_viri.h"

namespace {

using namespace tovem;

constexpr uint16_t kPluDown = 0x982E;  // blocks of 512
constexpr size_t kBlock = 512;
constexpr size_t kStreamSize = 5u * 1024u * 1024u;
constexpr size_t kBlocks = (kStreamSize + kBlock - 1) / kBlock;
constexpr const char* kLocal = "127.0.0.68";
constexpr const char* kScale = "127.0.0.69";

struct Figures {
  double seconds = 0;  // wall time of all iterations
  double cpu_ns = 0;   // the sending thread's CPU time of all iterations
  double blocks = 0;
};
Figures g_library, g_bare, g_log, g_pack;

std::vector<uint8_t> Stream() {
  std::vector<uint8_t> s(kStreamSize);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i * 7 + i / 509);
  return s;
}

// One scale for the whole run.
std::unique_ptr<scalesim::ViriScale> g_scale;

scalesim::ViriScale& Scale() {
  if (!g_scale) {
    scalesim::ViriScaleSetup s;
    s.address = kScale;
    g_scale = std::make_unique<scalesim::ViriScale>(s);
  }
  return *g_scale;
}

// Forgets what the scale stored and recorded, so every run starts alike.
void ResetScale() {
  Scale().viri().Reset();
  Scale().transcript().Clear();
}

// The device opened to the scale, and the bare client's frames packed
// beforehand, for the whole run.
struct Rig {
  Rig() : stream(Stream()) {
    Scale();
    device.sethost(kScale);
    device.setmode(cmUDP);
    device.settimeout(1000);
    device.setRetryCnt(3);
    device.Open();
    THecrprotocol packer;
    packer.machineid = "12345";
    packer.command = kPluDown;
    const uint8_t para[1] = {0};
    frames.resize(kBlocks);
    for (size_t k = 0; k < kBlocks; ++k) {
      size_t n = std::min(kBlock, stream.size() - k * kBlock);
      packer.Address = static_cast<uint16_t>(k);
      packer.ALength = static_cast<int32_t>(n);
      packer.Pack(std::span<const uint8_t>(stream.data() + k * kBlock, n), para, frames[k]);
    }
    socket.SetRemote(kScale, scalesim::viri::kPort);
    socket.Open();
  }
  ~Rig() { device.Close(); }
  std::vector<uint8_t> stream;
  TDeviceItem device;
  std::vector<std::vector<uint8_t>> frames;
  platform::UdpSocket socket;
};

std::unique_ptr<Rig> g_rig;

Rig& TheRig() {
  if (!g_rig) g_rig = std::make_unique<Rig>();
  return *g_rig;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpu_ns = 0;
};

Run LibraryRun(Rig& rig) {
  ResetScale();
  Run r;
  auto cpu0 = platform::ThreadCpuTime();
  auto t0 = std::chrono::steady_clock::now();
  r.ok = rig.device.SendStream(kPluDown, rig.stream);
  auto t1 = std::chrono::steady_clock::now();
  auto cpu1 = platform::ThreadCpuTime();
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.cpu_ns = static_cast<double>((cpu1 - cpu0).count());
  return r;
}

// The same frames, each sent once and answered.
Run BareRun(Rig& rig) {
  ResetScale();
  Run r;
  auto cpu0 = platform::ThreadCpuTime();
  auto t0 = std::chrono::steady_clock::now();
  r.ok = true;
  for (const auto& frame : rig.frames) {
    rig.socket.Send(frame.data(), frame.size());
    platform::Chunk reply;
    if (platform::ReceiveUntil(rig.socket, reply, platform::DeadlineIn(std::chrono::seconds(1)), nullptr) !=
        platform::WaitResult::kReady) {
      r.ok = false;
      break;
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  auto cpu1 = platform::ThreadCpuTime();
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.cpu_ns = static_cast<double>((cpu1 - cpu0).count());
  return r;
}

void Add(Figures& f, const Run& r) {
  f.seconds += r.seconds;
  f.cpu_ns += r.cpu_ns;
  f.blocks += kBlocks;
}

// Library and bare client in turns, so that both meet the same load of a
// shared machine; the summary's ratio is the median of the pairs' ratios.
std::vector<double> g_pair_ratios;

void BM_SendStreamAgainstBareClient(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.device.active()) {
    state.SkipWithError("the simulated scale was not identified");
    return;
  }
  for (auto _ : state) {
    Run lib = LibraryRun(rig);
    Run bare = BareRun(rig);
    if (!lib.ok || !bare.ok) {
      state.SkipWithError(lib.ok ? "no acknowledgement for the bare client" : "SendStream failed");
      break;
    }
    Add(g_library, lib);
    Add(g_bare, bare);
    g_pair_ratios.push_back(bare.seconds / lib.seconds);
    state.SetIterationTime(lib.seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
  state.counters["lib_cpu_us_per_block"] = g_library.blocks > 0 ? g_library.cpu_ns / g_library.blocks / 1000 : 0;
  state.counters["bare_cpu_us_per_block"] = g_bare.blocks > 0 ? g_bare.cpu_ns / g_bare.blocks / 1000 : 0;
}

// The two lines the link appends for every block of a download: the request
// frame of 512 data bytes and the 13-byte acknowledgement.
void BM_DebugLogPerBlock(benchmark::State& state) {
  std::vector<uint8_t> request(kViriHeaderSize + kBlock + 2, 0xA5);
  std::vector<uint8_t> ack(kViriHeaderSize, 0x5A);
  const std::string package = HexLogText("Package:", request);
  const std::string unpackage = HexLogText("UnPackage:", ack);
  for (auto _ : state) {
    auto cpu0 = platform::ThreadCpuTime();
    auto t0 = std::chrono::steady_clock::now();
    platform::AppendDebugLog(package);
    platform::AppendDebugLog(unpackage);
    auto t1 = std::chrono::steady_clock::now();
    auto cpu1 = platform::ThreadCpuTime();
    g_log.seconds += std::chrono::duration<double>(t1 - t0).count();
    g_log.cpu_ns += static_cast<double>((cpu1 - cpu0).count());
    g_log.blocks += 1;
  }
  state.counters["cpu_us_per_block"] = g_log.blocks > 0 ? g_log.cpu_ns / g_log.blocks / 1000 : 0;
}

// What the link computes for every block besides the log: the request frame
// with its CRC and its hex line, and the acknowledgement parsed with its own.
void BM_FramesPerBlock(benchmark::State& state) {
  std::vector<uint8_t> data(kBlock);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  const uint8_t para[1] = {0};
  THecrprotocol ack_frame;
  ack_frame.machineid = "12345";
  ack_frame.command = kViriAck;
  ack_frame.ALength = 0;
  std::vector<uint8_t> ack;
  ack_frame.Pack({}, para, ack);
  THecrprotocol frame;
  frame.machineid = "12345";
  frame.command = kPluDown;
  frame.Chksum = true;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    auto cpu0 = platform::ThreadCpuTime();
    frame.ALength = static_cast<int32_t>(kBlock);
    frame.Pack(data, para, bytes);
    frame.ALength = static_cast<int32_t>(ack.size());
    benchmark::DoNotOptimize(frame.Unpack(ack));
    auto cpu1 = platform::ThreadCpuTime();
    g_pack.cpu_ns += static_cast<double>((cpu1 - cpu0).count());
    g_pack.blocks += 1;
  }
}

// Time and rate shown are the library's; the bare client's are in the summary.
BENCHMARK(BM_SendStreamAgainstBareClient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_DebugLogPerBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FramesPerBlock)->Unit(benchmark::kMicrosecond);

void PrintSummary() {
  if (g_library.blocks == 0 || g_bare.blocks == 0 || g_log.blocks == 0 || g_pack.blocks == 0) return;
  const double mb = 1024.0 * 1024.0;
  double lib_rate = g_library.blocks * kBlock / g_library.seconds / mb;
  double bare_rate = g_bare.blocks * kBlock / g_bare.seconds / mb;
  double lib_cpu = g_library.cpu_ns / g_library.blocks / 1000;
  double lib_wall = g_library.seconds / g_library.blocks * 1e6;
  double bare_wall = g_bare.seconds / g_bare.blocks * 1e6;
  double log_cpu = g_log.cpu_ns / g_log.blocks / 1000;
  double log_wall = g_log.seconds / g_log.blocks * 1e6;
  std::printf("\nSendStream, 5 MB in 512-byte blocks over UDP to the simulated scale\n");
  std::printf("  library      %8.2f MB/s  %7.1f us per block (wall)\n", lib_rate, lib_wall);
  std::printf("  bare client  %8.2f MB/s  %7.1f us per block (wall)\n", bare_rate, bare_wall);
  std::vector<double> ratios = g_pair_ratios;
  std::sort(ratios.begin(), ratios.end());
  std::printf("  ratio        %8.3f  (median of %zu pairs run in turns; %.3f to %.3f; of the totals %.3f)\n",
              ratios[ratios.size() / 2], ratios.size(), ratios.front(), ratios.back(), lib_rate / bare_rate);
  std::printf("  task thread CPU per block        %7.1f us\n", lib_cpu);
  std::printf("  \"Debug.log\" appends per block    %7.1f us CPU, %7.1f us wall (%.0f%% of the task thread's CPU,\n"
              "                                   %.0f%% of the library's wall time per block)\n",
              log_cpu, log_wall, 100 * log_cpu / lib_cpu, 100 * log_wall / lib_wall);
  std::printf("  frames packed and parsed per block %7.1f us CPU (CRC and hex lines included)\n",
              g_pack.cpu_ns / g_pack.blocks / 1000);
  std::printf("  ratio without the appends, estimated: %.3f; the appends alone against the bare\n"
              "  client's block: %.3f\n",
              bare_wall / (lib_wall - log_wall), bare_wall / (bare_wall + log_wall));
}

}  // namespace

int main(int argc, char** argv) {
  auto dir = std::filesystem::temp_directory_path() / "tovem-bench-send-stream";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  platform::SetHostDirForTests(dir.string());
  platform::tuning().set_local_address(kLocal);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_rig.reset();
  g_scale.reset();
  PrintSummary();
  std::filesystem::remove_all(dir);
  return 0;
}
