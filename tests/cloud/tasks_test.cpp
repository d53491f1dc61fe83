// Cloud-served scales through the exports: the scale identifies itself as
// kind 3 over the simulated scale's P-Bus side, and its tables travel
// through the stand-in libraries beside the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "date_values.h"
#include "hex_bytes.h"
#include "loopback_block.h"
#include "platform/clock.h"
#include "record_bytes.h"
#include "road_fixture.h"
#include "scratch_dir.h"
#include "standin.h"

namespace tovem::testing {
namespace {

#ifndef _WIN32

const std::string kScaleAddress = ScaleAddress(1);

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
  void FileFault(const std::string& rule) { files_.Fault(rule); }
  int LiveStreams() { return tables_.LiveStreams() + files_.LiveStreams(); }

 private:
  Standin tables_{"JQCloudPosAPI"};
  Standin files_{"RUVivozUrerir"};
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

// The stand-in's folder of the scale: its address text as one name.
std::filesystem::path ScaleFolder(const std::string& store, const char* folder) {
  std::string name = "http___" + kScaleAddress + "_5003";
  return std::filesystem::path(store) / name / folder;
}

std::vector<std::string> ReadNames(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const std::string& call : calls) {
    if (call.find(" mode=4 ") == std::string::npos) continue;
    const size_t at = call.find(" name=") + 6;
    names.push_back(call.substr(at, call.find(" mode=") - at));
  }
  return names;
}

TEST_P(CloudTasks, ImageFetchPassesOverNamesThatAreNoPlainFileNames) {
  const bool multi = GetParam();
  const auto image = ScaleFolder(store_.str(), "Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  ASSERT_TRUE(WriteWholeFile((image / "b.bmp").string(), "BBB"));
  for (const char* name : {"..\\up.bmp", "../up.bmp", "CON", "", "c:d.bmp"}) {
    standin_.FileFault(std::string("listed=") + name);
  }
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  ASSERT_NE(upload_dir, nullptr);
  const TovemHandle h = Device();

  // The plain names arrive; the others are never asked for; the fetch
  // does not report success.
  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(ReadNames(standin_.FileCalls()), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(ReadAll(pc + "/a.bmp"), "AA");
  EXPECT_EQ(ReadAll(pc + "/b.bmp"), "BBB");
  EXPECT_FALSE(std::filesystem::exists(files_.Path("up.bmp")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc), std::filesystem::directory_iterator()), 2);
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, ImageFetchGoesOnPastAFileItCannotWrite) {
  const bool multi = GetParam();
  const auto image = ScaleFolder(store_.str(), "Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  ASSERT_TRUE(WriteWholeFile((image / "b.bmp").string(), "BBB"));
  // A folder where a.bmp would go: the file cannot be created.
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc + "/a.bmp");
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(ReadNames(standin_.FileCalls()), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(ReadAll(pc + "/b.bmp"), "BBB");
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, AFolderTheScaleCannotListFetchesNothing) {
  const bool multi = GetParam();
  const auto image = ScaleFolder(store_.str(), "Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  standin_.FileFault("listing");
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_TRUE(ReadNames(standin_.FileCalls()).empty());
  EXPECT_TRUE(std::filesystem::is_empty(pc));
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, ImageFolderRoundTripsAndASubfolderEndsTheSend) {
  const bool multi = GetParam();
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  ASSERT_TRUE(WriteWholeFile(pc + "/logo.bmp", "LOGO"));
  auto download_dir = TOVEM_GET(road_.lib(), _DownloadImageDir);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return download_dir(h, (pc + "/").c_str()); }), -1);
  const std::string back = files_.Path("back");
  std::filesystem::create_directories(back);
  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (back + "/").c_str()); }), -1);
  EXPECT_EQ(ReadAll(back + "/logo.bmp"), "LOGO");

  std::filesystem::create_directories(pc + "/sub");
  EXPECT_EQ(road_.Run(multi, [&] { return download_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, LabelDataGoesToTheLabelFolderAsTheNextNumber) {
  const bool multi = GetParam();
  // The host names the file with an extension; the file sent is the one
  // without it.
  ASSERT_TRUE(WriteWholeFile(files_.Path("label"), "LBL"));
  ASSERT_TRUE(WriteWholeFile(files_.Path("label.bin"), "not this one"));
  auto label_data = TOVEM_GET(road_.lib(), _DownloadLabelBakMapData);
  auto label_back = TOVEM_GET(road_.lib(), _UploadLabelBakMapData);
  const TovemHandle h = Device();

  struct Case {
    int32_t label;
    const char* stored;
  };
  const Case cases[] = {{4, "5.tbl"}, {-1, "0.tbl"}, {2147483647, "-2147483648.tbl"}};
  for (const Case& c : cases) {
    EXPECT_EQ(road_.Run(multi, [&] { return label_data(h, c.label, files_.Path("label.bin").c_str()); }), -1)
        << c.label;
    EXPECT_EQ(ReadAll((ScaleFolder(store_.str(), "Label") / c.stored).string()), "LBL") << c.stored;
  }
  // A file that is not there sends nothing.
  const size_t calls = standin_.FileCalls().size();
  EXPECT_EQ(road_.Run(multi, [&] { return label_data(h, 1, files_.Path("none.bin").c_str()); }), 0);
  EXPECT_EQ(standin_.FileCalls().size(), calls);

  // The upload fetches the whole folder, whatever label it names.
  const std::string pc = files_.Path("labels");
  std::filesystem::create_directories(pc);
  EXPECT_EQ(road_.Run(multi, [&] { return label_back(h, 7, (pc + "/").c_str()); }), -1);
  for (const Case& c : cases) EXPECT_EQ(ReadAll(pc + "/" + c.stored), "LBL") << c.stored;
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, TwoScalesAtOnceKeepTheirOwnTables) {
  const bool multi = GetParam();
  scalesim::ViriScaleSetup s;
  s.address = ScaleAddress(2);
  s.pbus_config.kind = 3;
  scalesim::TableScale second(s);
  const std::string one = files_.Path("one.txt");
  const std::string two = files_.Path("two.txt");
  ASSERT_TRUE(WriteWholeFile(one, "11\t0\t4\t7011\tOne\r\n"));
  ASSERT_TRUE(WriteWholeFile(two, "21\t0\t4\t7021\tTwo\r\n22\t0\t4\t7022\tTwo too\r\n"));
  const TovemHandle h1 = Device();
  const TovemHandle h2 = road_.add("2");
  road_.config(h2, ScaleAddress(2).c_str(), "", "2", 9600, 0, RecordProgress, RecordError, RecordComplete);

  road_.multithread(multi ? 1 : 0);
  if (multi) {
    // Both queued before either ends.
    const size_t before = Recorder::Get().Count('c');
    EXPECT_EQ(road_.download_plu(h1, one.c_str()), 0);
    EXPECT_EQ(road_.download_plu(h2, two.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().Count('c') >= before + 2; }));
    for (const HostEvent& e : Recorder::Get().Of('c')) EXPECT_EQ(e.a, -1);
  } else {
    EXPECT_EQ(road_.download_plu(h1, one.c_str()), -1);
    EXPECT_EQ(road_.download_plu(h2, two.c_str()), -1);
  }
  const std::string back1 = files_.Path("back1.txt");
  const std::string back2 = files_.Path("back2.txt");
  EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h1, back1.c_str()); }), -1);
  EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h2, back2.c_str()); }), -1);
  TPLUItems a;
  a.LoadFromString(ReadAll(back1), TRegionalFormat::SystemDefault());
  TPLUItems b;
  b.LoadFromString(ReadAll(back2), TRegionalFormat::SystemDefault());
  ASSERT_EQ(a.Count(), 1);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(a.GetItem(0).PLUNo, 11);
  EXPECT_EQ(b.GetItem(1).name1, "Two too");
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// ---------------------------------------------------------------- traceability, discounts, nutrition

