#pragma once
// A shop's fleet as a host program runs it: the built library loaded by
// name, in multithread mode, one device per simulated scale, each scale a
// scale-sim process of its own on its own loopback address. Some scales
// carry fault rules (answers dropped, late, sent twice or spoilt once each),
// one drops every answer to one upload block for good, and one never
// answers at all. What each device reports is read back from the recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "loopback_block.h"
#include "recorder.h"
#include "road_fixture.h"
#include "sim_process.h"
#include "wait_for.h"

namespace tovem::testing::fleet {

using namespace std::chrono_literals;

// Under a sanitizer every process of the fleet runs several times slower:
// the same fleet, with fewer PLUs, keeps the program near a minute.
#if defined(TOVEM_FLEET_SANITIZED)
constexpr int kPlusPerScale = 24;
#else
constexpr int kPlusPerScale = 64;
#endif

// Under wine the fleet is four scales, one of them faulty; natively 32
// working scales, a third faulty, plus the one that never answers.
#ifdef _WIN32
constexpr int kWorkingScales = 4;
#else
constexpr int kWorkingScales = 32;
#endif

// The error ids of one failed try, of the last one, and of the header sum
// and data check of a reply that arrived spoilt.
constexpr int32_t kTryFailed = 50008;
constexpr int32_t kTriesUsedUp = 50004;
constexpr int32_t kBadHeaderSum = 4;
constexpr int32_t kBadDataCheck = 5;

// Longer than the reply time-out _Config sets (1000 ms): the try runs out
// and the late answer comes while a later exchange waits.
constexpr int kLateMs = 1500;

enum class Role { kClean, kFaulty, kExhausts, kSilent };

struct ScaleSpec {
  int n = 0;  // its address is ScaleAddress(n)
  Role role = Role::kClean;
  // The blocks whose first answer is dropped, late, sent twice and spoilt.
  int down_drop = -1, down_late = -1, down_twice = -1, down_spoilt = -1;
  int up_drop = -1, up_late = -1, up_twice = -1, up_spoilt = -1;
  // The upload block whose every answer is dropped (kExhausts).
  int up_never = -1;
  // The identification answer held back this long, every time (0: none),
  // so that a cancel can land while identification waits.
  int identify_delay_ms = 0;
  std::string transcript;  // empty: none kept

  std::vector<std::string> Args() const;
  // The error ids a download and an upload must raise, in order.
  std::vector<int32_t> DownloadErrors() const;
  std::vector<int32_t> UploadErrors() const;
};

// The fleet's scales: which are faulty is fixed by their number, the blocks
// their faults hit come from the seed.
std::vector<ScaleSpec> PlanFleet(uint32_t seed, const std::string& transcript_dir);

// The scale-sim processes, started once for the whole program: the fault
// rules that hit a block once are used up by the first test that runs them.
class Sims {
 public:
  static Sims& Get();
  const std::vector<ScaleSpec>& specs() const { return specs_; }
  uint32_t seed() const { return seed_; }
  bool ready() const { return ready_; }
  // The number of identification requests this scale has taken so far
  // (only a scale that keeps a transcript).
  int IdentifyRequests(const ScaleSpec& s) const;

 private:
  Sims();
  uint32_t seed_;
  std::unique_ptr<HostFiles> dir_;
  std::vector<ScaleSpec> specs_;
  std::vector<std::unique_ptr<scalesim::SimProcess>> processes_;
  bool ready_ = true;
};

// The loaded library and one device per scale.
class FleetHost {
 public:
  bool Load();
  void Unload() { lib_.Unload(); }
  // Registers and configures a device for each scale given, reporting to
  // `progress` (the recorder's by default).
  void AddDevices(const std::vector<ScaleSpec>& scales, TProgressCallback progress = RecordProgress);
  TovemHandle Handle(const ScaleSpec& s) const { return handles_.at(s.n); }

  TOVEM_FN(_AddDevice) add = nullptr;
  TOVEM_FN(_Config) config = nullptr;
  TOVEM_FN(_DownloadPLUData) download = nullptr;
  TOVEM_FN(_UploadPLUData) upload = nullptr;
  TOVEM_FN(_Cancel) cancel = nullptr;

 private:
  LoadedLibrary lib_;
  std::map<int, TovemHandle> handles_;
};

// What one device reported since the recorder was last cleared.
struct DeviceReport {
  std::vector<std::pair<int32_t, int32_t>> progress;
  std::vector<int32_t> errors;
  std::vector<int32_t> completions;
};
DeviceReport ReportOf(TovemHandle h);

// Waits until every handle has reported at least `count` completions.
bool WaitForCompletions(const std::vector<TovemHandle>& handles, size_t count,
                        std::chrono::milliseconds bound = 180s);

std::vector<std::pair<int32_t, int32_t>> UploadProgress(int blocks);
std::vector<std::pair<int32_t, int32_t>> FirstOf(const std::vector<std::pair<int32_t, int32_t>>& all, size_t n);

// The host file every scale gets, and the export its upload must write.
const std::string& FleetPluText();
const std::string& FleetPluExport();

}  // namespace tovem::testing::fleet
