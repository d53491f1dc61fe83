// The smaller tables of a cloud-served scale through the exports: host
// lines in, the exact records the stand-in took, and the exact host file an
// upload writes; the texts' two tables, the dictionaries' shared one, and
// what a refused call or an unreadable file leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloud_fixture.h"
#include "data/task_codes.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "platform/paths.h"
#include "record_bytes.h"
#include "scale_comm/device_item.h"
#include "sim_process.h"

namespace tovem::testing {
namespace {

#ifndef _WIN32

struct Field {
  size_t offset;
  std::string hex;
};

// Records typed from the layouts: each a zero-filled record with its
// fields' bytes in place, back to back.
std::vector<uint8_t> Typed(size_t size, const std::vector<std::vector<Field>>& records) {
  std::vector<uint8_t> out;
  for (const auto& fields : records) {
    std::vector<uint8_t> record(size, 0);
    for (const Field& f : fields) testrec::Put(record, f.offset, f.hex);
    EXPECT_EQ(record.size(), size) << "a field runs past the record";
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

class CloudTables : public CloudTasks {
 protected:
  std::vector<TableCall> Calls() {
    std::vector<TableCall> calls;
    for (const std::string& line : standin_.TableCalls()) calls.push_back(ParseTableCall(line));
    return calls;
  }
  std::string HostFile(const std::string& name, const std::string& text) {
    const std::string path = files_.Path(name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }
  void PutTable(int table, const std::vector<uint8_t>& records) {
    std::filesystem::create_directories(std::filesystem::path(TableFile(store_.str(), table)).parent_path());
    ASSERT_TRUE(WriteWholeFile(TableFile(store_.str(), table),
                               std::string_view(reinterpret_cast<const char*>(records.data()), records.size())));
  }
  using TFileTask = TOVEM_FN(_DownloadTaretbl);
  TFileTask Export(const char* name) { return road_.lib().Get<TFileTask>(name); }
  // Runs a file task of the export in the test's mode; afterwards no
  // stream is left.
  TovemBool RunTask(const char* name, TovemHandle h, const std::string& file) {
    TFileTask task = Export(name);
    if (!task) return 0;
    return Task([&] { return task(h, file.c_str()); });
  }
};

TEST_P(CloudTables, TaresGoDownAsTheirRecordsAndComeBackWithTheTypeSigned) {
  const TovemHandle h = Device();
  const std::string down = HostFile("tare.txt", "7\tBox\t65535\t12.5\t1.5\r\n3\tBag\t1\t0\t0.25\r\n");
  EXPECT_EQ(RunTask("_DownloadTaretbl", h, down), -1);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].table, 1);
  EXPECT_EQ(calls[0].op, 0);
  EXPECT_EQ(calls[0].count, 2);
  const auto want = Typed(534, {{{0, "07 00 00 00"},
                                 {4, "03 42 6F 78"},
                                 {260, "FF FF"},
                                 {262, "00 00 00 00 00 00 F8 3F"},
                                 {270, "00 00 00 00 00 00 29 40"}},
                                {{0, "03 00 00 00"},
                                 {4, "03 42 61 67"},
                                 {260, "01 00"},
                                 {262, "00 00 00 00 00 00 D0 3F"}}});
  EXPECT_EQ(testrec::FirstDifference(calls[0].records, want), "same");
  // No frame of the VIRI link carried the table.
  EXPECT_EQ(scale_.ViriRequests(), 0u);

  const std::string up = files_.Path("tare-back.txt");
  EXPECT_EQ(RunTask("_UploadTaretbl", h, up), -1);
  EXPECT_EQ(ReadAll(up), "Box\t-1\t12.5\t1.5\r\nBag\t1\t0\t0.25\r\n");
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// Each dictionary writes its own type into the shared table and reads back
// only its own entries, in table order.
TEST_P(CloudTables, TheFourDictionariesShareOneTableByType) {
  const TovemHandle h = Device();
  struct Case {
    const char* down;
    const char* up;
    const char* host;
    std::vector<Field> record;
    const char* back;
  };
  const Case cases[] = {
      {"_DownloadCountry", "_UploadCountry", "276\tGermany\r\n",
       {{0, "14 01 00 00"}, {4, "01 00"}, {262, "07 47 65 72 6D 61 6E 79"}}, "Germany\r\n"},
      {"_DownloadSlaughterHouse", "_UploadSlaughterHouse", "12\t5\tAbattoir\r\n",
       {{0, "0C 00 00 00"}, {4, "02 00"}, {262, "08 41 62 61 74 74 6F 69 72"}, {527, "05 00 00 00"}},
       "5\tAbattoir\r\n"},
      {"_DownloadCuttinghall", "_UploadCuttinghall", "3\t9\tHall\r\n",
       {{0, "03 00 00 00"}, {4, "03 00"}, {262, "04 48 61 6C 6C"}, {527, "09 00 00 00"}}, "9\tHall\r\n"},
      // The origin file has no number column: every origin is number 0.
      {"_DownloadOrigin", "_UploadOrigin", "Farm\r\n", {{4, "04 00"}, {262, "04 46 61 72 6D"}}, "Farm\r\n"},
  };
  for (const Case& c : cases) {
    standin_.Reset();
    EXPECT_EQ(RunTask(c.down, h, HostFile("dict.txt", c.host)), -1) << c.down;
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << c.down;
    EXPECT_EQ(calls[0].table, 3);
    EXPECT_EQ(testrec::FirstDifference(calls[0].records, Typed(531, {c.record})), "same") << c.down;
  }
  // All four are in the table now; each upload finds its own.
  for (const Case& c : cases) {
    const std::string up = files_.Path("dict-back.txt");
    EXPECT_EQ(RunTask(c.up, h, up), -1) << c.up;
    EXPECT_EQ(ReadAll(up), c.back) << c.up;
  }

  // A table of the four types mixed: each upload keeps its own, in order.
  PutTable(3, Typed(531, {{{4, "02 00"}, {262, "01 41"}, {527, "01 00 00 00"}},
                          {{4, "01 00"}, {262, "02 43 31"}},
                          {{4, "03 00"}, {262, "01 48"}, {527, "02 00 00 00"}},
                          {{4, "02 00"}, {262, "01 42"}, {527, "03 00 00 00"}},
                          {{4, "04 00"}, {262, "01 4F"}},
                          {{4, "01 00"}, {262, "02 43 32"}},
                          {{4, "05 00"}, {262, "01 3F"}}}));
  const std::pair<const char*, const char*> mixed[] = {{"_UploadSlaughterHouse", "1\tA\r\n3\tB\r\n"},
                                                       {"_UploadCountry", "C1\r\nC2\r\n"},
                                                       {"_UploadCuttinghall", "2\tH\r\n"},
                                                       {"_UploadOrigin", "O\r\n"}};
  for (const auto& [up_export, back] : mixed) {
    const std::string up = files_.Path("mixed.txt");
    EXPECT_EQ(RunTask(up_export, h, up), -1) << up_export;
    EXPECT_EQ(ReadAll(up), back) << up_export;
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// 1000 bytes hold one 531-byte record; the rest is no record.
TEST_P(CloudTables, AReadKeepsWholeRecordsOnly) {
  const TovemHandle h = Device();
  PutTable(3, Typed(531, {{{4, "01 00"}, {262, "01 41"}}}));
  standin_.TableFault("remainder=469");
  const std::string up = files_.Path("countries.txt");
  EXPECT_EQ(RunTask("_UploadCountry", h, up), -1);
  EXPECT_EQ(ReadAll(up), "A\r\n");
}

TEST_P(CloudTables, DepartmentsGoAsNumberTextAndNameAndComeBackAsThePositionalList) {
  const TovemHandle h = Device();
  EXPECT_EQ(RunTask("_DownloadDepartment", h, HostFile("dep.txt", "12\tFruit\r\n7\t \r\n")), -1);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].table, 11);
  EXPECT_EQ(calls[0].count, 2);
  EXPECT_EQ(testrec::FirstDifference(
                calls[0].records,
                Typed(516, {{{0, "02 31 32"}, {256, "05 46 72 75 69 74"}, {512, "01 00 00 00"}},
                            {{0, "01 37"}, {512, "01 00 00 00"}}})),
            "same");
  const std::string up = files_.Path("dep-back.txt");
  EXPECT_EQ(RunTask("_UploadDepartment", h, up), -1);
  std::string want = "Fruit\r\n";
  for (int i = 1; i < 100; ++i) want += ".\r\n";
  EXPECT_EQ(ReadAll(up), want);
}

// The tables only ever written: one call each with the exact records.
TEST_P(CloudTables, WeightUnitsNutritionElementsAndSaleMessagesAreWrittenAsTheirRecords) {
  const TovemHandle h = Device();
  struct Case {
    const char* down;
    const char* host;
    int table;
    size_t size;
    std::vector<std::vector<Field>> records;
  };
  const Case cases[] = {
      {"_DownloadWeightUnit", "4\tkg\tKilogram\r\n", 10, 516,
       {{{0, "04 00 00 00"}, {4, "08 4B 69 6C 6F 67 72 61 6D"}, {260, "02 6B 67"}}}},
      {"_DownloadNutritionInfo", "3\tFat\t2000\t<None>\t1\t1\r\n", 12, 1048,
       {{{0, "03 00 00 00"},
         {4, "03 46 61 74"},
         {260, "00 00 00 00 00 40 9F 40"},
         {268, "06 3C 4E 6F 6E 65 3E"},
         {524, "01 00 00 00"},
         {528, "01 31"}}}},
      // The running identifiers of a collection loaded for the first time.
      {"_DownloadSalemessage", "000123\t2\t4\tA,B\r\n7\t1\t1\tC\r\n", 22, 524,
       {{{0, "00 00 00 00"}, {4, "02 00 00 00"}, {8, "04 00 00 00"}, {12, "06 30 30 30 31 32 33"}, {268, "03 41 2C 42"}},
        {{0, "01 00 00 00"}, {4, "01 00 00 00"}, {8, "01 00 00 00"}, {12, "01 37"}, {268, "01 43"}}}},
      {"_DownloadIngredients", "9\t1\t3\tEgg\r\n", 21, 524,
       {{{0, "00 00 00 00"}, {4, "01 00 00 00"}, {8, "03 00 00 00"}, {12, "01 39"}, {268, "03 45 67 67"}}}},
  };
  for (const Case& c : cases) {
    standin_.Reset();
    EXPECT_EQ(RunTask(c.down, h, HostFile("table.txt", c.host)), -1) << c.down;
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << c.down;
    EXPECT_EQ(calls[0].table, c.table) << c.down;
    EXPECT_EQ(calls[0].count, static_cast<int>(c.records.size())) << c.down;
    EXPECT_EQ(testrec::FirstDifference(calls[0].records, Typed(c.size, c.records)), "same") << c.down;
  }
}

// The task runner keeps its collections: a second load numbers on.
TEST_P(CloudTables, SaleMessageIdentifiersContinueOverASecondDownload) {
  const TovemHandle h = Device();
  const std::string file = HostFile("msg.txt", "1\t1\t1\tA\r\n2\t1\t1\tB\r\n");
  for (const char* ids : {"00 00 00 00|01 00 00 00", "02 00 00 00|03 00 00 00"}) {
    standin_.Reset();
    EXPECT_EQ(RunTask("_DownloadSalemessage", h, file), -1);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].records.size(), 2u * 524);
    EXPECT_EQ(testrec::Hex(calls[0].records, 0, 4) + "|" + testrec::Hex(calls[0].records, 524, 4), ids);
  }
}

TEST_P(CloudTables, IngredientsAreTrueWhenTheWriteIsRefusedAndSaleMessagesAreNot) {
  const TovemHandle h = Device();
  const std::string file = HostFile("msg.txt", "1\t1\t1\tA\r\n");
  standin_.TableFault("table=21");
  EXPECT_EQ(RunTask("_DownloadIngredients", h, file), -1);
  standin_.TableFault("table=22");
  EXPECT_EQ(RunTask("_DownloadSalemessage", h, file), 0);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].table, 21);
  EXPECT_EQ(calls[1].table, 22);
}