// One table call of the stand-in's log: its 18 packed bytes as hex, its
// table, op and count, and the records a write carried.
struct LoggedTableCall {
  std::string packed;
  int table = -1;
  int op = -1;
  int count = -1;
  std::vector<uint8_t> records;
};

LoggedTableCall ParseLoggedCall(const std::string& line) {
  const auto value = [&](const char* key) -> std::string {
    const size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + std::strlen(key);
    return line.substr(from, line.find(' ', from) - from);
  };
  LoggedTableCall call;
  call.packed = value("ProcData ");
  call.table = std::stoi(value(" table="));
  call.op = std::stoi(value(" op="));
  call.count = std::stoi(value(" count="));
  call.records = HexBytes(value(" records="));
  return call;
}

std::vector<LoggedTableCall> ParseLoggedCalls(const std::vector<std::string>& lines) {
  std::vector<LoggedTableCall> calls;
  for (const std::string& line : lines) calls.push_back(ParseLoggedCall(line));
  return calls;
}

// Record `index` of a write's records.
std::vector<uint8_t> RecordOf(const LoggedTableCall& call, size_t size, size_t index) {
  if (call.records.size() < (index + 1) * size) return {};
  return std::vector<uint8_t>(call.records.begin() + static_cast<std::ptrdiff_t>(index * size),
                              call.records.begin() + static_cast<std::ptrdiff_t>((index + 1) * size));
}

