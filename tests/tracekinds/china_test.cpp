// The China traceability directories, database and map against bytes typed
// from their layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/china_trace.h"
#include "record_bytes.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;
using testrec::FirstDifference;
using testrec::Put;
using testrec::PutText;

namespace {

// The second text column, the stall name, goes to byte 32 and the third, the record number, to
// byte 16, so record order is not text order. Stream holds bare 96-byte records with no header
// before them.
TEST(ChinaDirectories, BusinessEntitySwapsStallNameAndRecordNumber) {
  TBusEntItems items;
  items.LoadFromString(" 1234567890 \tStall A\t12345\tID1\t555\r\n\r\n", IsoFormat());
  ASSERT_EQ(items.Count(), 2);  // an empty line gives a record too
  ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
  std::vector<uint8_t> r(96, 0);
  PutText(r, 0, "1234567890");  // fills its field, no terminator
  PutText(r, 16, "12345");
  PutText(r, 32, "Stall A");
  PutText(r, 64, "ID1");
  PutText(r, 82, "555");
  // The record of an empty line keeps zeros in its first field and gets NULL in the other four.
  std::vector<uint8_t> empty(96, 0);
  PutText(empty, 16, "NULL");
  PutText(empty, 32, "NULL");
  PutText(empty, 64, "NULL");
  PutText(empty, 82, "NULL");
  r.insert(r.end(), empty.begin(), empty.end());
  EXPECT_EQ(FirstDifference(items.Stream, r), "same");
}

TEST(ChinaDirectories, MarketNameIsCutAndAMissingStallIsNULL) {
  TMarketItems items;
  const std::string name(70, 'M');
  items.LoadFromString("M01\t" + name, IsoFormat());
  ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
  std::vector<uint8_t> r(79, 0);
  PutText(r, 0, "M01");
  // 60 of the 70 characters are kept. 13 + 60 = 73 is where the stall starts, so a name of full
  // length runs into it with no zero between.
  PutText(r, 13, std::string(60, 'M'));
  PutText(r, 73, "NULL");
  EXPECT_EQ(FirstDifference(items.Stream, r), "same");
}

// The blanks at both ends of a column go, those between the words stay.
TEST(ChinaDirectories, OriginInformationIsTrimmed) {
  TChinaOriInfoItems items;
  items.LoadFromString(" 7 \t Beef from the hills \r\n", IsoFormat());
  ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
  std::vector<uint8_t> r(128, 0);
  PutText(r, 0, "7");
  PutText(r, 6, "Beef from the hills");
  EXPECT_EQ(FirstDifference(items.Stream, r), "same");
}

// Both lines hold the same row and differ only in the decimal sign, so one expected record serves
// for both.
const char kIsoTrace[] = "12\tB1\tT1\tP1\t1.5\t20240115\t30\t110101\tPork\t0.85\tx\t1.5\t3\t12.34";
const char kGermanTrace[] = "12\tB1\tT1\tP1\t1,5\t20240115\t30\t110101\tPork\t0,85\tx\t1,5\t3\t12,34";

// The group is the only part that varies, so this fits any row whose other columns are those of
// kIsoTrace.
std::vector<uint8_t> TraceRecord(const std::string& group_bcd) {
  std::vector<uint8_t> r(256, 0);
  Put(r, 0, group_bcd);
  PutText(r, 3, "B1");
  PutText(r, 16, "T1");
  PutText(r, 36, "P1");
  Put(r, 52, "00 00 00 96");              // intoStock 1.5 x 100
  Put(r, 56, "24 01 15");                 // the century dropped
  Put(r, 59, "00 1E");                    // useful_life
  Put(r, 61, "11 01 01");                 // ProducingArea
  PutText(r, 64, "Pork");
  Put(r, 124, "55");                      // floatrate held as 85
  PutText(r, 125, "x");
  // 1.5 is held as 150 and scaled again on writing: 15000 is 3A98. intoStock has the same text but
  // is scaled once, to 150, which is 96.
  Put(r, 240, "00 00 3A 98");             // saleWeight held as 150, x 100
  Put(r, 244, "00 00 00 03");
  // 1234 x 100 is 123400, or 1E208, right-aligned in eight bytes.
  Put(r, 248, "00 00 00 00 00 01 E2 08"); // saleAmt held as 1234, x 100
  return r;
}

// The title fills bytes 0 to 15 and the count is the big-endian pair at 16. Only its low byte is
// set here, so this helper serves counts up to 255.
std::vector<uint8_t> TraceHeader(int count) {
  std::vector<uint8_t> h(256, 0);
  PutText(h, 0, "CHINESE TRACE V1");
  h[17] = static_cast<uint8_t>(count);
  return h;
}

TEST(ChinaTrace, RecordOfBothFormats) {
  for (const auto& [fmt, line] : {std::pair{IsoFormat(), kIsoTrace}, std::pair{GermanFormat(), kGermanTrace}}) {
    SCOPED_TRACE(line);
    TChinaTraceItems items;
    items.LoadFromString(line, fmt);
    ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
    std::vector<uint8_t> want = TraceHeader(1);
    const auto r = TraceRecord("00 00 12");
    want.insert(want.end(), r.begin(), r.end());
    EXPECT_EQ(FirstDifference(items.Stream, want), "same");
  }
}

TEST(ChinaTrace, SixDigitDateGivesTheSameBytes) {
  TChinaTraceItems items;
  items.LoadFromString("1\tB\tT\tP\t0\t240115", IsoFormat());
  ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
  // 256 skips the header and 56 is the date's place in the record. Six digits are taken as they
  // stand, where eight lose their first two.
  EXPECT_EQ(testrec::Hex(items.Stream, 256 + 56, 3), "24 01 15");
}

TEST(ChinaTrace, AGroupMissingInTheMiddle) {
  // Groups 1, blank, 3 and one that does not fit: two records, and the map
  // gives each group its record's position.
  const std::string rest = "\tB1\tT1\tP1\t1.5\t20240115\t30\t110101\tPork\t0.85\tx\t1.5\t3\t12.34\r\n";
  TChinaTraceItems items;
  items.LoadFromString("1" + rest + " " + rest + "1234567" + rest + "3" + rest, IsoFormat());
  // Rows that cannot be written stay in the collection; it is the images that leave them out.
  ASSERT_EQ(items.Count(), 4);
  ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
  std::vector<uint8_t> want = TraceHeader(2);
  for (const char* g : {"00 00 01", "00 00 03"}) {
    const auto r = TraceRecord(g);
    want.insert(want.end(), r.begin(), r.end());
  }
  EXPECT_EQ(FirstDifference(items.Stream, want), "same");
  // The map replaces the database in Stream, so the database has to be compared before this call.
  ASSERT_TRUE(items.BuildTraceMap());
  // After the 8-byte head, each entry is the group in three BCD bytes, a two-byte position counted
  // from 1 and three zeros. Group 3 is the fourth item but gets 2, its place among the records
  // written.
  EXPECT_EQ(items.Stream, testrec::Bytes("A5 00 00 02 00 00 00 00  00 00 01 00 01 00 00 00  00 00 03 00 02 00 00 00"));
}

TEST(ChinaTrace, NoItems) {
  TChinaTraceItems items;
  // An empty collection builds with success and gives the header alone, with a count of 0.
  ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(items.Stream, TraceHeader(0));
  ASSERT_TRUE(items.BuildTraceMap());
  EXPECT_EQ(items.Stream, testrec::Bytes("A5 00 00 00 00 00 00 00"));
}

TEST(ChinaTrace, ThreeHundredGroupsCountInTwoBytes) {
  std::string text;
  for (int g = 1; g <= 300; ++g) text += std::to_string(g) + "\tB\r\n";
  TChinaTraceItems items;
  items.LoadFromString(text, IsoFormat());
  ASSERT_TRUE(items.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(testrec::Hex(items.Stream, 16, 2), "01 2C");
  ASSERT_TRUE(items.BuildTraceMap());
  EXPECT_EQ(testrec::Hex(items.Stream, 0, 4), "A5 00 01 2C");
  EXPECT_EQ(items.Stream.size(), 8u + 300u * 8u);
  // The last entry starts at 8 + 299 * 8 = 2400. Its group is BCD, 00 03 00, but its position is
  // binary, 01 2C for 300.
  EXPECT_EQ(testrec::Hex(items.Stream, 8 + 299 * 8, 8), "00 03 00 01 2C 00 00 00");
}

TEST(ChinaTrace, ExportPutsTheBusinessEntityFirstAndValuesAsHeld) {
  TChinaTraceItems items;
  items.LoadFromString(kIsoTrace, IsoFormat());
  // The lines come from the items alone, so no BuildRecords is needed first.
  items.FillLines(IsoFormat());
  ASSERT_EQ(items.Lines.size(), 1u);
  // 0.85 comes out as 85, the later 1.5 as 150 and 12.34 as 1234, while the first 1.5 is
  // unchanged. The date has already lost its century.
  EXPECT_EQ(items.Lines[0], "B1\t12\tT1\tP1\t1.5\t240115\t30\t110101\tPork\t85\tx\t150\t3\t1234");
}

}  // namespace
