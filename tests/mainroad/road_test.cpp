// The PLU road end to end through the exports of the built library: a host
// file downloaded to a simulated scale (clear first, then the blocks) and
// the scale's table uploaded back, in single-thread and multithread mode,
// over UDP and a serial line natively and over UDP from the Windows DLL
// under wine; and what a host sees when the scale is missing, refuses the
// clear or loses the answer to a block.
#include <gtest/gtest.h>

#include <algorithm>

#include "loopback_block.h"
#include "road_fixture.h"

namespace tovem::testing {
namespace {

class PluRoad : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override { ASSERT_TRUE(road_.Load()); }
  void TearDown() override { road_.Unload(); }

  // One scale per test; under wine each test's scale has an address of its
  // own (see kWineScaleLifetimeMs).
  std::unique_ptr<TestScale> Start(const std::string& wine_address, const ScaleOptions& o = {}) {
    auto scale = std::make_unique<TestScale>(GetParam(), o,
                                             GetParam() == Transport::kWineUdp ? wine_address : ScaleAddress(1));
    EXPECT_TRUE(scale->ready());
    return scale;
  }
  bool InProcess() const { return GetParam() != Transport::kWineUdp; }
  std::string WriteHostFile() {
    const std::string path = files_.Path("plu.txt");
    EXPECT_TRUE(WriteWholeFile(path, PluFileText()));
    return path;
  }

  Road road_;
  HostFiles files_;
};

TEST_P(PluRoad, ADownloadClearsTheTableAndSendsEveryRecordWithProgress) {
  const std::vector<uint8_t> records = ExpectedRecords();
  // The scale's decimal places matter: the defaults would give other bytes.
  ASSERT_NE(records, ExpectedRecords(TDeviceInformation()));
  ASSERT_EQ(records.size(), static_cast<size_t>(kPlus) * 512);
  const std::string file = WriteHostFile();
  auto scale = Start(ScaleAddress(7));
  TovemHandle h = road_.Device(*scale);

  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multithread" : "single-thread");
    scale->Forget();
    Recorder::Get().Clear();
    EXPECT_EQ(road_.Run(multi, [&] { return road_.download_plu(h, file.c_str()); }), -1);
    EXPECT_EQ(HeardProgress(), DownloadProgress(kPlus));
    EXPECT_TRUE(ErrorIds().empty());
    if (multi) {
      // One completion, and none after it.
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(Recorder::Get().Count('c'), 1u);
      EXPECT_EQ(Recorder::Get().Of('c')[0].sender, h);
    } else {
      EXPECT_EQ(Recorder::Get().Count('c'), 0u);
    }
    // Idle under the machine id identification gave the device.
    EXPECT_EQ(road_.index_of("12345"), 0);
    if (InProcess()) {
      EXPECT_EQ(scale->Commands(), (std::vector<uint16_t>{kClearPlu, kPluDown}));
      EXPECT_EQ(scale->Blocks(kPluDown), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
      EXPECT_EQ(scale->sim()->viri().Table(kPluUp), records);
    }
  }
}

TEST_P(PluRoad, TheUploadedTableIsTheExportOfTheRecordsSent) {
  const std::string file = WriteHostFile();
  const std::string want = ExpectedExport(ExpectedRecords());
  ASSERT_FALSE(want.empty());
  auto scale = Start(ScaleAddress(8));
  TovemHandle h = road_.Device(*scale);
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multithread" : "single-thread");
    scale->Forget();
    ASSERT_EQ(road_.Run(multi, [&] { return road_.download_plu(h, file.c_str()); }), -1);
    Recorder::Get().Clear();
    const std::string out = files_.Path(multi ? "up-multi.txt" : "up-single.txt");
    EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h, out.c_str()); }), -1);
    EXPECT_EQ(ReadAll(out), want);
    // Uploads count blocks against a fixed maximum and end with (100, 100).
    std::vector<std::pair<int32_t, int32_t>> progress;
    for (int k = 1; k <= kPlus; ++k) progress.emplace_back(k, 15000);
    progress.emplace_back(100, 100);
    EXPECT_EQ(HeardProgress(), progress);
    if (InProcess()) {
      EXPECT_EQ(scale->Commands(), (std::vector<uint16_t>{kClearPlu, kPluDown, kPluUp}));
      EXPECT_EQ(scale->Blocks(kPluUp), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
  }
}