struct TypedField {
  size_t offset;
  const char* hex;
};

std::vector<uint8_t> TypedRecord(size_t size, std::initializer_list<TypedField> fields) {
  std::vector<uint8_t> record(size, 0);
  for (const TypedField& f : fields) testrec::Put(record, f.offset, f.hex);
  EXPECT_EQ(record.size(), size) << "a field runs past the record";
  return record;
}

double LocalNowDays() {
  const platform::LocalDateTime now = platform::LocalNow();
  return Dt(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

constexpr size_t kTraceSize = 580;
constexpr size_t kDetailSize = 600;
constexpr size_t kMasterSize = 260;
constexpr size_t kNutritionItemSize = 808;
constexpr size_t kNutritionMainSize = 1284;

TEST_P(CloudTasks, TraceabilityGoesAsItStandsBlankCodesAndDatesIncluded) {
  const std::string down = files_.Path("trace.txt");
  ASSERT_TRUE(WriteWholeFile(down,
                             "123\tAB\t7\t1.5\t2\t12.5\t3\t261226\t9\t1\t2\t3\t4\r\n"
                             // No traceability code, and an LF code that is no number.
                             "12a\t\t0\t0\t0\t0\t0\t2026-12-26 10:30:00\t0\t0\t0\t0\t0\r\n"
                             // No date: the scale gets the PC's.
                             "5\tCD\t0\t0\t0\t0\t0\t\t0\t0\t0\t0\t0\r\n"));
  auto download = TOVEM_GET(road_.lib(), _DownloadTraceability);
  const TovemHandle h = Device();
  const double before = LocalNowDays();
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);
  const double after = LocalNowDays() + 1.0 / 86400;

  const auto calls = ParseLoggedCalls(standin_.TableCalls());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].table, 7);
  EXPECT_EQ(calls[0].op, 0);
  ASSERT_EQ(calls[0].count, 3);
  const auto first = TypedRecord(kTraceSize, {{4, "03 31 32 33"},
                                              {260, "7B 00 00 00"},
                                              {264, "01 00 00 00"},
                                              {268, "02 00 00 00"},
                                              {272, "03 00 00 00"},
                                              {276, "04 00 00 00"},
                                              {280, "02 41 42"},
                                              {536, "07 00 00 00"},
                                              {540, "00 00 00 00 00 00 F8 3F"},
                                              {548, "00 00 00 00 00 00 00 40"},
                                              {556, "00 00 00 00 00 00 29 40"},
                                              {564, "03 00 00 00"},
                                              {568, "00 00 00 00 C0 A5 E6 40"},
                                              {576, "09 00 00 00"}});
  EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kTraceSize, 0), first), "same");
  // The host file keeps the day only.
  const auto second = TypedRecord(kTraceSize, {{4, "03 31 32 61"}, {568, "00 00 00 00 C0 A5 E6 40"}});
  EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kTraceSize, 1), second), "same");
  auto third = RecordOf(calls[0], kTraceSize, 2);
  ASSERT_EQ(third.size(), kTraceSize);
  double now = 0;
  std::memcpy(&now, &third[568], 8);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  std::fill(third.begin() + 568, third.begin() + 576, 0);
  EXPECT_EQ(testrec::FirstDifference(third, TypedRecord(kTraceSize, {{4, "01 35"}, {260, "05"}, {280, "02 43 44"}})),
            "same");

  // An empty host file still writes the table, with no records and no
  // address; one that cannot be read writes nothing.
  standin_.Prepare(store_.str());
  ASSERT_TRUE(WriteWholeFile(down, ""));
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);
  const auto empty = ParseLoggedCalls(standin_.TableCalls());
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].table, 7);
  EXPECT_EQ(empty[0].count, 0);
  EXPECT_EQ(empty[0].packed.substr(28), "00000000");
  standin_.Prepare(store_.str());
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, files_.Path("none.txt").c_str()); }), 0);
  EXPECT_TRUE(standin_.TableCalls().empty());
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, TraceabilityComesBackWithCodesAsNumbersAndDatesAsText) {
  const auto a = TypedRecord(kTraceSize, {{0, "01 00 00 00"},
                                          {4, "03 39 39 39"},
                                          {260, "7B 00 00 00"},
                                          {264, "01 00 00 00"},
                                          {268, "02 00 00 00"},
                                          {272, "03 00 00 00"},
                                          {276, "04 00 00 00"},
                                          {280, "02 41 42"},
                                          {536, "07 00 00 00"},
                                          {540, "00 00 00 00 00 00 F8 3F"},
                                          {548, "00 00 00 00 00 00 00 40"},
                                          {556, "00 00 00 00 00 00 29 40"},
                                          {564, "03 00 00 00"},
                                          {568, "00 00 00 00 CE A5 E6 40"},
                                          {576, "09 00 00 00"}});
  const auto b = TypedRecord(kTraceSize, {{4, "03 31 32 61"}, {568, "00 00 00 00 C0 A5 E6 40"}});
  std::vector<uint8_t> table = a;
  table.insert(table.end(), b.begin(), b.end());
  const std::string stored = ScaleFolder(store_.str(), "table7.bin").string();
  std::filesystem::create_directories(std::filesystem::path(stored).parent_path());
  ASSERT_TRUE(WriteWholeFile(stored, std::string(table.begin(), table.end())));
  // Bytes after the last whole record are no record.
  Standin tables("JQCloudPosAPI");
  tables.Fault("remainder=100");
  auto upload = TOVEM_GET(road_.lib(), _UploadTraceability);
  const TovemHandle h = Device();
  const std::string up = files_.Path("trace-back.txt");

  const std::string want =
      "123\tAB\t7\t1.5\t2\t12.5\t3\t2026-12-26 10:30:00\t9\t1\t2\t3\t4\r\n"
      "0\t\t0\t0\t0\t0\t0\t2026-12-26\t0\t0\t0\t0\t0\r\n";
  EXPECT_EQ(road_.Run(GetParam(), [&] { return upload(h, up.c_str()); }), -1);
  EXPECT_EQ(ReadAll(up), want);

  // A read the library refuses leaves the host file as it was.
  tables.Fault("table=7");
  EXPECT_EQ(road_.Run(GetParam(), [&] { return upload(h, up.c_str()); }), 0);
  EXPECT_EQ(ReadAll(up), want);
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

std::string DiscountLine(int id) {
  return "2\t2025-01-01 12:00:00\t2025-01-31 18:00:00\t0.25\t4\t3\t250\t10\t0.5\t1\t" + std::to_string(id) + "\r\n";
}

TEST_P(CloudTasks, DiscountsGoAsDetailsThenAMasterPerRunOfIds) {
  struct Case {
    std::vector<int> ids;
    std::vector<const char*> masters;  // their id fields, in order
  };
  const Case cases[] = {
      {{5, 5, 5, 7, 7, 7, 5}, {"05 00 00 00", "07 00 00 00", "05 00 00 00"}},
      // The run before the first id starts at 0: a head of zeros has none.
      {{0, 0, 3}, {"03 00 00 00"}},
  };
  auto download = TOVEM_GET(road_.lib(), _DownloadDiscount);
  const TovemHandle h = Device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.size());
    standin_.Prepare(store_.str());
    std::string text;
    for (const int id : c.ids) text += DiscountLine(id);
    const std::string down = files_.Path("discount.txt");
    ASSERT_TRUE(WriteWholeFile(down, text));
    EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);

    const auto calls = ParseLoggedCalls(standin_.TableCalls());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].table, 8);
    ASSERT_EQ(calls[0].count, static_cast<int>(c.ids.size()));
    for (size_t i = 0; i < c.ids.size(); ++i) {
      const std::string id = testrec::Hex({static_cast<uint8_t>(c.ids[i]), 0, 0, 0});
      const std::string position = testrec::Hex({static_cast<uint8_t>(i % 3 + 1), 0, 0, 0});
      const auto want = TypedRecord(kDetailSize, {{0, id.c_str()},
                                                  {4, position.c_str()},
                                                  {272, "00 00 00 00 50 4B E6 40"},
                                                  {280, "00 00 00 00 18 4F E6 40"},
                                                  {288, "02 00 00 00"},
                                                  {292, "00 00 00 00 00 00 24 40"},
                                                  {300, "00 00 00 00 00 00 E0 3F"},
                                                  {308, "00 00 00 00 00 00 D0 3F"},
                                                  {316, "00 00 00 00 00 00 10 40"},
                                                  {324, "00 00 00 00 00 00 08 40"},
                                                  {332, "00 00 00 00 00 40 6F 40"},
                                                  {596, "01 00 00 00"}});
      EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kDetailSize, i), want), "same") << i;
    }
    EXPECT_EQ(calls[1].table, 9);
    ASSERT_EQ(calls[1].count, static_cast<int>(c.masters.size()));
    for (size_t i = 0; i < c.masters.size(); ++i) {
      const std::string text = std::string("01 3") + c.masters[i][1];
      const auto want = TypedRecord(kMasterSize, {{0, c.masters[i]}, {4, text.c_str()}});
      EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[1], kMasterSize, i), want), "same") << i;
    }
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, NutritionGoesAsRowsThenAMainRecordPerRunOfMainIds) {
  const std::string down = files_.Path("nutrition.txt");
  ASSERT_TRUE(WriteWholeFile(down,
                             "42\tSoup\t250g\t2\t3\t6\t7.5\t20\t8\tg\tFat\t300\r\n"
                             "42\tSoup\t250g\t2\t3\t7\t1\t5\t0\tmg\tSalt\t300\r\n"
                             "43\tBread\t50g\t10\t1\t6\t2\t3\t0\tg\tFat\t301\r\n"
                             "44\tCake\t80g\t4\t1\t6\t4\t10\t0\tg\tFat\t300\r\n"));
  auto download = TOVEM_GET(road_.lib(), _DownloadNutrition);
  const TovemHandle h = Device();
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);

  const auto calls = ParseLoggedCalls(standin_.TableCalls());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].table, 13);
  ASSERT_EQ(calls[0].count, 4);
  EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kNutritionItemSize, 0),
                                     TypedRecord(kNutritionItemSize, {{0, "2C 01 00 00"},
                                                                      {4, "06 00 00 00"},
                                                                      {8, "03 46 61 74"},
                                                                      {264, "00 00 00 00 00 00 1E 40"},
                                                                      {272, "00 00 00 00 00 00 34 40"},
                                                                      {280, "01 67"},
                                                                      {540, "08 00 00 00"},
                                                                      {552, "02 34 32"}})),
            "same");
  EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kNutritionItemSize, 2),
                                     TypedRecord(kNutritionItemSize, {{0, "2D 01 00 00"},
                                                                      {4, "06 00 00 00"},
                                                                      {8, "03 46 61 74"},
                                                                      {264, "00 00 00 00 00 00 00 40"},
                                                                      {272, "00 00 00 00 00 00 08 40"},
                                                                      {280, "01 67"},
                                                                      {552, "02 34 33"}})),
            "same");
  EXPECT_EQ(calls[1].table, 14);
  ASSERT_EQ(calls[1].count, 3);
  // Each main record is made from the first row of its run.
  const std::vector<uint8_t> mains[] = {
      TypedRecord(kNutritionMainSize,
                  {{0, "2C 01 00 00"}, {4, "02 34 32"}, {260, "04 53 6F 75 70"}, {516, "04 32 35 30 67"}, {772, "01 32"}}),
      TypedRecord(kNutritionMainSize, {{0, "2D 01 00 00"},
                                       {4, "02 34 33"},
                                       {260, "05 42 72 65 61 64"},
                                       {516, "03 35 30 67"},
                                       {772, "02 31 30"}}),
      TypedRecord(kNutritionMainSize,
                  {{0, "2C 01 00 00"}, {4, "02 34 34"}, {260, "04 43 61 6B 65"}, {516, "03 38 30 67"}, {772, "01 34"}}),
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[1], kNutritionMainSize, i), mains[i]), "same") << i;
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// Both tables are always written, in order; the download succeeds only
// when both writes do. An empty host file still writes both, with no
// records and no address; a host file that cannot be read writes nothing.
TEST_P(CloudTasks, DiscountsAndNutritionWriteBothTablesAndNeedBoth) {
  struct Kind {
    const char* name;
    TOVEM_FN(_DownloadDiscount) download;
    int first;
    int second;
    std::string line;
  };
  const Kind kinds[] = {
      {"discounts", TOVEM_GET(road_.lib(), _DownloadDiscount), 8, 9, DiscountLine(5)},
      {"nutrition", TOVEM_GET(road_.lib(), _DownloadNutrition), 13, 14,
       "42\tSoup\t250g\t2\t3\t6\t7.5\t20\t8\tg\tFat\t300\r\n"},
  };
  struct Case {
    const char* fault;  // "first", "second" or ""
    bool empty;
    TovemBool result;
  };
  const Case cases[] = {
      {"", false, -1}, {"first", false, 0}, {"second", false, 0}, {"", true, -1}, {"first", true, 0},
  };
  const TovemHandle h = Device();
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k.name) + " fault=" + c.fault + (c.empty ? " empty" : ""));
      standin_.Prepare(store_.str());
      Standin tables("JQCloudPosAPI");
      const std::string fault = c.fault;
      if (fault == "first") tables.Fault("table=" + std::to_string(k.first));
      if (fault == "second") tables.Fault("table=" + std::to_string(k.second));
      const std::string down = files_.Path("both.txt");
      ASSERT_TRUE(WriteWholeFile(down, c.empty ? std::string() : k.line));
      EXPECT_EQ(road_.Run(GetParam(), [&] { return k.download(h, down.c_str()); }), c.result);
      const auto calls = ParseLoggedCalls(standin_.TableCalls());
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].table, k.first);
      EXPECT_EQ(calls[1].table, k.second);
      for (const LoggedTableCall& call : calls) {
        EXPECT_EQ(call.op, 0);
        if (!c.empty) continue;
        EXPECT_EQ(call.count, 0);
        // The packed call's last four bytes: the records' address.
        EXPECT_EQ(call.packed.substr(28), "00000000");
      }
    }
    standin_.Prepare(store_.str());
    EXPECT_EQ(road_.Run(GetParam(), [&] { return k.download(h, files_.Path("none.txt").c_str()); }), 0);
    EXPECT_TRUE(standin_.TableCalls().empty()) << k.name;
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CloudTasks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Multithread" : "SingleThread"; });

