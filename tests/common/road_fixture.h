#pragma once
// What the end-to-end tests share: the library loaded as a host program
// loads it, a simulated scale reached over UDP or a serial line (under wine
// a native scale-sim process), a host PLU file, and the records and export
// lines the library must make of it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library_fixture.h"
#include "recorder.h"
#include "data/datakind.h"
#include "data/plu.h"
#include "data/regional.h"
#include "sim_process.h"
#include "sim_tables.h"
#include "wait_for.h"

namespace tovem::testing {

using namespace std::chrono_literals;

constexpr uint16_t kClearPlu = 0x9830;
constexpr uint16_t kPluDown = 0x982E;
constexpr uint16_t kPluUp = 0x602E;
constexpr int kPlus = 7;

// A fresh folder for a test's host files.
class HostFiles {
 public:
  HostFiles() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("tovem-mainroad-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  ~HostFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// The decimal places the simulated scales report: amounts 3, quantities 2,
// rates 1, none of them the defaults an upload decodes with.
inline TDeviceInformation ScaleDecimals() {
  TDeviceInformation info;
  info.AmtRP = 3;
  info.QtyRP = 2;
  info.RateRP = 1;
  return info;
}

// `count` PLUs, every import column given, numbers in the regional format
// the library reads host files with.
inline std::string PluFileText(int count = kPlus) {
  const TRegionalFormat& fmt = TRegionalFormat::SystemDefault();
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    std::vector<std::string> cols = {
        std::to_string(1000 + i), std::to_string(i % 3), "4", std::to_string(70000 + i), "Item " + n,
        "Line two " + n, "", "2", "1", "7", std::to_string(i % 2), fmt.FormatFloat(i * 1.25 + 0.5),
        std::to_string(10 + i), "1", "2", fmt.FormatFloat(0.125 * i), "1", "2", "3", "4", "5", "1", "200",
        "6", "7", "0:00", "8", "9", "10", "99", "11", "12", fmt.FormatFloat(2.5), fmt.FormatFloat(0.5),
        "3", "13", "14", "15", "16", "17", "18", "19", std::to_string(20 + i), "21", "22", "23", "24"};
    for (size_t c = 0; c < cols.size(); ++c) text += (c ? "\t" : "") + cols[c];
    text += "\r\n";
  }
  return text;
}

// The scale file image the library must send for that file.
inline std::vector<uint8_t> ExpectedRecords(const TDeviceInformation& info = ScaleDecimals(), int count = kPlus) {
  TPLUItems plu;
  plu.LoadFromString(PluFileText(count), TRegionalFormat::SystemDefault());
  plu.BuildRecords(info);
  return plu.Stream;
}

// The host file an upload of that image must write: decoded with the
// default decimal places.
inline std::string ExpectedExport(const std::vector<uint8_t>& image) {
  TPLUItems plu;
  plu.LoadRecords(image);
  plu.FillLines(TRegionalFormat::SystemDefault());
  return JoinHostLines(plu.Lines);
}

inline std::string ReadAll(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// ---------------------------------------------------------------- scales

enum class Transport { kUdp, kSerial, kWineUdp };

inline const char* Name(Transport t) {
  switch (t) {
    case Transport::kUdp: return "Udp";
    case Transport::kSerial: return "Serial";
    case Transport::kWineUdp: return "WineUdp";
  }
  return "?";
}

struct ScaleOptions {
  uint16_t clear_error = 0;  // the error code the clear is answered with
  int lost_block = -1;       // the answer to this PLU block is lost once
};

// A scale-sim process under wine is not ended by the test: it ends after
// its lifetime, which the test waits for (wine may also report it ended
// early, so every such scale has an address of its own).
constexpr int kWineScaleLifetimeMs = 12000;

// One simulated scale and how a device reaches it.
class TestScale {
 public:
  TestScale(Transport t, const ScaleOptions& o, const std::string& address) : options_(o) {
    const TDeviceInformation d = ScaleDecimals();
    if (t == Transport::kWineUdp) {
#ifdef TOVEM_NATIVE_SIM
      std::vector<std::string> args = {"--kind", "2", "--viri-tables", "--address", address, "--decimals",
                                       std::to_string(d.AmtRP) + ",2," + std::to_string(d.QtyRP) + "," +
                                           std::to_string(d.RateRP),
                                       "--lifetime-ms", std::to_string(kWineScaleLifetimeMs)};
      if (o.clear_error) {
        args.push_back("--viri-error");
        args.push_back(std::to_string(kClearPlu) + ":" + std::to_string(o.clear_error));
      }
      if (o.lost_block >= 0) {
        args.push_back("--fault");
        args.push_back("viri:drop:" + std::to_string(kPluDown) + ":" + std::to_string(o.lost_block) + ":0:1");
      }
      process_ = std::make_unique<scalesim::SimProcess>(TOVEM_NATIVE_SIM, args);
      ready_ = process_->ready();
#endif
      host = address;
      return;
    }
    scalesim::ViriScaleSetup s;
    s.address = address;
    s.pbus_config.fields.amount_decimals = static_cast<uint8_t>(d.AmtRP);
    s.pbus_config.fields.quantity_decimals = static_cast<uint8_t>(d.QtyRP);
    s.pbus_config.fields.rate_decimals = static_cast<uint8_t>(d.RateRP);
    s.udp = t == Transport::kUdp;
    s.serial = t == Transport::kSerial;
    sim_ = std::make_unique<scalesim::TableScale>(s);
    if (o.clear_error) sim_->viri().SetErrorReply(kClearPlu, o.clear_error);
    if (o.lost_block >= 0) {
      scalesim::FaultRule r;
      r.fault = scalesim::Fault::kDrop;
      r.link = "viri";
      r.command = kPluDown;
      r.param = o.lost_block;
      r.times = 1;
      sim_->sim().AddRule(r);
    }
    ready_ = true;
    if (t == Transport::kSerial) {
      commname = sim_->serial_path();
      mode = 1;
    } else {
      host = address;
    }
  }

  bool ready() const { return ready_; }
  // The in-process scale; null for a scale-sim process.
  scalesim::TableScale* sim() { return sim_.get(); }

  // Forgets the requests so far (an in-process scale; its tables and the
  // options it was started with stay).
  void Forget() {
    if (!sim_) return;
    sim_->viri().Reset();
    sim_->transcript().Clear();
    if (options_.clear_error) sim_->viri().SetErrorReply(kClearPlu, options_.clear_error);
  }

  // The VIRI requests the scale took, one code per run of the same code.
  std::vector<uint16_t> Commands() const {
    std::vector<uint16_t> out;
    for (const auto& f : sim_->viri().Requests())
      if (out.empty() || out.back() != f.command) out.push_back(f.command);
    return out;
  }
  // The block numbers of the requests of one command, in order.
  std::vector<int> Blocks(uint16_t command) const {
    std::vector<int> out;
    for (const auto& f : sim_->viri().Requests())
      if (f.command == command) out.push_back(f.address);
    return out;
  }

  std::string host;
  std::string commname;
  int32_t mode = 0;

 private:
  ScaleOptions options_;
  std::unique_ptr<scalesim::TableScale> sim_;
  std::unique_ptr<scalesim::SimProcess> process_;
  bool ready_ = false;
};

// ---------------------------------------------------------------- library

class Road {
 public:
  bool Load() {
    Recorder::Get().Clear();
    if (!lib_.Load()) return false;
    add = TOVEM_GET(lib_, _AddDevice);
    config = TOVEM_GET(lib_, _Config);
    multithread = TOVEM_GET(lib_, _Multithread);
    index_of = TOVEM_GET(lib_, _IndexOf);
    download_plu = TOVEM_GET(lib_, _DownloadPLUData);
    upload_plu = TOVEM_GET(lib_, _UploadPLUData);
    clear_plu = TOVEM_GET(lib_, _ClearPLUData);
    return add && config && multithread && index_of && download_plu && upload_plu && clear_plu;
  }
  void Unload() { lib_.Unload(); }
  const LoadedLibrary& lib() const { return lib_; }

  // A device configured for the scale as _Config leaves it: time-out
  // 1000 ms, three retries.
  TovemHandle Device(const TestScale& scale, const char* machineid = "1") {
    TovemHandle h = add(machineid);
    config(h, scale.host.c_str(), scale.commname.c_str(), machineid, 9600, scale.mode, RecordProgress,
           RecordError, RecordComplete);
    return h;
  }

  // Runs a task export in the mode given and returns its result: in
  // multithread mode the one completion it reports, after checking that
  // the export itself returned false at once.
  template <class Fn>
  TovemBool Run(bool multi, Fn&& task) {
    multithread(multi ? 1 : 0);
    const size_t before = Recorder::Get().Count('c');
    const TovemBool returned = task();
    if (!multi) return returned;
    EXPECT_EQ(returned, 0) << "a queued task returns false at once";
    if (!WaitFor([&] { return Recorder::Get().Count('c') > before; }, 20s)) {
      ADD_FAILURE() << "no completion";
      return 0;
    }
    return Recorder::Get().Of('c').back().a;
  }

  TOVEM_FN(_AddDevice) add = nullptr;
  TOVEM_FN(_Config) config = nullptr;
  TOVEM_FN(_Multithread) multithread = nullptr;
  TOVEM_FN(_IndexOf) index_of = nullptr;
  TOVEM_FN(_DownloadPLUData) download_plu = nullptr;
  TOVEM_FN(_UploadPLUData) upload_plu = nullptr;
  TOVEM_FN(_ClearPLUData) clear_plu = nullptr;

 private:
  LoadedLibrary lib_;
};

inline std::vector<std::pair<int32_t, int32_t>> DownloadProgress(int blocks) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int k = 1; k <= blocks; ++k) out.emplace_back(k, blocks);
  return out;
}

inline std::vector<int32_t> ErrorIds() {
  std::vector<int32_t> out;
  for (const HostEvent& e : Recorder::Get().Of('e')) out.push_back(e.a);
  return out;
}

}  // namespace tovem::testing