// A text line as the host writes it: number, title, 32 lines.
std::string TextLine(const std::string& number, const std::string& title, const std::vector<std::string>& lines) {
  std::vector<std::string> columns = {number, title};
  for (size_t i = 0; i < 32; ++i) columns.push_back(i < lines.size() ? lines[i] : "");
  return testrec::Join(columns) + "\r\n";
}

TEST_P(CloudTables, TextsGoAsGroupsThenAllTheLineRecordsAndComeBackWhole) {
  const TovemHandle h = Device();
  std::vector<std::string> first(32);
  first[0] = "A";
  first[31] = "Z";
  const std::string host = TextLine("5", "Hi", first) + TextLine("6", "Ho", {});
  EXPECT_EQ(RunTask("_DownloadTextmessage", h, HostFile("text.txt", host)), -1);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].table, 16);
  EXPECT_EQ(calls[0].count, 2);
  EXPECT_EQ(testrec::FirstDifference(calls[0].records,
                                     Typed(260, {{{0, "05 00 00 00"}, {4, "02 48 69"}},
                                                 {{0, "06 00 00 00"}, {4, "02 48 6F"}}})),
            "same");
  EXPECT_EQ(calls[1].table, 15);
  EXPECT_EQ(calls[1].count, 256);
  // Record i*32+j is line j+1 of text i; the six texts not sent leave
  // their records zero.
  std::vector<std::vector<Field>> lines(256);
  const char* numbers[] = {"05 00 00 00", "06 00 00 00"};
  for (size_t i = 0; i < 2; ++i) {
    for (size_t j = 0; j < 32; ++j) {
      std::string line_no = HexText({static_cast<uint8_t>(j + 1)}) + " 00 00 00";
      lines[i * 32 + j] = {{0, line_no}, {4, numbers[i]}};
    }
  }
  lines[0].push_back({8, "01 41"});
  lines[31].push_back({8, "01 5A"});
  EXPECT_EQ(testrec::FirstDifference(calls[1].records, Typed(264, lines)), "same");

  const std::string up = files_.Path("text-back.txt");
  EXPECT_EQ(RunTask("_UploadTextmessage", h, up), -1);
  EXPECT_EQ(ReadAll(up), host);
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// A line record of a text the groups do not name, or outside lines 1-32
// (the padding's line 0 among them), changes no text.
TEST_P(CloudTables, TextUploadPassesOverLinesOfNoTextAndOutsideTheTextsLines) {
  const TovemHandle h = Device();
  PutTable(16, Typed(260, {{{0, "05 00 00 00"}, {4, "01 47"}}}));
  PutTable(15, Typed(264, {{{0, "02 00 00 00"}, {4, "05 00 00 00"}, {8, "01 42"}},
                           {{0, "01 00 00 00"}, {4, "09 00 00 00"}, {8, "01 58"}},
                           {{0, "00 00 00 00"}, {4, "05 00 00 00"}, {8, "01 30"}},
                           {{0, "21 00 00 00"}, {4, "05 00 00 00"}, {8, "01 33"}},
                           {{0, "FF FF FF FF"}, {4, "05 00 00 00"}, {8, "01 2D"}},
                           {{0, "20 00 00 00"}, {4, "05 00 00 00"}, {8, "04 6C 61 73 74"}},
                           {}}));
  const std::string up = files_.Path("text.txt");
  EXPECT_EQ(RunTask("_UploadTextmessage", h, up), -1);
  std::vector<std::string> lines(32);
  lines[1] = "B";
  lines[31] = "last";
  EXPECT_EQ(ReadAll(up), TextLine("5", "G", lines));
}

