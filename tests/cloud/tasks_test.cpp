// Cloud-served scales through the exports: the scale identifies itself as
// kind 3 over the simulated scale's P-Bus side, and its tables travel
// through the stand-in libraries beside the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_block.h"
#include "road_fixture.h"
#include "scratch_dir.h"

namespace tovem::testing {
namespace {

#ifndef _WIN32

const std::string kScaleAddress = ScaleAddress(1);

class StandinControl {
 public:
  StandinControl() {
    EXPECT_TRUE(tables_.Open(platform::JoinPath(platform::HostExeDir(), "JQCloudPosAPI.so")));
    EXPECT_TRUE(files_.Open(platform::JoinPath(platform::HostExeDir(), "RUVivozUrerir.so")));
  }
  void Prepare(const std::string& store) {
    for (auto* lib : {&tables_, &files_}) {
      reinterpret_cast<void (*)(const char*)>(lib->Symbol("Standin_SetStore"))(store.c_str());
      reinterpret_cast<void (*)()>(lib->Symbol("Standin_Reset"))();
    }
  }
  std::vector<std::string> TableCalls() { return Log(tables_); }
  int LiveStreams() {
    return reinterpret_cast<int (*)()>(tables_.Symbol("Standin_LiveStreams"))() +
           reinterpret_cast<int (*)()>(files_.Symbol("Standin_LiveStreams"))();
  }

 private:
  static std::vector<std::string> Log(platform::DynamicLibrary& lib) {
    auto line = reinterpret_cast<int (*)(int, char*, int)>(lib.Symbol("Standin_CallLine"));
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
      const int n = line(i, nullptr, 0);
      if (n < 0) break;
      std::string text(static_cast<size_t>(n) + 1, '\0');
      line(i, text.data(), n + 1);
      text.resize(static_cast<size_t>(n));
      out.push_back(text);
    }
    return out;
  }
  platform::DynamicLibrary tables_;
  platform::DynamicLibrary files_;
};

class CloudTasks : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    scalesim::ViriScaleSetup s;
    s.address = kScaleAddress;
    s.pbus_config.kind = 3;
    scale_ = std::make_unique<scalesim::TableScale>(s);
    ASSERT_TRUE(road_.Load());
    standin_.Prepare(store_.str());
  }
  void TearDown() override { road_.Unload(); }

  TovemHandle Device() {
    TovemHandle h = road_.add("1");
    road_.config(h, kScaleAddress.c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    return h;
  }

  ScratchDir store_{"cloud-store"};
  HostFiles files_;
  std::unique_ptr<scalesim::TableScale> scale_;
  Road road_;
  StandinControl standin_;
};

TEST_P(CloudTasks, PluTableRoundTripsThroughTheTableLibrary) {
  const bool multi = GetParam();
  const std::string down = files_.Path("plu.txt");
  const std::string up = files_.Path("plu-back.txt");
  ASSERT_TRUE(WriteWholeFile(down, PluFileText()));
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return road_.download_plu(h, down.c_str()); }), -1);
  const auto calls = standin_.TableCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("url=http://" + kScaleAddress + ":5003 proc=SQLITEPROC table=0 op=0 count=" +
                          std::to_string(kPlus)),
            std::string::npos)
      << calls[0];
  // No frame of the VIRI link carried the table.
  EXPECT_TRUE(scale_->viri().Requests().empty());

  EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h, up.c_str()); }), -1);
  TPLUItems sent;
  sent.LoadFromString(PluFileText(), TRegionalFormat::SystemDefault());
  TPLUItems back;
  back.LoadFromString(ReadAll(up), TRegionalFormat::SystemDefault());
  ASSERT_EQ(back.Count(), kPlus);
  for (int i = 0; i < kPlus; ++i) {
    EXPECT_EQ(back.GetItem(i).PLUNo, sent.GetItem(i).PLUNo);
    EXPECT_EQ(back.GetItem(i).name1, sent.GetItem(i).name1);
    EXPECT_DOUBLE_EQ(back.GetItem(i).unitprice, sent.GetItem(i).unitprice);
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CloudTasks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Multithread" : "SingleThread"; });

#endif

}  // namespace
}  // namespace tovem::testing
