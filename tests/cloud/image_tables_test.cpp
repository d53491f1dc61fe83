// Traceability, time discounts and PLU nutrition of a cloud-served scale
// through the exports, in both modes: host lines in, the exact records the
// stand-in took (typed from the layouts), and the exact host file the
// traceability upload writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cloud_fixture.h"
#include "date_values.h"
#include "platform/clock.h"
#include "record_bytes.h"

namespace tovem::testing {
namespace {

#ifndef _WIN32

using testrec::Typed;

// Each test puts host lines or stored table bytes in place, runs an export through road_.Run in
// the mode GetParam() picks, and then checks the table calls standin_ logged or the host file left
// behind. The fixture members used here come from CloudTasks; this class adds just the parsed view
// of the log.
class CloudImageTables : public CloudTasks {
 protected:
  // The log's order is kept, so calls[0] is the first table touched; the checks that details go
  // before masters depend on that. Op tells a write, 0 here, from other calls.
  std::vector<TableCall> Calls() {
    std::vector<TableCall> calls;
    for (const std::string& line : standin_.TableCalls()) calls.push_back(ParseTableCall(line));
    return calls;
  }
};

// Record `index` of a write's records.
std::vector<uint8_t> RecordOf(const TableCall& call, size_t size, size_t index) {
  // A record that is not wholly there comes back empty, so a short write fails the comparison
  // instead of reading past the end. With a size of 580, index 2 needs 1740 bytes.
  if (call.records.size() < (index + 1) * size) return {};
  return std::vector<uint8_t>(call.records.begin() + static_cast<std::ptrdiff_t>(index * size),
                              call.records.begin() + static_cast<std::ptrdiff_t>((index + 1) * size));
}

// Counts in days with the time as a fraction, the same unit as the date fields of the records, so
// the two compare directly. The value is cut to whole seconds.
double LocalNowDays() {
  const platform::LocalDateTime now = platform::LocalNow();
  return Dt(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

// The sizes are strides: RecordOf finds record i at i * size, so a wrong one shifts each record
// after the first. A text field takes 256 bytes, a length byte and room for 255 characters, which
// is why a master is 260: a 4-byte id and one text.
constexpr size_t kTraceSize = 580;
constexpr size_t kDetailSize = 600;
constexpr size_t kMasterSize = 260;
constexpr size_t kNutritionItemSize = 808;
// The texts start at 4, 260, 516 and 772. The 256 bytes from 1028 to the end are expected to stay
// zero.
constexpr size_t kNutritionMainSize = 1284;

// The three rows cover a full line, a line with a code that is no number, and a line without a
// date. None is skipped or turned away: the write carries three records in file order.
TEST_P(CloudImageTables, TraceabilityGoesAsItStandsBlankCodesAndDatesIncluded) {
  const std::string down = files_.Path("trace.txt");
  ASSERT_TRUE(WriteWholeFile(down,
                             "123\tAB\t7\t1.5\t2\t12.5\t3\t261226\t9\t1\t2\t3\t4\r\n"
                             // No traceability code, and an LF code that is no number.
                             "12a\t\t0\t0\t0\t0\t0\t2026-12-26 10:30:00\t0\t0\t0\t0\t0\r\n"
                             // No date: the scale gets the PC's.
                             "5\tCD\t0\t0\t0\t0\t0\t\t0\t0\t0\t0\t0\r\n"));
  auto download = TOVEM_GET(road_.lib(), _DownloadTraceability);
  const TovemHandle h = Device();
  // Taken before the call and again after it, so that the date filled in for the third row can be
  // held between two readings of the same clock.
  const double before = LocalNowDays();
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);
  // One second, 1/86400 of a day, is added because LocalNowDays drops the part of a second;
  // without it a date stamped late in the same second could lie above the bound.
  const double after = LocalNowDays() + 1.0 / 86400;

  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].table, 7);
  EXPECT_EQ(calls[0].op, 0);
  ASSERT_EQ(calls[0].count, 3);
  // The first column lands twice, as the text "123" at 4 and as the number 123 (7B) at 260. The
  // last four columns go to 264 to 276, ahead of the second column's text at 280. 261226 is read
  // as year, month, day and becomes day 46382, the double at 568. Bytes 0 to 3 stay zero.
  const auto first = Typed(kTraceSize, {{4, "03 31 32 33"},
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
  const auto second = Typed(kTraceSize, {{4, "03 31 32 61"}, {568, "00 00 00 00 C0 A5 E6 40"}});
  // "12a" is kept as text at 4 while its number at 260 stays 0. The 10:30:00 of the host line is
  // gone: the date is the same whole day 46382 as in the first record.
  EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kTraceSize, 1), second), "same");
  auto third = RecordOf(calls[0], kTraceSize, 2);
  // RecordOf may have given an empty vector, and the copy below reads bytes 568 to 575, so the
  // size has to be settled first.
  ASSERT_EQ(third.size(), kTraceSize);
  double now = 0;
  // Copied out bytewise, since a double inside a byte vector need not be aligned.
  std::memcpy(&now, &third[568], 8);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  // The date has been checked against its bounds and differs from run to run; zeroing it lets the
  // remaining bytes be compared exactly.
  std::fill(third.begin() + 568, third.begin() + 576, 0);
  EXPECT_EQ(testrec::FirstDifference(third, Typed(kTraceSize, {{4, "01 35"}, {260, "05"}, {280, "02 43 44"}})),
            "same");

