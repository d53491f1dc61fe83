// Traceability records, database and map, both ways, against bytes typed
// from the record, header and map layouts.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "data/traceability.h"
#include "record_bytes.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;
using testrec::FirstDifference;
using testrec::Put;
using testrec::PutText;
using testrec::SavedText;

namespace {

// Amounts of this table follow ExtraRP, unlike every other table. Items
// keep the information they were bound to, as they keep a device's own, so
// each lives to the end of the program.
const TDeviceInformation& Scale(int amt, int extra, int qty) {
  static std::list<TDeviceInformation> kept;
  TDeviceInformation& info = kept.emplace_back();
  info.AmtRP = amt;
  info.ExtraRP = extra;
  info.QtyRP = qty;
  return info;
}

const char kIsoLine[] = "123\tBEEF-001\t300\t1.5\t2.25\t12.34\t7\t2024-05-17 13:45:00\t513\t1\t2\t3\t200";
const char kGermanLine[] = "123\tBEEF-001\t300\t1,5\t2,25\t12,34\t7\t17.05.2024 13:45:00\t513\t1\t2\t3\t200";

// That line's record with quantities at 3 places and amounts at 3.
std::vector<uint8_t> RecordOfLine() {
  std::vector<uint8_t> r(64, 0);
  Put(r, 0, "00 01 23");        // llfcode
  PutText(r, 3, "BEEF-001");    // pcode, NUL after it
  Put(r, 29, "2C");             // flag 300, low 8 bits
  Put(r, 30, "00 00 05 DC");    // pStock 1.500
  Put(r, 34, "00 00 08 CA");    // sWeight 2.250
  Put(r, 38, "00 00 30 34");    // Total 12.340
  Put(r, 42, "00 07");          // count
  Put(r, 44, "24 05 17");       // Date
  Put(r, 47, "02 01");          // traceBmp 513
  Put(r, 49, "01 02 03 C8");    // the four indexes
  return r;
}

std::vector<uint8_t> Header(int count) {
  std::vector<uint8_t> h(256, 0);
  h[253] = static_cast<uint8_t>(count);
  Put(h, 254, "56 33");
  return h;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Map(const std::vector<std::string>& used) {
  std::vector<uint8_t> m(8, 0);
  Put(m, 0, "A0 00");
  m[3] = static_cast<uint8_t>(used.size());
  for (const std::string& e : used) Put(m, m.size(), e);
  m.resize(8 + 256 * 8, 0xFF);
  return m;
}

// A coded line with only an LF code and a code.
std::string Coded(const std::string& lf, const std::string& code) {
  return lf + "\t" + code + "\t0\t0\t0\t0\t0\t\t0\t0\t0\t0\t0\r\n";
}

TEST(TraceabilityRecord, HostLinesOfBothFormatsGiveTheTypedRecord) {
  for (const auto& [fmt, line] : {std::pair{IsoFormat(), kIsoLine}, std::pair{GermanFormat(), kGermanLine}}) {
    SCOPED_TRACE(line);
    TTraceabilityItems items;
    items.LoadFromString(line, fmt);
    ASSERT_TRUE(items.BuildRecords(Scale(2, 3, 3)));
    EXPECT_EQ(FirstDifference(items.Stream, Cat(Header(1), RecordOfLine())), "same");
  }
}

TEST(TraceabilityRecord, AmountsTakeExtraRPNotAmtRP) {
  TTraceabilityItems items;
  items.LoadFromString(kIsoLine, IsoFormat());
  ASSERT_TRUE(items.BuildRecords(Scale(3, 2, 2)));
  std::vector<uint8_t> want = RecordOfLine();
  Put(want, 30, "00 00 00 96");  // pStock 1.50
  Put(want, 34, "00 00 00 E1");  // sWeight 2.25
  Put(want, 38, "00 00 04 D2");  // Total 12.34
  EXPECT_EQ(FirstDifference(items.Stream, Cat(Header(1), want)), "same");
}

TEST(TraceabilityRecord, UploadGivesTheExportLinesWithDefaultPlaces) {
  // Total comes back at 2 places whatever the scale had; the flag and the
  // index of 200 read unsigned; the LF code keeps its leading zeros.
  const struct {
    TRegionalFormat fmt;
    const char* line;
  } cases[] = {
      {IsoFormat(), "000123\tBEEF-001\t44\t1.5\t2.25\t123.4\t7\t240517\t513\t1\t2\t3\t200\r\n"},
      {GermanFormat(), "000123\tBEEF-001\t44\t1,5\t2,25\t123,4\t7\t240517\t513\t1\t2\t3\t200\r\n"},
  };
  for (const auto& c : cases) {
    TTraceabilityItems items;
    ASSERT_TRUE(items.LoadRecords(RecordOfLine()));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(SavedText(items, testrec::TempPath("tracekinds", "trace-up.txt"), c.fmt), c.line);
  }
}

TEST(TraceabilityRecord, CountsIndexesAndBitmapsReadUnsigned) {
  std::vector<uint8_t> r(64, 0);
  Put(r, 42, "80 01 00 00 00 FF FF FF FF FF FF");
  TTraceabilityItems items;
  ASSERT_TRUE(items.LoadRecords(r));
  const TTraceabilityItem& t = items.GetItem(0);
  EXPECT_EQ(t.count, 32769);
  EXPECT_EQ(t.traceBmp, 65535);
  EXPECT_EQ(t.BornCountryTblIdx, 255);
  EXPECT_EQ(t.CuttingHallTblIdx, 255);
}

TEST(TraceabilityRecord, DateColumn) {
  const struct {
    const char* column;
    const char* stored;
  } cases[] = {
      {"2024-05-17", "240517"},
      {"240517", "240517"},  // what the export writes, taken as it stands
      {"yesterday", "000000"},
      {"", "000000"},
      {"2024-13-01", "000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    TTraceabilityItems items;
    items.LoadFromString(std::string("1\tX\t0\t0\t0\t0\t0\t") + c.column + "\t9\t0\t0\t0\t4", IsoFormat());
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.GetItem(0).Date, c.stored);
    // The line goes on after a date that does not convert.
    EXPECT_EQ(items.GetItem(0).traceBmp, 9);
    EXPECT_EQ(items.GetItem(0).CuttingHallTblIdx, 4);
  }
}

TEST(TraceabilityImages, EmptyCollection) {
  TTraceabilityItems items;
  ASSERT_TRUE(items.BuildRecords(Scale(2, 2, 3)));
  EXPECT_EQ(items.Stream, Header(0));
  ASSERT_TRUE(items.BuildTraceIndex());
  EXPECT_EQ(items.Stream, Map({}));
}

TEST(TraceabilityImages, BlankCodeInTheMiddleIsLeftOutOfBothImages) {
  TTraceabilityItems items;
  items.LoadFromString(Coded("11", "A") + Coded("22", "  ") + Coded("33", "C"), IsoFormat());
  ASSERT_EQ(items.Count(), 3);
  ASSERT_TRUE(items.BuildRecords(Scale(2, 2, 3)));
  std::vector<uint8_t> a(64, 0), c(64, 0);
  Put(a, 0, "00 00 11");
  PutText(a, 3, "A");
  Put(a, 44, "00 00 00");
  Put(c, 0, "00 00 33");
  PutText(c, 3, "C");
  EXPECT_EQ(FirstDifference(items.Stream, Cat(Cat(Header(2), a), c)), "same");
  ASSERT_TRUE(items.BuildTraceIndex());
  EXPECT_EQ(FirstDifference(items.Stream, Map({"00 00 11 00 01 00 00 00", "00 00 33 00 02 00 00 00"})), "same");
  EXPECT_EQ(items.GetItem(2).id, 3);
}

TEST(TraceabilityImages, AKeyThatDoesNotFitFailsItsRecordAndItsMapEntry) {
  // Seven digits, a letter, a sign: each fails instead of being cut.
  for (const char* lf : {"1234567", "12a", "-5"}) {
    SCOPED_TRACE(lf);
    TTraceabilityItems items;
    items.LoadFromString(Coded("11", "A") + Coded(lf, "B") + Coded("33", "C"), IsoFormat());
    ASSERT_TRUE(items.BuildRecords(Scale(2, 2, 3)));
    EXPECT_EQ(items.Stream.size(), 256u + 128u);
    EXPECT_EQ(items.Stream[253], 2);
    EXPECT_EQ(testrec::Hex(items.Stream, 256 + 64, 3), "00 00 33");
    ASSERT_TRUE(items.BuildTraceIndex());
    EXPECT_EQ(FirstDifference(items.Stream, Map({"00 00 11 00 01 00 00 00", "00 00 33 00 02 00 00 00"})), "same");
  }
}

TEST(TraceabilityImages, AQuantityTooWideForItsFieldFailsTheRecord) {
  TTraceabilityItems items;
  items.LoadFromString("1\tA\t0\t5000000\t0\t0\t0\t\t0\t0\t0\t0\t0", IsoFormat());
  ASSERT_TRUE(items.BuildRecords(Scale(2, 2, 3)));
  EXPECT_EQ(items.Stream, Header(0));
}

TEST(TraceabilityImages, At255CodedItemsTheImageIsWholeAndAt256TheBuildFails) {
  std::string text;
  for (int i = 0; i < 255; ++i) text += Coded(std::to_string(i + 1), "X");
  TTraceabilityItems items;
  items.LoadFromString(text + Coded("999", " "), IsoFormat());
  ASSERT_TRUE(items.BuildRecords(Scale(2, 2, 3)));
  EXPECT_EQ(items.Stream.size(), 256u + 255u * 64u);
  EXPECT_EQ(items.Stream[253], 255);
  ASSERT_TRUE(items.BuildTraceIndex());
  EXPECT_EQ(testrec::Hex(items.Stream, 0, 4), "A0 00 00 FF");
  EXPECT_EQ(testrec::Hex(items.Stream, 8 + 254 * 8, 16), "00 02 55 00 FF 00 00 00 FF FF FF FF FF FF FF FF");

  items.LoadFromString(text + Coded("999", "Y"), IsoFormat());
  EXPECT_FALSE(items.BuildRecords(Scale(2, 2, 3)));
  EXPECT_TRUE(items.Stream.empty());
}

TEST(TraceabilityUpload, AnImageThatStartsWithTheDatabaseHeaderHasItSkipped) {
  TTraceabilityItems items;
  ASSERT_TRUE(items.LoadRecords(Cat(Header(1), RecordOfLine())));
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.GetItem(0).llfcode, "000123");
  EXPECT_EQ(items.GetItem(0).pcode, "BEEF-001");
  // Bare records from the first byte, as the scale may serve them.
  ASSERT_TRUE(items.LoadRecords(Cat(RecordOfLine(), RecordOfLine())));
  EXPECT_EQ(items.Count(), 2);
}

}  // namespace
