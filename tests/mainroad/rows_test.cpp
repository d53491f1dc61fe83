// Every plain download and upload task of a VIRI-link scale, and the PLU
// download and clear, through the exports against the simulated scale's
// transcript: the command code, whether frames carry data (download) or
// ask for it (upload), the clear that goes first, and the reply time-out
// each command waits under. A row whose data kind is not built yet fails
// without a VIRI frame and writes no host file; when the kind lands, its
// row is marked landed and gets its host file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "loopback_block.h"
#include "road_fixture.h"
#include "row_fixtures.h"

namespace tovem::testing {
namespace {

// The transcript is the in-process scale's; wine cannot give that scale
// an address of its own.
#ifndef _WIN32

enum class Dir { kDown, kUp, kNone };

struct Row {
  const char* exp;      // the export
  int code;             // its task code
  Dir dir;
  uint16_t command;     // the data command (0: none)
  uint16_t clear;       // the command sent first (0: none)
  bool clear_raised;    // the clear waits under the raised time-out
  bool command_raised;  // the data command does
  bool landed;          // the data kind is built
  bool plain = false;   // the export takes no file
};

// A kind that lands sets `landed` in its rows and gives its host file in
// HostFileFor below.
const Row kRows[] = {
    {"_DownloadPLUData", 0, Dir::kDown, 0x982E, 0x9830, true, false, true},
    {"_DownloadDiscount", 1, Dir::kDown, 0x9811, 0, false, false, false},
    {"_DownloadDepartment", 2, Dir::kDown, 0x9814, 0, false, false, true},
    {"_DownloadGroup", 3, Dir::kDown, 0x9815, 0, false, false, true},
    {"_DownloadCountry", 4, Dir::kDown, 0x9819, 0, false, false, true},
    {"_DownloadLabelAd", 5, Dir::kDown, 0x983E, 0, false, false, false},
    {"_DownloadHead", 6, Dir::kDown, 0x983F, 0, false, false, false},
    {"_DownloadFoot", 7, Dir::kDown, 0x9840, 0, false, false, false},
    {"_DownloadSlaughterHouse", 8, Dir::kDown, 0x981A, 0, false, false, true},
    {"_DownloadCuttinghall", 9, Dir::kDown, 0x981D, 0, false, false, true},
    {"_DownloadOrigin", 10, Dir::kDown, 0x9816, 0, false, false, true},
    {"_DownloadTaretbl", 12, Dir::kDown, 0x9810, 0, false, false, false},
    {"_DownloadSalemessage", 13, Dir::kDown, 0x982A, 0x9831, true, false, false},
    {"_DownloadTextmessage", 14, Dir::kDown, 0x9817, 0, false, false, true},
    {"_DownloadIngredients", 16, Dir::kDown, 0x9821, 0x9832, false, false, false},
    {"_DownloadCustomBarcode", 17, Dir::kDown, 0x982D, 0, false, false, true},
    {"_DownloadSystem", 18, Dir::kDown, 0x9829, 0, false, false, false},
    {"_ClearPLUData", 20, Dir::kNone, 0, 0x9830, true, false, true, true},
    {"_DownloadNutritionInfo", 22, Dir::kDown, 0x9834, 0, false, false, false},
    {"_DownloadWeightUnit", 23, Dir::kDown, 0x9823, 0, false, false, false},
    {"_DownloadAdvertising", 24, Dir::kDown, 0x9917, 0, false, false, false},
    {"_DownloadImageDir", 25, Dir::kNone, 0, 0, false, false, true},
    {"_UploadSystem", 26, Dir::kUp, 0x6028, 0, false, false, false},
    {"_UploadCustomBarcode", 27, Dir::kUp, 0x602D, 0, false, false, true},
    {"_UploadIngredients", 28, Dir::kUp, 0x6021, 0, false, false, false},
    {"_UploadHotkey", 29, Dir::kUp, 0x6012, 0, false, false, true},
    {"_UploadTextmessage", 30, Dir::kUp, 0x6017, 0, false, false, true},
    {"_UploadSalemessage", 31, Dir::kUp, 0x6029, 0, false, false, false},
    {"_UploadTaretbl", 32, Dir::kUp, 0x6010, 0, false, false, false},
    {"_UploadTraceability", 33, Dir::kUp, 0x601B, 0, false, false, false},
    {"_UploadOrigin", 34, Dir::kUp, 0x6016, 0, false, false, true},
    {"_UploadCuttinghall", 35, Dir::kUp, 0x601D, 0, false, false, true},
    {"_UploadSlaughterHouse", 36, Dir::kUp, 0x601A, 0, false, false, true},
    {"_UploadCountry", 37, Dir::kUp, 0x6019, 0, false, false, true},
    {"_UploadGroup", 38, Dir::kUp, 0x6015, 0, false, false, true},
    {"_UploadDepartment", 39, Dir::kUp, 0x6014, 0, false, false, true},
    {"_UploadDiscount", 40, Dir::kUp, 0x6011, 0, false, false, false},
    {"_UploadPLUData", 41, Dir::kUp, 0x602E, 0, false, false, true},
    {"_UploadNutrition", 42, Dir::kUp, 0x6023, 0, false, false, false},
    {"_UploadNutritionInfo", 43, Dir::kUp, 0x6032, 0, false, false, false},
    {"_UploadImageDir", 44, Dir::kNone, 0, 0, false, false, true},
    {"_UploadLabAd", 46, Dir::kUp, 0x603E, 0, false, false, false},
    {"_UploadHead", 47, Dir::kUp, 0x603F, 0, false, false, false},
    {"_UploadFoot", 48, Dir::kUp, 0x6040, 0, false, false, false},
    {"_Download_Ch_Origin", 50, Dir::kDown, 0x9835, 0, false, false, false},
    {"_Download_Ch_Busent", 51, Dir::kDown, 0x9837, 0, false, false, false},
    {"_Download_Ch_Market", 52, Dir::kDown, 0x9838, 0, false, false, false},
    {"_RX4_SCALE_CHECK", 56, Dir::kNone, 0, 0, false, false, false},
};

// The host file a landed download reads; any file for the others, so that
// what fails them is the missing kind, not the file.
std::string HostFileFor(const Row& row) {
  if (row.code == 0) return PluFileText();
  const RowFixture* f = RowFixtureFor(row.code);
  return f && row.dir == Dir::kDown ? f->host : "1\tsomething\r\n";
}

// What the scale holds for a landed upload.
void PrepareUpload(const Row& row, scalesim::TableScale& sim) {
  if (row.code == 41) sim.viri().Fill(0x602E, ExpectedRecords());
  const RowFixture* f = RowFixtureFor(row.code);
  if (f && row.dir == Dir::kUp) sim.viri().Fill(f->table, f->image);
}

// Longer than every try under the normal time-out (a fifth of 1000 ms here)
// together, far shorter than the raised one.
constexpr int kLate = 1500;

class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.Load());
    road_.multithread(0);
  }
  void TearDown() override { road_.Unload(); }

  // Runs the row's export in this thread against a fresh scale whose first
  // answer to `late` (when given) comes kLate ms late.
  TovemBool RunRow(const Row& row, std::unique_ptr<TestScale>& scale, const std::string& file,
                   uint16_t late = 0) {
    scale.reset();  // its ports go before the next scale binds them
    scale = std::make_unique<TestScale>(Transport::kUdp, ScaleOptions{}, ScaleAddress(3));
    PrepareUpload(row, *scale->sim());
    if (late) {
      scalesim::FaultRule r;
      r.fault = scalesim::Fault::kDelay;
      r.link = "viri";
      r.command = late;
      r.param = 0;
      r.value = kLate;
      r.times = 1;
      scale->sim()->sim().AddRule(r);
    }
    TovemHandle h = road_.Device(*scale);
    Recorder::Get().Clear();
    if (row.plain) return reinterpret_cast<TovemBool(TOVEM_CALL*)(TovemHandle)>(road_.lib().Raw(row.exp))(h);
    return reinterpret_cast<TovemBool(TOVEM_CALL*)(TovemHandle, const char*)>(road_.lib().Raw(row.exp))(
        h, file.c_str());
  }

  // A late first answer is waited for under the raised time-out; under the
  // normal one the request goes out again.
  void CheckTimeout(const Row& row, uint16_t command, bool raised, const std::string& file) {
    SCOPED_TRACE(raised ? "raised time-out" : "normal time-out");
    std::unique_ptr<TestScale> scale;
    EXPECT_EQ(RunRow(row, scale, file, command), -1) << std::hex << command;
    const std::vector<int> blocks = scale->Blocks(command);
    const auto tries = std::count(blocks.begin(), blocks.end(), 0);
    if (raised) {
      EXPECT_EQ(tries, 1) << std::hex << command;
    } else {
      EXPECT_GE(tries, 2) << std::hex << command;
    }
  }

  Road road_;
  HostFiles files_;
};

