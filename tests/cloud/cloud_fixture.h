#pragma once
// What the end-to-end tests of cloud-served scales share: the two stand-in
// libraries beside the library with a scratch store, a simulated scale that
// identifies itself as kind 3 (natively in the program, under wine a
// scale-sim process) with the library loaded as a host loads it, and the
// ways to read what crossed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud_scale.h"
#include "hex_bytes.h"
#include "loopback_block.h"
#include "road_fixture.h"
#include "scratch_dir.h"
#include "standin.h"

namespace tovem::testing {

inline const std::string kScaleAddress = ScaleAddress(1);

// Both stand-ins, prepared alike.
class StandinControl {
 public:
  void Prepare(const std::string& store) {
    for (Standin* lib : {&tables_, &files_}) {
      lib->SetStore(store);
      lib->Reset();
    }
  }
  std::vector<std::string> TableCalls() { return tables_.Log(); }
  std::vector<std::string> FileCalls() { return files_.Log(); }
  void TableFault(const std::string& rule) { tables_.Fault(rule); }
  void FileFault(const std::string& rule) { files_.Fault(rule); }
  void Reset() {
    tables_.Reset();
    files_.Reset();
  }
  int LiveStreams() { return tables_.LiveStreams() + files_.LiveStreams(); }

 private:
  Standin tables_{"JQCloudPosAPI"};
  Standin files_{"RUVivozUrerir"};
};

// The stand-in's folder of a scale: its address text as one name.
inline std::filesystem::path ScaleFolder(const std::string& store, const std::string& address, const char* folder) {
  std::string name = "http___" + address + "_5003";
  return std::filesystem::path(store) / name / folder;
}

// A cloud-served scale and the library loaded as a host loads it, each test
// in one of the two modes.
class CloudTasks : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scale_.ready());
    ASSERT_TRUE(road_.Load());
    standin_.Prepare(store_.str());
  }
  void TearDown() override { road_.Unload(); }

  TovemHandle Device() {
    TovemHandle h = road_.add("1");
    road_.config(h, scale_.address().c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    return h;
  }
  // One task in this test's mode; afterwards no stream is left.
  template <class Fn>
  TovemBool Task(Fn&& task) {
    const TovemBool result = road_.Run(GetParam(), task);
    EXPECT_EQ(standin_.LiveStreams(), 0) << "a stream left after the task";
    return result;
  }
  std::filesystem::path Folder(const char* folder) { return ScaleFolder(store_.str(), scale_.address(), folder); }

  ScratchDir store_{"cloud-store"};
  HostFiles files_;
  CloudScale scale_;
  Road road_;
  StandinControl standin_;
};

// The same for the scale at kScaleAddress (in-process scales only).
inline std::filesystem::path ScaleFolder(const std::string& store, const char* folder) {
  return ScaleFolder(store, kScaleAddress, folder);
}

// The file in which the stand-in keeps a table of the scale.
inline std::string TableFile(const std::string& store, int table) {
  return ScaleFolder(store, ("table" + std::to_string(table) + ".bin").c_str()).string();
}

// A table call as the stand-in logged it: its table, op and count, and the
// records a write passed.
struct TableCall {
  int table = -1;
  int op = -1;
  int count = -1;
  bool address_is_null = false;
  std::vector<uint8_t> records;
};

inline TableCall ParseTableCall(const std::string& line) {
  const auto value = [&](const char* key) -> std::string {
    const size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + std::string(key).size();
    return line.substr(from, line.find(' ', from) - from);
  };
  TableCall call;
  call.table = std::stoi(value(" table="));
  call.op = std::stoi(value(" op="));
  call.count = std::stoi(value(" count="));
  call.records = HexBytes(value(" records="));
  // The logged call record: the data address at 14 (zero for none).
  call.address_is_null = value("ProcData ").substr(28, 8) == "00000000";
  return call;
}

}  // namespace tovem::testing
