// A fleet downloading at once: N scales (1, 8, 32), each a scale-sim
// process of its own, take the same 1,000-PLU host file through the loaded
// library and its exports in multithread mode, with the specified waits and
// time-outs. Per N:
//   - wall time, from the first _DownloadPLUData to the last completion;
//   - the library's CPU per 512-byte block: this process's CPU over the
//     turn (the simulators are processes of their own), divided by the
//     blocks of all scales; the whole task counts (file, identification,
//     clear, blocks, close);
//   - the same for a minimal client in the same run: one thread and one
//     connected UDP socket per scale, nothing but sending the same frames
//     to the same simulators, each waiting for its reply;
//   - the same for the bare client of bench/plu_download (the library's own
//     UDP socket, without the link), and the CPU of the library's workers
//     in their block phases alone (from the first block's progress to the
//     last's, read in the worker);
//   - peak memory of a process of its own (this program started again with
//     --role) that runs one library turn, against one that only loads it;
//   - the requests each scale received per turn, counted by the simulator.
// Library and clients run in turns so that all meet the same load of a
// shared machine; figures are the medians of the turns'. The wall time of
// 32 scales against one is then split: the specified waits are per device
// and run side by side, so they do not grow with N; what the minimal client
// also loses is the machine's (the simulators share its cores); the rest is
// the library's own.
//
// Targets: the library's CPU per block at most 3 times the minimal client's
// at every N, and at most 1.5 times the bare client's; memory growing no
// faster than linearly in N.
//
// Last measured runs, 15 cores, a quiet machine (load average under 1):
// the library before "Debug.log" kept its lines and wrote them in batches
// (--library=), and after that and the cheaper CRC, host-line splitting,
// date patterns and drain, in turns of the same run:
//
//          wall lib   wall min   CPU/block lib   min    ratio   bare   lib/bare   peak above idle
//   before
//     1    0.898 s    0.151 s       97.9 us    49.1 us  1.75  52.1 us   1.88      1.8 MB
//     8    1.129 s    0.151 s       86.8 us    46.5 us  1.90  50.9 us   1.80     12.4 MB
//    32    1.337 s    0.134 s       64.6 us    14.2 us  4.83  17.3 us   3.99     54.1 MB
//   after
//     1    0.880 s    0.121 s       64.8 us    40.0 us  1.62  44.7 us   1.36      1.9 MB
//     8    1.175 s    0.146 s       65.7 us    45.6 us  1.44  47.5 us   1.40     13.3 MB
//    32    1.183 s    0.135 s       43.5 us    14.3 us  2.97  16.4 us   2.68     53.1 MB
//
// Over five runs after: ratio 1.46 to 1.72 at one scale, 1.38 to 1.45 at
// 8, 2.70 to 3.30 at 32; against the bare client 1.36 to 1.68, 1.21 to
// 1.43, 2.28 to 2.71. Every scale received its 1,000 blocks in every turn.
// The workers' block phase after: 50 to 58, 50 to 62, 28 to 38 us per
// block (72 to 81, 77, 49 to 54 before). On a machine as idle as this one
// a wake-up costs far more than under load, so figures taken at a load
// average of 24 are not comparable with these. Runs vary by 10 to 20 per
// cent from one to the next.
//
// --only=N runs that fleet alone (for profiling), --library=PATH another
// build of the library.
//
// Addresses: the library's endpoints and the clients bind 127.0.2.1, the
// scales 127.0.2.2 on; "Debug.log" is beside this program, emptied between
// turns.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bare_udp.h"
#include "child_process.h"
#include "cpu_time.h"
#include "data/plu.h"
#include "dynamic_library.h"
#include "memory_usage.h"
#include "data/datakind.h"
#include "platform/paths.h"
#include "platform/udp.h"
#include "plu_bench_data.h"
#include "sim_process.h"
#include "sim_viri.h"
#include "tovem_api.h"