TEST_P(PluRoad, AMissingScaleFailsTheTaskAndLeavesTheDeviceIdle) {
  const std::string file = WriteHostFile();
  // Nothing answers where the device looks.
  std::string host, port;
  int32_t mode = 0;
  switch (GetParam()) {
    case Transport::kUdp: host = ScaleAddress(4); break;
    case Transport::kWineUdp: host = ScaleAddress(14); break;
    case Transport::kSerial:
      port = "/dev/tovem-no-such-port";
      mode = 1;
      break;
  }
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multithread" : "single-thread");
    Recorder::Get().Clear();
    const std::string id = multi ? "7" : "8";
    TovemHandle h = road_.add(id.c_str());
    road_.config(h, host.c_str(), port.c_str(), id.c_str(), 9600, mode, RecordProgress, RecordError,
                 RecordComplete);
    EXPECT_EQ(road_.Run(multi, [&] { return road_.download_plu(h, file.c_str()); }), 0);
    EXPECT_EQ(road_.index_of(id.c_str()), 0);
    EXPECT_TRUE(HeardProgress().empty());
  }
}

TEST_P(PluRoad, AClearAnsweredWithAnErrorSendsNoRecord) {
  const std::string file = WriteHostFile();
  // Over a serial line an error reply matches nothing, so every try of the
  // clear waits out the raised time-out: one mode is enough there.
  const std::vector<bool> modes =
      GetParam() == Transport::kSerial ? std::vector<bool>{true} : std::vector<bool>{false, true};
  auto scale = Start(ScaleAddress(9), {.clear_error = 0x0105});
  TovemHandle h = road_.Device(*scale);
  for (bool multi : modes) {
    SCOPED_TRACE(multi ? "multithread" : "single-thread");
    scale->Forget();
    Recorder::Get().Clear();
    EXPECT_EQ(road_.Run(multi, [&] { return road_.download_plu(h, file.c_str()); }), 0);
    const std::vector<int32_t> errors = ErrorIds();
    EXPECT_NE(std::find(errors.begin(), errors.end(), 0x0105), errors.end());
    EXPECT_TRUE(HeardProgress().empty());
    if (InProcess()) {
      EXPECT_EQ(scale->Commands(), std::vector<uint16_t>{kClearPlu});
    }
    // Nothing reached the table: it uploads empty.
    const std::string out = files_.Path("after-refused-clear.txt");
    EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h, out.c_str()); }), -1);
    EXPECT_EQ(ReadAll(out), "");
  }
}

TEST_P(PluRoad, ABlockWhoseAnswerIsLostIsSentAgain) {
  const std::string file = WriteHostFile();
  auto scale = Start(ScaleAddress(13), {.lost_block = 2});
  TovemHandle h = road_.Device(*scale);
  EXPECT_EQ(road_.Run(true, [&] { return road_.download_plu(h, file.c_str()); }), -1);
  EXPECT_EQ(HeardProgress(), DownloadProgress(kPlus));
  if (InProcess()) {
    EXPECT_EQ(scale->Blocks(kPluDown), (std::vector<int>{0, 1, 2, 2, 3, 4, 5, 6}));
    EXPECT_EQ(scale->sim()->viri().Table(kPluUp), ExpectedRecords());
  }
  const std::string out = files_.Path("after-lost-block.txt");
  EXPECT_EQ(road_.Run(true, [&] { return road_.upload_plu(h, out.c_str()); }), -1);
  EXPECT_EQ(ReadAll(out), ExpectedExport(ExpectedRecords()));
}

#ifdef _WIN32
#ifdef TOVEM_NATIVE_SIM
INSTANTIATE_TEST_SUITE_P(UnderWine, PluRoad, ::testing::Values(Transport::kWineUdp),
                         [](const auto& info) { return std::string(Name(info.param)); });
#endif
#else
INSTANTIATE_TEST_SUITE_P(Native, PluRoad, ::testing::Values(Transport::kUdp, Transport::kSerial),
                         [](const auto& info) { return std::string(Name(info.param)); });
#endif

}  // namespace
}  // namespace tovem::testing