TEST_P(CloudTables, MoreThanEightTextsSendNothing) {
  const TovemHandle h = Device();
  std::string host;
  for (int i = 1; i <= 9; ++i) host += TextLine(std::to_string(i), "T", {});
  EXPECT_EQ(RunTask("_DownloadTextmessage", h, HostFile("text.txt", host)), 0);
  EXPECT_TRUE(standin_.TableCalls().empty());
  // Eight fit.
  host = host.substr(0, host.rfind("9\t"));
  EXPECT_EQ(RunTask("_DownloadTextmessage", h, HostFile("text.txt", host)), -1);
  EXPECT_EQ(standin_.TableCalls().size(), 2u);
}

// Either table refused: both writes are made, in order, and the texts are
// not reported sent.
TEST_P(CloudTables, TextDownloadIsTrueOnlyWhenBothTablesAreWritten) {
  const TovemHandle h = Device();
  const std::string file = HostFile("text.txt", TextLine("1", "T", {"x"}));
  for (const char* refused : {"table=16", "table=15"}) {
    standin_.Reset();
    standin_.TableFault(refused);
    EXPECT_EQ(RunTask("_DownloadTextmessage", h, file), 0) << refused;
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u) << refused;
    EXPECT_EQ(calls[0].table, 16);
    EXPECT_EQ(calls[1].table, 15);
  }
}