namespace {

using namespace tovem;
using Clock = std::chrono::steady_clock;

constexpr int kPlus = 1000;
constexpr int kFleets[] = {1, 8, 32};
constexpr int kMaxScales = 32;
constexpr int kTurns = 5;
constexpr const char* kLocal = "127.0.2.1";
constexpr uint16_t kViriPort = 5002;

std::string ScaleAddress(int k) { return "127.0.2." + std::to_string(2 + k); }
// Machine ids 1.. so that each device's scale is its own.
std::string MachineId(int k) { return std::to_string(1 + k); }

std::filesystem::path g_dir;
std::string HostFile() { return (g_dir / "plu_1000.txt").string(); }
std::string CountsFile(int k) { return (g_dir / ("counts_" + std::to_string(k) + ".txt")).string(); }

// ---------------------------------------------------------------- the library

struct Fleet {
  std::mutex mutex;
  std::condition_variable changed;
  int completed = 0, succeeded = 0, errors = 0;
  std::vector<int32_t> blocks;  // progress maximum per device
  std::vector<std::chrono::nanoseconds> phase_start, phase_cpu;  // the worker's, per device
  std::vector<TovemHandle> handles;
} g_fleet;

int IndexOf(TovemHandle h) {
  for (size_t i = 0; i < g_fleet.handles.size(); ++i)
    if (g_fleet.handles[i] == h) return static_cast<int>(i);
  return -1;
}

// Progress comes in the device's worker thread: its CPU from the first
// block to the last is the block phase's alone.
void TOVEM_CALL OnProgress(TovemHandle h, int32_t position, int32_t max) {
  // A host's callback of its own: only the phase's ends are read, so that
  // the clock and the lock count for nothing in the library's figures.
  if (position != 1 && position != max) return;
  const auto cpu = platform::ThreadCpuTime();
  std::lock_guard<std::mutex> lock(g_fleet.mutex);
  int i = IndexOf(h);
  if (i < 0) return;
  const size_t k = static_cast<size_t>(i);
  g_fleet.blocks[k] = max;
  if (position == 1) g_fleet.phase_start[k] = cpu;
  if (position == max) g_fleet.phase_cpu[k] = cpu - g_fleet.phase_start[k];
}
void TOVEM_CALL OnError(TovemHandle h, int32_t id) {
  std::lock_guard<std::mutex> lock(g_fleet.mutex);
  if (g_fleet.errors++ < 5) std::fprintf(stderr, "bench_fleet: device %d reports error %d\n", IndexOf(h), id);
}
void TOVEM_CALL OnComplete(TovemHandle, TovemBool result) {
  std::lock_guard<std::mutex> lock(g_fleet.mutex);
  ++g_fleet.completed;
  if (result) ++g_fleet.succeeded;
  g_fleet.changed.notify_all();
}

// --library=PATH: another build of the library, to compare two builds under
// the same load.
std::string g_library;

class Library {
 public:
  bool Load() {
    if (g_library.empty()) g_library = platform::JoinPath(platform::HostExeDir(), TOVEM_LIB_FILE);
    if (!lib_.Open(g_library)) {
      std::fprintf(stderr, "bench_fleet: %s\n", lib_.LastError().c_str());
      return false;
    }
    add_ = reinterpret_cast<TOVEM_FN(_AddDevice)>(lib_.Symbol("_AddDevice"));
    config_ = reinterpret_cast<TOVEM_FN(_Config)>(lib_.Symbol("_Config"));
    auto multithread = reinterpret_cast<TOVEM_FN(_Multithread)>(lib_.Symbol("_Multithread"));
    download_ = reinterpret_cast<TOVEM_FN(_DownloadPLUData)>(lib_.Symbol("_DownloadPLUData"));
    if (!add_ || !config_ || !multithread || !download_) return false;
    multithread(1);
    for (int k = 0; k < kMaxScales; ++k) {
      TovemHandle h = add_(MachineId(k).c_str());
      config_(h, ScaleAddress(k).c_str(), "", MachineId(k).c_str(), 9600, 0, OnProgress, OnError, OnComplete);
      g_fleet.handles.push_back(h);
    }
    g_fleet.blocks.assign(kMaxScales, 0);
    g_fleet.phase_start.assign(kMaxScales, {});
    g_fleet.phase_cpu.assign(kMaxScales, {});
    return true;
  }

