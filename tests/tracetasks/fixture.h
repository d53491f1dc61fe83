#pragma once
// The traceability, discount, nutrition, China trace and scale-list tasks
// through the exports of the built library, loaded as a host loads it,
// against a scale-sim process with those tables over UDP. The same tests
// run natively and, in the Windows build, under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/datakind.h"
#include "data/regional.h"
#include "library_fixture.h"
#include "loopback_block.h"
#include "process_environment.h"
#include "recorder.h"
#include "scratch_dir.h"
#include "sim_files.h"
#include "sim_process.h"
#include "wait_for.h"

namespace tovem::testing {

using namespace std::chrono_literals;

// Later than every try under the normal time-out together (a quarter of
// 1000 ms each here), well inside one try under the raised one.
constexpr int kLate = 1500;

// The decimal places the scale reports: amounts 3, extra 1, quantities 2,
// rates 1, none of them the defaults an upload decodes with. Items keep
// the information they were bound to, so it lives as a device's does.
inline const TDeviceInformation& ScaleDecimals() {
  static const TDeviceInformation info = [] {
    TDeviceInformation i;
    i.AmtRP = 3;
    i.ExtraRP = 1;
    i.QtyRP = 2;
    i.RateRP = 1;
    return i;
  }();
  return info;
}

using Request = LoggedRequest;

using TFileTask = TovemBool(TOVEM_CALL*)(TovemHandle, const char*);

class TraceTasks : public LoadedLibraryTest {
 protected:
  void SetUp() override {
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", LoadedLibraryAddress());
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "25");
    LoadedLibraryTest::SetUp();
  }
  void TearDown() override {
    LoadedLibraryTest::TearDown();
    scale_.reset();
  }

  // The n-th scale of this program with the trace tables and the options
  // given, living for `lifetime`.
  bool StartScale(int n, std::vector<std::string> extra, std::chrono::milliseconds lifetime = 8s) {
    address_ = ScaleAddress(n);
    const TDeviceInformation d = ScaleDecimals();
    std::vector<std::string> args = {"--kind", "2", "--trace-tables", "--address", address_, "--decimals",
                                     std::to_string(d.AmtRP) + "," + std::to_string(d.ExtraRP) + "," +
                                         std::to_string(d.QtyRP) + "," + std::to_string(d.RateRP),
                                     "--requests", shared_.Native("requests.txt"), "--rx4-applied",
                                     shared_.Native("applied.txt"), "--lifetime-ms",
                                     std::to_string(lifetime.count())};
    args.insert(args.end(), extra.begin(), extra.end());
    scale_.reset();
    seen_ = 0;
    scale_ = std::make_unique<scalesim::SimProcess>(TOVEM_TRACETASKS_SIM, args);
    return scale_->ready();
  }
  // A device of the scale, in single-thread mode.
  TovemHandle Device() {
    multithread_(0);
    TovemHandle h = add_("1");
    config_(h, address_.c_str(), "COM1", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    return h;
  }
  TovemBool Run(const char* exp, TovemHandle h, const std::string& file) {
    auto fn = reinterpret_cast<TFileTask>(lib_.Raw(exp));
    EXPECT_NE(fn, nullptr) << exp;
    return fn ? fn(h, file.c_str()) : 0;
  }
  // The VIRI requests the scale has seen since the last ClearRequests.
  std::vector<Request> Requests() const { return ReadRequestLog(shared_.Local("requests.txt"), seen_); }
  // One code per run of the same code.
  std::vector<uint16_t> Commands() const {
    std::vector<uint16_t> out;
    for (const Request& r : Requests())
      if (out.empty() || out.back() != r.command) out.push_back(r.command);
    return out;
  }
  // The requests of one command, in order.
  std::vector<Request> Of(uint16_t command) const {
    std::vector<Request> out;
    for (const Request& r : Requests())
      if (r.command == command) out.push_back(r);
    return out;
  }
  // The data of one command's requests joined in request order.
  std::vector<uint8_t> Sent(uint16_t command) const {
    std::vector<uint8_t> out;
    for (const Request& r : Of(command)) out.insert(out.end(), r.data.begin(), r.data.end());
    return out;
  }
  void ClearRequests() { seen_ = LineCount(shared_.Local("requests.txt")); }
  std::string Applied() const { return ReadBytes(shared_.Local("applied.txt")); }
  std::string Path(const std::string& name) const { return shared_.Local(name); }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = shared_.Local(name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }

  SharedDir shared_{"tracetasks"};
  std::unique_ptr<scalesim::SimProcess> scale_;
  std::string address_;
  size_t seen_ = 0;
};

}  // namespace tovem::testing