// An empty host file still writes: no records and no address, and for the
// texts the whole line table of zero records.
TEST_P(CloudTables, AnEmptyHostFileWritesEmptyTables) {
  const TovemHandle h = Device();
  const std::string empty = HostFile("empty.txt", "");
  EXPECT_EQ(RunTask("_DownloadTaretbl", h, empty), -1);
  EXPECT_EQ(RunTask("_DownloadTextmessage", h, empty), -1);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  for (size_t i : {0u, 1u}) {
    EXPECT_EQ(calls[i].table, i == 0 ? 1 : 16);
    EXPECT_EQ(calls[i].count, 0);
    EXPECT_TRUE(calls[i].address_is_null);
  }
  EXPECT_EQ(calls[2].table, 15);
  EXPECT_EQ(calls[2].count, 256);
  EXPECT_EQ(calls[2].records, std::vector<uint8_t>(256 * 264, 0));
}

// A host file that cannot be read fails every download before any call.
TEST_P(CloudTables, AnUnreadableHostFileCallsNothing) {
  const TovemHandle h = Device();
  const std::string missing = files_.Path("missing.txt");
  for (const char* down : {"_DownloadDepartment", "_DownloadCountry", "_DownloadSlaughterHouse",
                           "_DownloadCuttinghall", "_DownloadOrigin", "_DownloadTaretbl", "_DownloadSalemessage",
                           "_DownloadTextmessage", "_DownloadIngredients", "_DownloadNutritionInfo",
                           "_DownloadWeightUnit"}) {
    EXPECT_EQ(RunTask(down, h, missing), 0) << down;
  }
  EXPECT_TRUE(standin_.TableCalls().empty());
}