  struct Turn {
    bool ok = false;
    double wall_s = 0, cpu_s = 0;
    double phase_cpu_s = 0;  // the workers' in their block phases
    int blocks = 0;
  };

  Turn Run(int n) {
    {
      std::lock_guard<std::mutex> lock(g_fleet.mutex);
      g_fleet.completed = g_fleet.succeeded = 0;
      std::fill(g_fleet.blocks.begin(), g_fleet.blocks.end(), 0);
    }
    Turn t;
    const auto cpu0 = platform::ProcessCpuTime();
    const auto t0 = Clock::now();
    // A queued task returns false at once; its completion tells.
    for (int k = 0; k < n; ++k) download_(g_fleet.handles[static_cast<size_t>(k)], HostFile().c_str());
    std::unique_lock<std::mutex> lock(g_fleet.mutex);
    const bool all = g_fleet.changed.wait_for(lock, std::chrono::seconds(120), [&] { return g_fleet.completed >= n; });
    t.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    t.cpu_s = std::chrono::duration<double>(platform::ProcessCpuTime() - cpu0).count();
    for (int k = 0; k < n; ++k) {
      t.blocks += g_fleet.blocks[static_cast<size_t>(k)];
      t.phase_cpu_s += std::chrono::duration<double>(g_fleet.phase_cpu[static_cast<size_t>(k)]).count();
    }
    t.ok = all && g_fleet.succeeded == n && t.blocks == n * kPlus;
    if (!t.ok)
      std::fprintf(stderr, "bench_fleet: %d of %d tasks completed, %d succeeded, %d blocks\n", g_fleet.completed, n,
                   g_fleet.succeeded, t.blocks);
    return t;
  }