  // An empty host file still writes the table, with no records and no
  // address; one that cannot be read writes nothing.
  standin_.Prepare(store_.str());
  // Prepare has started a fresh log, so the single call found below belongs to this download and
  // not to the one before.
  ASSERT_TRUE(WriteWholeFile(down, ""));
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);
  const auto empty = Calls();
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].table, 7);
  EXPECT_EQ(empty[0].count, 0);
  EXPECT_TRUE(empty[0].address_is_null);
  standin_.Prepare(store_.str());
  // none.txt is never created, so the read of the host file fails and the export answers 0, where
  // a success is -1.
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, files_.Path("none.txt").c_str()); }), 0);
  EXPECT_TRUE(standin_.TableCalls().empty());
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudImageTables, TraceabilityComesBackWithCodesAsNumbersAndDatesAsText) {
  // The text at 4 says 999 and the number at 260 says 123 on purpose: the line expected below
  // starts with 123, which shows that the upload takes the number and ignores the text. The date
  // is day 46382.4375, and 0.4375 of a day is 10:30.
  const auto a = Typed(kTraceSize, {{0, "01 00 00 00"},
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
  // A text code with no number beside it comes back as 0, so "12a" does not survive the way up.
  // Its date is a whole day and is written without a time.
  const auto b = Typed(kTraceSize, {{4, "03 31 32 61"}, {568, "00 00 00 00 C0 A5 E6 40"}});
  std::vector<uint8_t> table = a;
  table.insert(table.end(), b.begin(), b.end());
  const std::string stored = TableFile(store_.str(), 7);
  // No download has run here, so the table's folder may not exist yet. Placing the bytes directly
  // keeps this test independent of the download's own encoding.
  std::filesystem::create_directories(std::filesystem::path(stored).parent_path());
  ASSERT_TRUE(WriteWholeFile(stored, std::string(table.begin(), table.end())));
  // Bytes after the last whole record are no record.
  standin_.TableFault("remainder=100");
  auto upload = TOVEM_GET(road_.lib(), _UploadTraceability);
  const TovemHandle h = Device();
  const std::string up = files_.Path("trace-back.txt");

  // The column order is the download's, not the record's: the four numbers at 264 to 276 close the
  // line. Fractions keep their point, while whole doubles such as 2 are written without one.
  const std::string want =
      "123\tAB\t7\t1.5\t2\t12.5\t3\t2026-12-26 10:30:00\t9\t1\t2\t3\t4\r\n"
      "0\t\t0\t0\t0\t0\t0\t2026-12-26\t0\t0\t0\t0\t0\r\n";
  EXPECT_EQ(road_.Run(GetParam(), [&] { return upload(h, up.c_str()); }), -1);
  EXPECT_EQ(ReadAll(up), want);

  // A read the library refuses leaves the host file as it was.
  standin_.TableFault("table=7");
  EXPECT_EQ(road_.Run(GetParam(), [&] { return upload(h, up.c_str()); }), 0);
  // The file still holds the text of the successful upload, so the failed one has neither emptied
  // nor cut it.
  EXPECT_EQ(ReadAll(up), want);
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// The columns do not follow the record's order. The 10 and 0.5 near the end go to 292 and 300,
// ahead of 0.25, 4, 3 and 250 at 308 to 332. Only the id varies, so the rows of a case differ in
// nothing but id and position.
std::string DiscountLine(int id) {
  return "2\t2025-01-01 12:00:00\t2025-01-31 18:00:00\t0.25\t4\t3\t250\t10\t0.5\t1\t" + std::to_string(id) + "\r\n";
}

TEST_P(CloudImageTables, DiscountsGoAsDetailsThenAMasterPerRunOfIds) {
  struct Case {
    std::vector<int> ids;
    std::vector<const char*> masters;  // their id fields, in order
  };
  // A master is made where the id changes, not once per distinct id: the lone 5 at the end follows
  // a run of 7s and gets a second master for 5.
  const Case cases[] = {
      {{5, 5, 5, 7, 7, 7, 5}, {"05 00 00 00", "07 00 00 00", "05 00 00 00"}},
      // The run before the first id starts at 0: a head of zeros has none.
      {{0, 0, 3}, {"03 00 00 00"}},
  };
  auto download = TOVEM_GET(road_.lib(), _DownloadDiscount);
  const TovemHandle h = Device();
  for (const Case& c : cases) {
    // The cases have 7 and 3 ids, so the count is enough to name the one that failed.
    SCOPED_TRACE(c.ids.size());
    standin_.Prepare(store_.str());
    std::string text;
    for (const int id : c.ids) text += DiscountLine(id);
    const std::string down = files_.Path("discount.txt");
    ASSERT_TRUE(WriteWholeFile(down, text));
    EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);

    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].table, 8);
    ASSERT_EQ(calls[0].count, static_cast<int>(c.ids.size()));
    for (size_t i = 0; i < c.ids.size(); ++i) {
      const std::string id = testrec::Hex({static_cast<uint8_t>(c.ids[i]), 0, 0, 0});
      // The position runs 1, 2, 3 and starts over, counted over the whole file and not per id. In
      // the second case the row with id 3 is the third row and gets 3, though it is the first of
      // its run.
      const std::string position = testrec::Hex({static_cast<uint8_t>(i % 3 + 1), 0, 0, 0});
      // The two dates are days 45658.5 and 45688.75, so the time of day is kept here, unlike in
      // traceability. The columns 10, 4, 3 and 250 are whole in the host line but travel as
      // doubles.
      const auto want = Typed(kDetailSize, {{0, id.c_str()},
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
      // Builds the id as a one-character text: the second hex digit of "05 00 00 00" is 5, and "01
      // 35" is the length 1 and the character '5'. This holds for ids 0 to 9 only.
      const std::string text = std::string("01 3") + c.masters[i][1];
      const auto want = Typed(kMasterSize, {{0, c.masters[i]}, {4, text.c_str()}});
      EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[1], kMasterSize, i), want), "same") << i;
    }
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// The last column is the main id: 300, 300, 301, 300. Four rows therefore give three main records,
// with 300 appearing twice because 301 stands between its runs.
TEST_P(CloudImageTables, NutritionGoesAsRowsThenAMainRecordPerRunOfMainIds) {
  const std::string down = files_.Path("nutrition.txt");
  ASSERT_TRUE(WriteWholeFile(down,
                             "42\tSoup\t250g\t2\t3\t6\t7.5\t20\t8\tg\tFat\t300\r\n"
                             "42\tSoup\t250g\t2\t3\t7\t1\t5\t0\tmg\tSalt\t300\r\n"
                             "43\tBread\t50g\t10\t1\t6\t2\t3\t0\tg\tFat\t301\r\n"
                             "44\tCake\t80g\t4\t1\t6\t4\t10\t0\tg\tFat\t300\r\n"));
  auto download = TOVEM_GET(road_.lib(), _DownloadNutrition);
  const TovemHandle h = Device();
  EXPECT_EQ(road_.Run(GetParam(), [&] { return download(h, down.c_str()); }), -1);

  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].table, 13);
  ASSERT_EQ(calls[0].count, 4);
  // The row record takes the main id, the nutrient's own columns and, at 552, the first column as
  // text. Name, portion and the fourth column go to the main record instead. The fifth column, 3
  // here, shows up in neither.
  EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kNutritionItemSize, 0),
                                     Typed(kNutritionItemSize, {{0, "2C 01 00 00"},
                                                                      {4, "06 00 00 00"},
                                                                      {8, "03 46 61 74"},
                                                                      {264, "00 00 00 00 00 00 1E 40"},
                                                                      {272, "00 00 00 00 00 00 34 40"},
                                                                      {280, "01 67"},
                                                                      {540, "08 00 00 00"},
                                                                      {552, "02 34 32"}})),
            "same");
  // Row 2 is the first with another main id, 301 (2D 01). Its ninth column is 0, so nothing is
  // listed for 540 and the bytes there must be zero.
  EXPECT_EQ(testrec::FirstDifference(RecordOf(calls[0], kNutritionItemSize, 2),
                                     Typed(kNutritionItemSize, {{0, "2D 01 00 00"},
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
      Typed(kNutritionMainSize,
                  {{0, "2C 01 00 00"}, {4, "02 34 32"}, {260, "04 53 6F 75 70"}, {516, "04 32 35 30 67"}, {772, "01 32"}}),
      Typed(kNutritionMainSize, {{0, "2D 01 00 00"},
                                       {4, "02 34 33"},
                                       {260, "05 42 72 65 61 64"},
                                       {516, "03 35 30 67"},
                                       {772, "02 31 30"}}),
      Typed(kNutritionMainSize,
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
TEST_P(CloudImageTables, DiscountsAndNutritionWriteBothTablesAndNeedBoth) {
  struct Kind {
    const char* name;
    // One pointer type serves both exports, which works because they have the same signature: a
    // handle and a path.
    TOVEM_FN(_DownloadDiscount) download;
    int first;
    int second;
    // One row whose id is not 0, so that the second table has a record to write too.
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
  // A fault in either table turns the result into 0, but the loop below still expects two calls,
  // so a failed first write must not stop the second.
  const Case cases[] = {
      {"", false, -1}, {"first", false, 0}, {"second", false, 0}, {"", true, -1}, {"first", true, 0},
  };
  const TovemHandle h = Device();
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k.name) + " fault=" + c.fault + (c.empty ? " empty" : ""));
      // Comes before the fault is set, since it also clears the last one: the case with an empty
      // file and no fault follows one where the second table failed, and must succeed.
      standin_.Prepare(store_.str());
      const std::string fault = c.fault;
      if (fault == "first") standin_.TableFault("table=" + std::to_string(k.first));
      if (fault == "second") standin_.TableFault("table=" + std::to_string(k.second));
      const std::string down = files_.Path("both.txt");
      ASSERT_TRUE(WriteWholeFile(down, c.empty ? std::string() : k.line));
      EXPECT_EQ(road_.Run(GetParam(), [&] { return k.download(h, down.c_str()); }), c.result);
      const auto calls = Calls();
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].table, k.first);
      EXPECT_EQ(calls[1].table, k.second);
      for (const TableCall& call : calls) {
        EXPECT_EQ(call.op, 0);
        // Counts and contents of filled tables are checked in the tests above; here only the empty
        // writes are looked at further.
        if (!c.empty) continue;
        EXPECT_EQ(call.count, 0);
        EXPECT_TRUE(call.address_is_null);
      }
    }
    standin_.Prepare(store_.str());
    EXPECT_EQ(road_.Run(GetParam(), [&] { return k.download(h, files_.Path("none.txt").c_str()); }), 0);
    EXPECT_TRUE(standin_.TableCalls().empty()) << k.name;
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// The parameter is the flag handed to road_.Run, so each test runs twice, once per mode, under a
// readable suffix.
INSTANTIATE_TEST_SUITE_P(Modes, CloudImageTables, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Multithread" : "SingleThread"; });

#endif

#ifdef TOVEM_NATIVE_SIM

// The Windows library under wine with the stand-in DLLs and a native
// kind-3 scale-sim process, in both modes: traceability down and back up
// to the exact host file (its date in the regional format), discounts and
// nutrition down as their two tables.
TEST(CloudImageTablesUnderWine, TraceabilityRoundTripsAndDiscountsAndNutritionWriteBothTables) {
  CloudScale scale;
  ASSERT_TRUE(scale.ready());
  const std::string address = scale.address();
  ScratchDir store("cloud-wine-image-store");
  HostFiles files;
  StandinControl standin;
  standin.Prepare(store.str());
  Road road;
  ASSERT_TRUE(road.Load());
  const TovemHandle h = road.add("1");
  road.config(h, address.c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
  using TFileTask = TOVEM_FN(_DownloadTraceability);
  const auto run = [&](bool multi, const char* name, const std::string& file) {
    TFileTask task = road.lib().Get<TFileTask>(name);
    // An export that is not found gives 0, which fails the caller's check for -1 instead of
    // calling through a null pointer.
    return task ? road.Run(multi, [&] { return task(h, file.c_str()); }) : 0;
  };
  const TRegionalFormat& fmt = TRegionalFormat::SystemDefault();
  // Numbers and dates are formatted with the system's settings, as the decimal sign and the date
  // order can differ between machines. Head and tail are reused for the expected upload, so the
  // round trip is compared exactly.
  const std::string head = "123\tAB\t7\t" + fmt.FormatFloat(1.5) + "\t2\t" + fmt.FormatFloat(12.5) + "\t3\t";
  const std::string tail = "\t9\t1\t2\t3\t4\r\n";
  // The two columns that hold fractions in DiscountLine are 0 here, which leaves the dates as the
  // only parts that depend on the region. The id is appended per row.
  const std::string discounts = "2\t" + fmt.FormatDateTime(Dt(2025, 1, 1, 12)) + "\t" +
                                fmt.FormatDateTime(Dt(2025, 1, 31, 18)) + "\t0\t4\t3\t250\t10\t0\t1\t";
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multithread" : "single-thread");
    // Empties the log for each mode; otherwise the list of writes checked at the end would carry
    // over from the first pass.
    standin.Reset();
    const std::string down = files.Path("down.txt");
    ASSERT_TRUE(WriteWholeFile(down, head + "261226" + tail));
    EXPECT_EQ(run(multi, "_DownloadTraceability", down), -1);
    const std::string up = files.Path("up.txt");
    EXPECT_EQ(run(multi, "_UploadTraceability", up), -1);
    // The upload reads what the download has just stored, so 261226 comes back as a full date in
    // the regional format.
    EXPECT_EQ(ReadAll(up), head + fmt.FormatDateTime(Dt(2026, 12, 26)) + tail);

    ASSERT_TRUE(WriteWholeFile(down, discounts + "5\r\n" + discounts + "5\r\n" + discounts + "7\r\n"));
    EXPECT_EQ(run(multi, "_DownloadDiscount", down), -1);
    ASSERT_TRUE(WriteWholeFile(down, "42\tSoup\t250g\t2\t1\t6\t2\t20\t0\tg\tFat\t300\r\n"));
    EXPECT_EQ(run(multi, "_DownloadNutrition", down), -1);
    std::vector<std::string> writes;
    for (const std::string& line : standin.TableCalls()) {
      const TableCall call = ParseTableCall(line);
      // The upload's read of table 7 is in the log as well and is passed over, leaving the writes
      // alone.
      if (call.op != 0) continue;
      writes.push_back(std::to_string(call.table) + "x" + std::to_string(call.count));
      // The ids 5, 5, 7 make two runs and so two masters. The size check keeps the second look, at
      // byte 260, inside the records.
      if (call.table == 9 && call.records.size() == 2 * 260) {
        EXPECT_EQ(testrec::Hex(call.records, 0, 6), "05 00 00 00 01 35");
        EXPECT_EQ(testrec::Hex(call.records, 260, 6), "07 00 00 00 01 37");
      }
    }
    // Each entry is table x count, in the order written: one traceability row, three discount rows
    // with two masters, one nutrition row with its main record.
    EXPECT_EQ(writes, (std::vector<std::string>{"7x1", "8x3", "9x2", "13x1", "14x1"}));
  }
  EXPECT_EQ(standin.LiveStreams(), 0);
  road.Unload();
}

#endif

}  // namespace
}  // namespace tovem::testing
