#include "fleet.h"

#include <cstdlib>
#include <iostream>
#include <numeric>
#include <sstream>

namespace tovem::testing::fleet {

namespace {

#ifdef _WIN32
// A scale-sim process under wine ends by itself after its lifetime, which
// its destructor waits for: long enough for the program's tests.
constexpr int kLifetimeMs = 25000;
#else
// Natively the test ends the process; this only bounds a process left over.
constexpr int kLifetimeMs = 600000;
#endif

std::string Fault(const char* what, uint16_t command, int block, int value, int times) {
  return std::string("viri:") + what + ":" + std::to_string(command) + ":" + std::to_string(block) + ":" +
         std::to_string(value) + ":" + std::to_string(times);
}

// The failed tries a fault on one block costs, in the order of its block.
void AddErrors(std::map<int, std::vector<int32_t>>& by_block, int block, std::vector<int32_t> ids) {
  if (block >= 0) by_block[block] = std::move(ids);
}

std::vector<int32_t> InBlockOrder(const std::map<int, std::vector<int32_t>>& by_block) {
  std::vector<int32_t> out;
  for (const auto& [block, ids] : by_block) out.insert(out.end(), ids.begin(), ids.end());
  return out;
}

std::string ReadText(const std::string& path) {
#ifdef _WIN32
  return ReadAll("Z:" + path);
#else
  return ReadAll(path);
#endif
}

}  // namespace

std::vector<std::string> ScaleSpec::Args() const {
  std::vector<std::string> a = {"--kind", "2", "--viri-tables", "--quiet", "--address", ScaleAddress(n),
                                "--machine-id", std::to_string(1000 + n), "--decimals", "2,2,3,2",
                                "--lifetime-ms", std::to_string(kLifetimeMs)};
  auto add = [&](const std::string& rule) {
    a.push_back("--fault");
    a.push_back(rule);
  };
  if (role == Role::kSilent) {
    add("pbus:drop:-1:-1:0:-1");
    add("viri:drop:-1:-1:0:-1");
  }
  if (down_drop >= 0) add(Fault("drop", kPluDown, down_drop, 0, 1));
  if (down_late >= 0) add(Fault("delay", kPluDown, down_late, kLateMs, 1));
  if (down_twice >= 0) add(Fault("duplicate", kPluDown, down_twice, 0, 1));
  if (down_spoilt >= 0) add(Fault("sum", kPluDown, down_spoilt, 0, 1));
  if (up_drop >= 0) add(Fault("drop", kPluUp, up_drop, 0, 1));
  if (up_late >= 0) add(Fault("delay", kPluUp, up_late, kLateMs, 1));
  if (up_twice >= 0) add(Fault("duplicate", kPluUp, up_twice, 0, 1));
  if (up_spoilt >= 0) add(Fault("crc", kPluUp, up_spoilt, 0, 1));
  if (up_never >= 0) add(Fault("drop", kPluUp, up_never, 0, -1));
  if (identify_delay_ms > 0) add("pbus:delay:14:3:" + std::to_string(identify_delay_ms) + ":-1");
  if (!transcript.empty()) {
    a.push_back("--transcript-file");
    a.push_back(transcript);
  }
  return a;
}

std::vector<int32_t> ScaleSpec::DownloadErrors() const {
  std::map<int, std::vector<int32_t>> by_block;
  AddErrors(by_block, down_drop, {kTryFailed});
  AddErrors(by_block, down_late, {kTryFailed});
  AddErrors(by_block, down_twice, {});
  AddErrors(by_block, down_spoilt, {kBadHeaderSum, kTryFailed});
  return InBlockOrder(by_block);
}

std::vector<int32_t> ScaleSpec::UploadErrors() const {
  std::map<int, std::vector<int32_t>> by_block;
  AddErrors(by_block, up_drop, {kTryFailed});
  AddErrors(by_block, up_late, {kTryFailed});
  AddErrors(by_block, up_twice, {});
  AddErrors(by_block, up_spoilt, {kBadDataCheck, kTryFailed});
  // Every try of the block, and then the end of the tries.
  AddErrors(by_block, up_never, {kTryFailed, kTryFailed, kTryFailed, kTryFailed, kTriesUsedUp});
  return InBlockOrder(by_block);
}

std::vector<ScaleSpec> PlanFleet(uint32_t seed, const std::string& transcript_dir) {
  std::mt19937 rng(seed);
  auto distinct_blocks = [&](int count) {
    std::vector<int> blocks(kPlusPerScale);
    std::iota(blocks.begin(), blocks.end(), 0);
    std::shuffle(blocks.begin(), blocks.end(), rng);
    blocks.resize(static_cast<size_t>(count));
    return blocks;
  };
  std::vector<ScaleSpec> out;
  for (int n = 1; n <= kWorkingScales; ++n) {
    ScaleSpec s;
    s.n = n;
#ifdef _WIN32
    if (n == 2) s.role = Role::kFaulty;
#else
    if (n % 3 == 0) s.role = Role::kFaulty;
    if (n == kWorkingScales - 1) s.role = Role::kExhausts;
#endif
    if (s.role == Role::kFaulty) {
      // A download's answer is an acknowledgement, and the library takes
      // the late or second copy of one for whichever block waits when it
      // comes (the scale has stored every block all the same). Before a
      // dropped or spoilt answer that copy would stand in for it and hide
      // its failed try, so those two come first.
      std::vector<int> d = distinct_blocks(4);
      std::sort(d.begin(), d.end());
      if (rng() % 2) std::swap(d[0], d[1]);
      s.down_drop = d[0];
      s.down_spoilt = d[1];
      s.down_late = d[2];
      s.down_twice = d[3];
      const std::vector<int> u = distinct_blocks(4);
      s.up_drop = u[0];
      s.up_late = u[1];
      s.up_twice = u[2];
      s.up_spoilt = u[3];
    }
    if (s.role == Role::kExhausts) s.up_never = distinct_blocks(1)[0];
    out.push_back(s);
  }
#ifndef _WIN32
  // Half of the devices take the cancel storm: the clean ones, each with
  // its identification answer held back (shorter than a try of it) so that
  // a cancel can land while identification waits.
  int storm = 0;
  for (ScaleSpec& s : out) {
    if (s.role != Role::kClean || storm == kWorkingScales / 2) continue;
    ++storm;
    s.identify_delay_ms = 600;
    s.transcript = transcript_dir + "/scale-" + std::to_string(s.n) + ".txt";
  }
  ScaleSpec silent;
  silent.n = kWorkingScales + 1;
  silent.role = Role::kSilent;
  out.push_back(silent);
#else
  (void)transcript_dir;
#endif
  return out;
}

Sims& Sims::Get() {
  static Sims sims;
  return sims;
}

Sims::Sims() {
  const char* given = std::getenv("TOVEM_FLEET_SEED");
  seed_ = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::cout << "fleet seed " << seed_ << " (TOVEM_FLEET_SEED repeats it)" << std::endl;
  dir_ = std::make_unique<HostFiles>();
  specs_ = PlanFleet(seed_, dir_->Path(""));
  for (const ScaleSpec& s : specs_) {
    processes_.push_back(std::make_unique<scalesim::SimProcess>(TOVEM_FLEET_SIM, s.Args()));
    if (!processes_.back()->ready()) ready_ = false;
  }
}

int Sims::IdentifyRequests(const ScaleSpec& s) const {
  std::istringstream lines(ReadText(s.transcript));
  std::string line;
  int count = 0;
  while (std::getline(lines, line))
    if (line.rfind("<- pbus", 0) == 0 && line.find(" cmd 14 param 3") != std::string::npos) ++count;
  return count;
}

bool FleetHost::Load() {
  if (!lib_.Load()) return false;
  add = TOVEM_GET(lib_, _AddDevice);
  config = TOVEM_GET(lib_, _Config);
  download = TOVEM_GET(lib_, _DownloadPLUData);
  upload = TOVEM_GET(lib_, _UploadPLUData);
  cancel = TOVEM_GET(lib_, _Cancel);
  return add && config && download && upload && cancel;
}

void FleetHost::AddDevices(const std::vector<ScaleSpec>& scales, TProgressCallback progress) {
  for (const ScaleSpec& s : scales) {
    const std::string id = std::to_string(s.n);
    TovemHandle h = add(id.c_str());
    config(h, ScaleAddress(s.n).c_str(), "", id.c_str(), 9600, 0, progress, RecordError, RecordComplete);
    handles_[s.n] = h;
  }
}

DeviceReport ReportOf(TovemHandle h) {
  DeviceReport r;
  for (const HostEvent& e : Recorder::Get().Events()) {
    if (e.sender != h) continue;
    if (e.kind == 'p') r.progress.emplace_back(e.a, e.b);
    if (e.kind == 'e') r.errors.push_back(e.a);
    if (e.kind == 'c') r.completions.push_back(e.a);
  }
  return r;
}

bool WaitForCompletions(const std::vector<TovemHandle>& handles, size_t count, std::chrono::milliseconds bound) {
  return WaitFor(
      [&] {
        std::map<TovemHandle, size_t> seen;
        for (const HostEvent& e : Recorder::Get().Of('c')) ++seen[e.sender];
        for (TovemHandle h : handles)
          if (seen[h] < count) return false;
        return true;
      },
      bound);
}

std::vector<std::pair<int32_t, int32_t>> UploadProgress(int blocks) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int k = 1; k <= blocks; ++k) out.emplace_back(k, 15000);
  out.emplace_back(100, 100);
  return out;
}

std::vector<std::pair<int32_t, int32_t>> FirstOf(const std::vector<std::pair<int32_t, int32_t>>& all, size_t n) {
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size()))};
}

const std::string& FleetPluText() {
  static const std::string text = PluFileText(kPlusPerScale);
  return text;
}

const std::string& FleetPluExport() {
  // The scales keep the default decimal places, so the records sent and the
  // upload's decoding agree.
  static const std::string text = ExpectedExport(ExpectedRecords(TDeviceInformation(), kPlusPerScale));
  return text;
}

}  // namespace tovem::testing::fleet