 private:
  platform::DynamicLibrary lib_;
  TOVEM_FN(_AddDevice) add_ = nullptr;
  TOVEM_FN(_Config) config_ = nullptr;
  TOVEM_FN(_DownloadPLUData) download_ = nullptr;
};

// ---------------------------------------------------------------- the minimal client

using Frames = std::vector<std::vector<uint8_t>>;

struct ClientTurn {
  bool ok = false;
  double wall_s = 0, cpu_s = 0;
};

// One thread per scale sending its frames in order, each once, waiting for
// its reply; `Exchange` is one such send and wait.
template <class Socket, class Exchange>
ClientTurn RunClients(std::vector<std::unique_ptr<Socket>>& sockets, const std::vector<Frames>& frames,
                      Exchange exchange) {
  const size_t n = sockets.size();
  std::vector<char> done(n, 0);
  ClientTurn t;
  const auto cpu0 = platform::ProcessCpuTime();
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (size_t k = 0; k < n; ++k) {
    threads.emplace_back([&, k] {
      for (const auto& f : frames[k])
        if (!exchange(*sockets[k], f)) return;
      done[k] = 1;
    });
  }
  for (auto& th : threads) th.join();
  t.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpu_s = std::chrono::duration<double>(platform::ProcessCpuTime() - cpu0).count();
  t.ok = std::all_of(done.begin(), done.end(), [](char c) { return c != 0; });
  return t;
}

// The minimal client: a connected socket, send, wait for the reply.
ClientTurn RunMinimal(const std::vector<Frames>& frames, int n) {
  std::vector<std::unique_ptr<platform::BareUdp>> sockets;
  for (int k = 0; k < n; ++k) {
    sockets.push_back(std::make_unique<platform::BareUdp>());
    if (!sockets.back()->Open(kLocal, ScaleAddress(k), kViriPort)) return {};
  }
  return RunClients(sockets, frames, [](platform::BareUdp& s, const std::vector<uint8_t>& f) {
    uint8_t reply[2048];
    return s.Send(f.data(), f.size()) && s.Receive(reply, sizeof reply, std::chrono::seconds(1)) >= 0;
  });
}

// The bare client of the single-scale benchmark: the library's own UDP
// socket, without the link around it.
ClientTurn RunBare(const std::vector<Frames>& frames, int n) {
  std::vector<std::unique_ptr<platform::UdpSocket>> sockets;
  for (int k = 0; k < n; ++k) {
    sockets.push_back(std::make_unique<platform::UdpSocket>());
    sockets.back()->SetRemote(ScaleAddress(k), kViriPort);
    sockets.back()->Open();
  }
  return RunClients(sockets, frames, [](platform::UdpSocket& s, const std::vector<uint8_t>& f) {
    s.Send(f.data(), f.size());
    platform::Chunk reply;
    return platform::ReceiveUntil(s, reply, platform::DeadlineIn(std::chrono::seconds(1)), nullptr) ==
           platform::WaitResult::kReady;
  });
}

// ---------------------------------------------------------------- scales

// Requests of the PLU download command each scale has received so far.
std::vector<long> Received(int n) {
  std::vector<long> out;
  for (int k = 0; k < n; ++k) {
    std::string text;
    long count = 0;
    if (ReadWholeFile(CountsFile(k), text)) {
      const std::string key = std::to_string(bench::kPluDown) + " ";
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, key.size(), key) == 0) count = std::atol(text.c_str() + at + key.size());
        at = end + 1;
      }
    }
    out.push_back(count);
  }
  return out;
}

// The simulators rewrite their counts at most every 100 ms.
std::vector<long> SettledReceived(int n) {
  std::vector<long> last = Received(n);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::vector<long> now = Received(n);
    if (now == last) return now;
    last = now;
  }
  return last;
}

// ---------------------------------------------------------------- figures

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  std::vector<double> lib_wall, lib_cpu_us, client_wall, client_cpu_us, ratio, bare_cpu_us, bare_ratio, phase_cpu_us;
  long min_received = -1, max_received = -1;
  bool failed = false;
  size_t peak = 0;
};

// Peak resident bytes of a process of its own that ran the role, or 0.
size_t RolePeak(const std::string& self, int n) {
  const std::string report = (g_dir / ("peak_" + std::to_string(n) + ".txt")).string();
  platform::ProcessResult r = platform::RunProcess(
      self, {"--role=library", "--n=" + std::to_string(n), "--report=" + report, "--library=" + g_library},
      std::chrono::seconds(180));
  if (!r.started || r.timed_out || r.exit_code != 0) return 0;
  std::string text;
  if (!ReadWholeFile(report, text)) return 0;
  return static_cast<size_t>(std::strtoull(text.c_str(), nullptr, 10));
}

int RunRole(int n, const std::string& report) {
  Library lib;
  if (!lib.Load()) return 1;
  const bool ok = n == 0 || lib.Run(n).ok;
  if (!report.empty()) WriteWholeFile(report, std::to_string(platform::PeakResidentBytes()));
  return ok ? 0 : 1;
}

std::filesystem::path DebugLogFile() { return std::filesystem::path(platform::HostExeDir()) / "Debug" / "Debug.log"; }

void RemoveDebugLog() {
  std::error_code ec;
  std::filesystem::remove(DebugLogFile(), ec);
}