// The port the settings file names reaches the label tasks only until the
// first task of the cloud dispatcher.
TEST(CloudSettings, ListenPortServesTheLabelTasksUntilTheFirstDispatcherTask) {
  scalesim::ViriScaleSetup s;
  s.address = kScaleAddress;
  s.pbus_config.kind = 3;
  scalesim::TableScale scale(s);
  ScratchDir store("cloud-port");
  HostFiles files;
  StandinControl standin;
  standin.Prepare(store.str());
  // The file is read once, at load; it goes at once so that no other test
  // program beside us reads it.
  const std::string ini = platform::JoinPath(platform::HostExeDir(), "VIDazIduzured.ini");
  ASSERT_TRUE(WriteWholeFile(ini, "[HTTPServer]\r\nListenPort=6000\r\n"));
  Road road;
  const bool loaded = road.Load();
  std::filesystem::remove(ini);
  ASSERT_TRUE(loaded);
  auto label_data = TOVEM_GET(road.lib(), _DownloadLabelBakMapData);
  road.multithread(0);
  const TovemHandle h = road.add("1");
  road.config(h, kScaleAddress.c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
  ASSERT_TRUE(WriteWholeFile(files.Path("label"), "L"));
  const std::string plu = files.Path("plu.txt");
  ASSERT_TRUE(WriteWholeFile(plu, "1\r\n"));

  EXPECT_EQ(label_data(h, 0, files.Path("label.bin").c_str()), -1);
  EXPECT_EQ(road.download_plu(h, plu.c_str()), -1);
  EXPECT_EQ(label_data(h, 0, files.Path("label.bin").c_str()), -1);
  // The two label calls first, then the table call between them.
  std::vector<std::string> urls;
  auto url_of = [](const std::string& call) {
    const size_t at = call.find("url=");
    return call.substr(at, call.find(" proc=") - at);
  };
  for (const std::string& call : standin.FileCalls()) urls.push_back(url_of(call));
  for (const std::string& call : standin.TableCalls()) urls.push_back(url_of(call));
  const std::string base = "url=http://" + kScaleAddress;
  EXPECT_EQ(urls, (std::vector<std::string>{base + ":6000", base + ":5003", base + ":5003"}));
  road.Unload();
}

// Our library alone in a folder of its own, or beside one cloud library, or
// beside a file under a cloud library's name that lacks its functions: it
// loads, the cloud tasks that need the missing library are false with no
// call, and everything else works.
TEST(CloudLibrariesMissing, OnlyTheTasksThatNeedThemFail) {
  enum Beside { kNone, kFilesOnly, kTablesIncomplete };
  for (const Beside beside : {kNone, kFilesOnly, kTablesIncomplete}) {
    SCOPED_TRACE(::testing::Message() << "case " << beside);
    scalesim::ViriScaleSetup s;
    s.address = kScaleAddress;
    s.pbus_config.kind = 3;
    scalesim::TableScale scale(s);
    ScratchDir dir("cloud-alone");
    ScratchDir store("cloud-alone-store");
    HostFiles files;
    namespace fs = std::filesystem;
    const fs::path bin = platform::HostExeDir();
    fs::copy_file(bin / TOVEM_LIB_FILE, fs::path(dir.str()) / TOVEM_LIB_FILE);
    if (beside != kNone) fs::copy_file(bin / "RUVivozUrerir.so", fs::path(dir.str()) / "RUVivozUrerir.so");
    // The file library exports none of the table library's functions.
    if (beside == kTablesIncomplete) fs::copy_file(bin / "RUVivozUrerir.so", fs::path(dir.str()) / "JQCloudPosAPI.so");
    platform::DynamicLibrary files_copy;
    if (beside != kNone) {
      ASSERT_TRUE(files_copy.Open((fs::path(dir.str()) / "RUVivozUrerir.so").string()));
      reinterpret_cast<void (*)(const char*)>(files_copy.Symbol("Standin_SetStore"))(store.str().c_str());
    }

    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.Open((fs::path(dir.str()) / TOVEM_LIB_FILE).string())) << lib.LastError();
    auto add = reinterpret_cast<TOVEM_FN(_AddDevice)>(lib.Symbol("_AddDevice"));
    auto config = reinterpret_cast<TOVEM_FN(_Config)>(lib.Symbol("_Config"));
    auto download_plu = reinterpret_cast<TOVEM_FN(_DownloadPLUData)>(lib.Symbol("_DownloadPLUData"));
    auto clear_plu = reinterpret_cast<TOVEM_FN(_ClearPLUData)>(lib.Symbol("_ClearPLUData"));
    auto download_dir = reinterpret_cast<TOVEM_FN(_DownloadImageDir)>(lib.Symbol("_DownloadImageDir"));
    auto group = reinterpret_cast<TOVEM_FN(_DownloadGroup)>(lib.Symbol("_DownloadGroup"));
    auto multithread = reinterpret_cast<TOVEM_FN(_Multithread)>(lib.Symbol("_Multithread"));
    ASSERT_TRUE(add && config && multithread && download_plu && clear_plu && download_dir && group);
    multithread(0);
    const TovemHandle h = add("1");
    config(h, kScaleAddress.c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    const std::string plu = files.Path("plu.txt");
    ASSERT_TRUE(WriteWholeFile(plu, "1\r\n"));
    const std::string pc = files.Path("img");
    fs::create_directories(pc);
    ASSERT_TRUE(WriteWholeFile(pc + "/a.bmp", "A"));

    // Twice: a later task tries the binding again and fails the same way.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(download_plu(h, plu.c_str()), 0);
      EXPECT_EQ(download_dir(h, (pc + "/").c_str()), beside == kNone ? 0 : -1);
    }
    if (beside != kNone) {
      EXPECT_EQ(ReadAll((ScaleFolder(store.str(), "Image") / "a.bmp").string()), "A");
    }
    // What needs no cloud library is unaffected.
    EXPECT_EQ(group(h, plu.c_str()), -1);
    EXPECT_EQ(clear_plu(h), -1);
    EXPECT_FALSE(scale.viri().Requests().empty());
    lib.Close();
  }
}

#endif

}  // namespace
}  // namespace tovem::testing