TEST_F(Rows, EveryPlainTaskSendsItsCommandsUnderTheirTimeouts) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.exp);
    ASSERT_NE(road_.lib().Raw(row.exp), nullptr);
    const std::string in = files_.Path(std::to_string(row.code) + "-in.txt");
    const std::string out = files_.Path(std::to_string(row.code) + "-out.txt");
    ASSERT_TRUE(WriteWholeFile(in, HostFileFor(row)));
    const std::string& file = row.dir == Dir::kUp ? out : in;

    std::unique_ptr<TestScale> scale;
    const TovemBool result = RunRow(row, scale, file);
    if (!row.landed) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(scale->sim()->viri().Requests().empty());
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    EXPECT_EQ(result, -1);
    std::vector<uint16_t> commands;
    if (row.clear) commands.push_back(row.clear);
    if (row.command) commands.push_back(row.command);
    EXPECT_EQ(scale->Commands(), commands);
    for (const auto& f : scale->sim()->viri().Requests()) {
      if (f.command != row.command) {
        EXPECT_TRUE(f.data.empty());  // a clear carries nothing
      } else if (row.dir == Dir::kDown) {
        EXPECT_FALSE(f.data.empty());
      } else {
        EXPECT_TRUE(f.data.empty());
      }
    }
    // Each row against its own table's fixture; the PLU rows against the
    // PLU file.
    const RowFixture* fixture = RowFixtureFor(row.code);
    if (row.dir == Dir::kDown) {
      if (fixture) {
        EXPECT_EQ(scale->sim()->viri().Table(fixture->table), fixture->image);
      } else {
        EXPECT_EQ(scale->sim()->viri().Table(0x602E), ExpectedRecords());
      }
    } else if (row.dir == Dir::kUp) {
      EXPECT_EQ(ReadAll(out), fixture ? fixture->host : ExpectedExport(ExpectedRecords()));
    }
    scale.reset();
    if (row.clear) CheckTimeout(row, row.clear, row.clear_raised, file);
    if (row.command) CheckTimeout(row, row.command, row.command_raised, file);
  }
}

#endif

}  // namespace
}  // namespace tovem::testing