// Between turns the log is emptied, not deleted: the library holds it open,
// and the blocks of a deleted log of 100 MB would be given back by the
// library's next line, inside the next turn.
void EmptyDebugLog() {
  std::error_code ec;
  std::filesystem::resize_file(DebugLogFile(), 0, ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::string role, report;
  int role_n = 0;
  int only = 0;  // --only=N: that fleet alone, for profiling
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--only=", 7)) only = std::atoi(argv[i] + 7);
    else if (!std::strncmp(argv[i], "--library=", 10)) g_library = argv[i] + 10;
    if (!std::strncmp(argv[i], "--role=", 7)) role = argv[i] + 7;
    else if (!std::strncmp(argv[i], "--n=", 4)) role_n = std::atoi(argv[i] + 4);
    else if (!std::strncmp(argv[i], "--report=", 9)) report = argv[i] + 9;
  }
  // The library reads its endpoint's address once, when it is loaded.
  ::setenv("TOVEM_TEST_LOCAL_ADDRESS", kLocal, 1);
  g_dir = std::filesystem::temp_directory_path() / "tovem-bench-fleet";
  if (role == "library") {
    std::filesystem::create_directories(g_dir);
    // Profiling runs this role alone, against scales started by hand.
    if (!std::filesystem::exists(HostFile()) && !WriteWholeFile(HostFile(), bench::PluHostText(kPlus))) return 1;
    const int rc = RunRole(role_n, report);
    RemoveDebugLog();
    return rc;
  }

  std::filesystem::remove_all(g_dir);
  std::filesystem::create_directories(g_dir);
  if (!WriteWholeFile(HostFile(), bench::PluHostText(kPlus))) return 1;
  TPLUItems plu;
  plu.LoadFromText(HostFile(), TRegionalFormat::SystemDefault());
  plu.BuildRecords(TDeviceInformation());
  if (plu.Stream.size() != kPlus * bench::kPluRecord) return 1;
  std::vector<Frames> frames;
  for (int k = 0; k < kMaxScales; ++k) frames.push_back(bench::PluFrames(plu.Stream, MachineId(k)));

  const std::string sim_program = platform::JoinPath(platform::HostExeDir(), "scale-sim");
  std::vector<std::unique_ptr<scalesim::SimProcess>> scales;
  for (int k = 0; k < kMaxScales; ++k) {
    scales.push_back(std::make_unique<scalesim::SimProcess>(
        sim_program, std::vector<std::string>{"--kind", "2", "--viri-tables", "--address", ScaleAddress(k),
                                              "--machine-id", MachineId(k), "--viri-id", MachineId(k),
                                              "--counts-file", CountsFile(k), "--lifetime-ms", "900000"}));
    if (!scales.back()->ready()) {
      std::fprintf(stderr, "bench_fleet: scale %s did not start\n", ScaleAddress(k).c_str());
      return 1;
    }
  }

  Library lib;
  if (!lib.Load()) return 1;
  const std::string self = platform::JoinPath(platform::HostExeDir(), "bench_fleet");
  std::vector<Figures> figures(std::size(kFleets));
  for (int turn = 0; turn < kTurns; ++turn) {
    for (size_t f = 0; f < std::size(kFleets); ++f) {
      const int n = kFleets[f];
      Figures& fig = figures[f];
      if (only && n != only) {
        fig.failed = true;
        continue;
      }
      EmptyDebugLog();
      const std::vector<long> before = SettledReceived(n);
      Library::Turn l = lib.Run(n);
      const std::vector<long> after = SettledReceived(n);
      ClientTurn c = RunMinimal(frames, n);
      ClientTurn b = RunBare(frames, n);
      if (!l.ok || !c.ok || !b.ok) {
        std::fprintf(stderr, "bench_fleet: N=%d turn %d: %s failed\n", n, turn,
                     !l.ok ? "the library" : !c.ok ? "the minimal client" : "the bare client");
        fig.failed = true;
        continue;
      }
      for (int k = 0; k < n; ++k) {
        const long got = after[static_cast<size_t>(k)] - before[static_cast<size_t>(k)];
        fig.min_received = fig.min_received < 0 ? got : std::min(fig.min_received, got);
        fig.max_received = std::max(fig.max_received, got);
      }
      const double blocks = static_cast<double>(n) * kPlus;
      fig.lib_wall.push_back(l.wall_s);
      fig.lib_cpu_us.push_back(l.cpu_s * 1e6 / blocks);
      fig.client_wall.push_back(c.wall_s);
      fig.client_cpu_us.push_back(c.cpu_s * 1e6 / blocks);
      fig.ratio.push_back(l.cpu_s / c.cpu_s);
      fig.bare_cpu_us.push_back(b.cpu_s * 1e6 / blocks);
      fig.phase_cpu_us.push_back(l.phase_cpu_s * 1e6 / (blocks - n));
      fig.bare_ratio.push_back(l.cpu_s / b.cpu_s);
    }
  }
  RemoveDebugLog();
  const double mb = 1024.0 * 1024.0;
  const size_t idle = RolePeak(self, 0);
  for (size_t f = 0; f < std::size(kFleets); ++f)
    if (!figures[f].failed) figures[f].peak = RolePeak(self, kFleets[f]);

  std::printf("\nFleet download of %d PLUs per scale, %d turns, medians; %u cores\n", kPlus, kTurns,
              std::thread::hardware_concurrency());
  std::printf("   N   wall lib  wall min   CPU/block lib  min    ratio   peak MB (above idle)  requests per scale\n");
  for (size_t f = 0; f < std::size(kFleets); ++f) {
    const Figures& fig = figures[f];
    if (fig.failed || fig.ratio.empty()) {
      std::printf("  %2d   %s\n", kFleets[f], only && only != kFleets[f] ? "not run" : "failed");
      continue;
    }
    std::printf("  %2d  %7.3f s %7.3f s  %8.1f us %6.1f us  %5.2f   %6.1f (%6.1f)       %ld to %ld\n", kFleets[f],
                Median(fig.lib_wall), Median(fig.client_wall), Median(fig.lib_cpu_us), Median(fig.client_cpu_us),
                Median(fig.ratio), fig.peak / mb, (static_cast<double>(fig.peak) - static_cast<double>(idle)) / mb,
                fig.min_received, fig.max_received);
  }
  std::printf("  idle process (library loaded, devices set): %.1f MB\n", idle / mb);
  std::printf("\n   N   CPU/block bare client (the library's UDP socket alone)   library / bare"
              "   worker threads in the block phase\n");
  for (size_t f = 0; f < std::size(kFleets); ++f) {
    const Figures& fig = figures[f];
    if (fig.failed || fig.ratio.empty()) continue;
    std::printf("  %2d   %8.1f us                                          %5.2f            %6.1f us\n",
                kFleets[f], Median(fig.bare_cpu_us), Median(fig.bare_ratio), Median(fig.phase_cpu_us));
  }
  const Figures& one = figures.front();
  const Figures& all = figures.back();
  if (!one.failed && !all.failed && !one.ratio.empty() && !all.ratio.empty()) {
    const double grown = Median(all.lib_wall) - Median(one.lib_wall);
    const double machine = Median(all.client_wall) - Median(one.client_wall);
    const double cpu_s = Median(all.lib_cpu_us) * kMaxScales * kPlus / 1e6;
    std::printf("\nWall time, %d scales against one: %+.3f s (the minimal client %+.3f s)\n", kMaxScales, grown,
                machine);
    std::printf("  the machine's share (what the minimal client loses too)  %+.3f s\n", machine);
    std::printf("  the library's own (the rest; its waits do not grow)      %+.3f s\n", grown - machine);
    std::printf("  the library's CPU at %d scales: %.3f s, %.3f s of wall spread over %u cores\n", kMaxScales, cpu_s,
                cpu_s / std::thread::hardware_concurrency(), std::thread::hardware_concurrency());
  }
  scales.clear();
  std::filesystem::remove_all(g_dir);
  return 0;
}