// A refused read leaves the host file as it was; for the texts a refused
// group read does not ask for the lines.
TEST_P(CloudTables, ARefusedReadLeavesTheHostFile) {
  const TovemHandle h = Device();
  struct Case {
    const char* up;
    const char* refused;
    size_t calls;
  };
  const Case cases[] = {
      {"_UploadTaretbl", "table=1", 1},      {"_UploadCountry", "table=3", 1},
      {"_UploadDepartment", "table=11", 1},  {"_UploadTextmessage", "table=16", 1},
      {"_UploadTextmessage", "table=15", 2},
  };
  for (const Case& c : cases) {
    standin_.Reset();
    standin_.TableFault(c.refused);
    const std::string up = HostFile("kept.txt", "as it was\r\n");
    EXPECT_EQ(RunTask(c.up, h, up), 0) << c.up << " " << c.refused;
    EXPECT_EQ(ReadAll(up), "as it was\r\n") << c.up;
    EXPECT_EQ(standin_.TableCalls().size(), c.calls) << c.up << " " << c.refused;
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// Advertising lines go over the VIRI link as a VIRI-link scale's do, but
// leave no debug dump behind, even with dumps on.
TEST(CloudAdvertising, GoesOverTheLinkWithoutItsDump) {
  ScratchDir host("cloud-advertising");
  platform::SetHostDirForTests(host.str());
  ASSERT_TRUE(WriteWholeFile(platform::JoinPath(platform::HostExeDir(), "system.ini"), "[debug]\r\nopen=1\r\n"));
  TDebug debug;
  ASSERT_TRUE(debug.Enabled());
  SetGlobalDebug(&debug);
  scalesim::ViriScaleSetup s;
  s.address = kScaleAddress;
  s.pbus_config.kind = 3;
  scalesim::TableScale scale(s);
  TDeviceItem device;
  device.setmode(cmUDP);
  device.sethost(kScaleAddress);
  device.settimeout(1000);
  device.setRetryCnt(3);
  TTaskList runner;
  const std::string file = platform::JoinPath(host.str(), "ads.txt");
  ASSERT_TRUE(WriteWholeFile(file, "Hello\r\n"));

  EXPECT_TRUE(runner.ExecuteTask(device, tcDownloadAdvertising, file));
  std::vector<uint8_t> want(103, 0);
  testrec::Put(want, 0, "AA 55 48 65 6C 6C 6F");
  const auto sent = scale.viri().Joined(0x9917);
  EXPECT_EQ(testrec::FirstDifference(std::vector<uint8_t>(sent.begin(), sent.end()), want), "same");
  EXPECT_FALSE(std::filesystem::exists(platform::JoinPath(platform::DebugDir(), "Advertising.hex")));
  SetGlobalDebug(nullptr);
  platform::SetHostDirForTests({});
}

INSTANTIATE_TEST_SUITE_P(Modes, CloudTables, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Multithread" : "SingleThread"; });

#endif

#ifdef TOVEM_NATIVE_SIM

// The Windows library under wine, with the stand-in DLLs beside it and a
// native scale-sim process of kind 3: tares, a dictionary and texts down
// and back up in both modes, exact host files out.
TEST(CloudTablesUnderWine, TaresCountriesAndTextsRoundTripInBothModes) {
  CloudScale scale;
  ASSERT_TRUE(scale.ready());
  ScratchDir store("cloud-wine-store");
  HostFiles files;
  StandinControl standin;
  standin.Prepare(store.str());
  Road road;
  ASSERT_TRUE(road.Load());
  const TovemHandle h = road.add("1");
  road.config(h, scale.address().c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
  using TFileTask = TOVEM_FN(_DownloadTaretbl);
  const auto run = [&](bool multi, const char* name, const std::string& file) {
    TFileTask task = road.lib().Get<TFileTask>(name);
    const TovemBool result = task ? road.Run(multi, [&] { return task(h, file.c_str()); }) : 0;
    EXPECT_EQ(standin.LiveStreams(), 0) << "a stream left after " << name;
    return result;
  };
  const TRegionalFormat& fmt = TRegionalFormat::SystemDefault();
  const std::string tares = "Box\t-1\t" + fmt.FormatFloat(12.5) + "\t" + fmt.FormatFloat(1.5) + "\r\n";
  std::string texts = "5\tHi\tA" + std::string(31, '\t') + "Z\r\n";
  const struct {
    const char* down;
    const char* up;
    std::string host;
    std::string back;
  } cases[] = {
      {"_DownloadTaretbl", "_UploadTaretbl",
       "7\tBox\t65535\t" + fmt.FormatFloat(12.5) + "\t" + fmt.FormatFloat(1.5) + "\r\n", tares},
      {"_DownloadCountry", "_UploadCountry", "276\tGermany\r\n", "Germany\r\n"},
      {"_DownloadTextmessage", "_UploadTextmessage", texts, texts},
  };
  for (const bool multi : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.down) + (multi ? " multithread" : " single-thread"));
      const std::string down = files.Path("down.txt");
      ASSERT_TRUE(WriteWholeFile(down, c.host));
      EXPECT_EQ(run(multi, c.down, down), -1);
      const std::string up = files.Path("up.txt");
      EXPECT_EQ(run(multi, c.up, up), -1);
      EXPECT_EQ(ReadAll(up), c.back);
    }
  }
  EXPECT_EQ(standin.LiveStreams(), 0);
  road.Unload();
}

#endif

}  // namespace
}  // namespace tovem::testing
