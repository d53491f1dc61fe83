// The traceability, discount and PLU nutrition records byte by byte: every
// expected record is typed from the layouts (zero-filled, then each field's
// bytes at its offset; doubles as their IEEE bytes, low byte first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/cloud_image_records.h"
#include "data/discount.h"
#include "data/nutrition.h"
#include "data/traceability.h"
#include "date_values.h"
#include "record_bytes.h"
#include "regional_formats.h"

namespace tovem::testing {
namespace {

using namespace cloud;

using testrec::Typed;

// A day number no date of these tests has: the "now" the writer is given.
constexpr double kNow = 45000.25;
// 45000.25 as a double is 0x40E5F90800000000, typed here low byte first. Change it together with
// kNow, since the fallback rows compare against this text.
constexpr const char* kNowHex = "00 00 00 00 08 F9 E5 40";

// The returned reference points into items, so the list must outlive it. The id is not set here,
// and the record test expects zeros at offset 0.
TTraceabilityItem& Traced(TTraceabilityItems& items) {
  TTraceabilityItem& t = items.Add();
  t.llfcode = "123";
  t.pcode = "AB";
  t.flag = 7;
  t.pStock = 1.5;
  t.sWeight = 2;
  t.Total = 12.5;
  t.count = 3;
  t.Date = "261226";
  t.traceBmp = 9;
  t.BornCountryTblIdx = 1;
  t.BredCountryTblIdx = 2;
  t.SlaughterhouseTblIdx = 3;
  t.CuttingHallTblIdx = 4;
  return t;
}

TEST(CloudImageRecords, TraceabilityRecordCarriesTheCodeAsTextAndNumber) {
  TTraceabilityItems items;
  const TTraceabilityItem& t = Traced(items);
  // Bytes outside the listed offsets are expected to stay zero. Texts start with a length byte:
  // "123" is 03 31 32 33 at 4 and appears again as the number 0x7B at 260. The date 261226 becomes
  // day 46382, whose double is 0x40E6A5C000000000.
  const auto want = Typed(kTraceabilityRecordSize, {{4, "03 31 32 33"},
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
  std::vector<uint8_t> got(kTraceabilityRecordSize, 0);
  // The item's own date is usable, so kNow must not turn up at 568.
  WriteTraceabilityRecord(t, got, IsoFormat(), kNow);
  EXPECT_EQ(testrec::FirstDifference(got, want), "same");
}

TEST(CloudImageRecords, TraceabilityCodeThatIsNoWholeNumberIsZeroBesideItsText) {
  struct Case {
    const char* llfcode;
    const char* text;    // at 4
    const char* number;  // at 260
  };
  // The text keeps what the host gave, while the number drops to zero unless the whole text is an
  // integer that fits 32 bits: 12a ends in a letter, 1.5 has a fraction and 99999999999 is above
  // 2147483647. An empty code leaves just the length byte 00. -2 is valid and is stored as two's
  // complement.
  const Case cases[] = {
      {"12a", "03 31 32 61", "00 00 00 00"},
      {"1.5", "03 31 2E 35", "00 00 00 00"},
      {"", "00", "00 00 00 00"},
      {"99999999999", "0B 39 39 39 39 39 39 39 39 39 39 39", "00 00 00 00"},
      {"-2", "02 2D 32", "FE FF FF FF"},
  };
  for (const Case& c : cases) {
    TTraceabilityItems items;
    TTraceabilityItem& t = items.Add();
    t.llfcode = c.llfcode;
    std::vector<uint8_t> got(kTraceabilityRecordSize, 0);
    WriteTraceabilityRecord(t, got, IsoFormat(), kNow);
    // Compares as many bytes as the row spells out, length byte included; what follows the text is
    // not checked here.
    EXPECT_EQ(testrec::Hex(got, 4, testrec::Bytes(c.text).size()), c.text) << c.llfcode;
    EXPECT_EQ(testrec::Hex(got, 260, 4), c.number) << c.llfcode;
    // Read back, the code is the number's text.
    TTraceabilityItem& back = items.Add();
    ReadTraceabilityRecord(got, back, IsoFormat());
    // Only the -2 row has a number starting with F. The other rows read back as "0", so a code
    // such as 12a does not survive the round trip.
    EXPECT_EQ(back.llfcode, c.number[0] == 'F' ? "-2" : "0") << c.llfcode;
  }
}

// A date is stored as a double counting days from 1899-12-30, with the time of day as the
// fraction: 2026-12-26 is 46382, and 10:30 adds 0.4375. The regional format is what decides
// whether a full date text is understood; the six-digit form gives the same day under either
// format.
TEST(CloudImageRecords, TraceabilityDateReadsAsADateTextElseSixDigitsElseNow) {
  struct Case {
    const char* date;
    bool german;
    const char* hex;
  };
  // Two-digit years count from 2000: 991231 is stored as day 73050, which is 2099-12-31. Among the
  // rows that end in kNow, 261332 has month 13 and day 32, 26122 has only five digits, and
  // 2026-12-26 is not in the German order.
  const Case cases[] = {
      {"2026-12-26 10:30:00", false, "00 00 00 00 CE A5 E6 40"},
      {"26.12.2026 10:30:00", true, "00 00 00 00 CE A5 E6 40"},
      {"261226", false, "00 00 00 00 C0 A5 E6 40"},
      {"261226", true, "00 00 00 00 C0 A5 E6 40"},
      {"991231", false, "00 00 00 00 A0 D5 F1 40"},
      // No date the host could have meant.
      {"000000", false, kNowHex},
      {"261332", false, kNowHex},
      {"", false, kNowHex},
      {"2026-12-26", true, kNowHex},
      {"26122", false, kNowHex},
  };
  for (const Case& c : cases) {
    TTraceabilityItems items;
    TTraceabilityItem& t = items.Add();
    t.Date = c.date;
    std::vector<uint8_t> got(kTraceabilityRecordSize, 0);
    // The current time is passed in, so the fallback rows can expect exact bytes instead of
    // depending on the clock.
    WriteTraceabilityRecord(t, got, c.german ? GermanFormat() : IsoFormat(), kNow);
    EXPECT_EQ(testrec::Hex(got, 568, 8), c.hex) << c.date;
  }
}

TEST(CloudImageRecords, TraceabilityRecordReadsBackWithTheDateInTheRegionalFormat) {
  // The text at 4 differs from the number at 260: the number counts.
  const auto record = Typed(kTraceabilityRecordSize, {{0, "05 00 00 00"},
                                                       {4, "03 39 39 39"},
                                                       {260, "7B 00 00 00"},
                                                       {264, "01 00 00 00"},
                                                       {268, "02 00 00 00"},
                                                       {272, "03 00 00 00"},
                                                       {276, "FF FF FF FF"},
                                                       {280, "02 41 42"},
                                                       {536, "2C 01 00 00"},
                                                       {540, "00 00 00 00 00 00 F8 3F"},
                                                       {548, "00 00 00 00 00 00 00 40"},
                                                       {556, "00 00 00 00 00 00 29 40"},
                                                       {564, "03 00 00 00"},
                                                       {568, "00 00 00 00 CE A5 E6 40"},
                                                       {576, "09 00 00 00"}});
  TTraceabilityItems items;
  TTraceabilityItem& t = items.Add();
  ReadTraceabilityRecord(record, t, IsoFormat());
  EXPECT_EQ(t.id, 5);
  EXPECT_EQ(t.llfcode, "123");
  EXPECT_EQ(t.BornCountryTblIdx, 1);
  EXPECT_EQ(t.BredCountryTblIdx, 2);
  EXPECT_EQ(t.SlaughterhouseTblIdx, 3);
  // The index is signed: FF FF FF FF reads as -1, not as a large positive number.
  EXPECT_EQ(t.CuttingHallTblIdx, -1);
  EXPECT_EQ(t.pcode, "AB");
  // 300 is 2C 01, more than one byte can hold, so reading just the low byte would give 44 and fail
  // here.
  EXPECT_EQ(t.flag, 300);
  EXPECT_EQ(t.pStock, 1.5);
  EXPECT_EQ(t.sWeight, 2);
  EXPECT_EQ(t.Total, 12.5);
  EXPECT_EQ(t.count, 3);
  EXPECT_EQ(t.Date, "2026-12-26 10:30:00");
  EXPECT_EQ(t.traceBmp, 9);

  // Midnight is the date alone; another format writes its own order.
  auto midnight = record;
  // Changes the byte at 572 from CE to C0, which turns 46382.4375 into exactly 46382 and leaves
  // the other fields as they were.
  testrec::Put(midnight, 568, "00 00 00 00 C0 A5 E6 40");
  ReadTraceabilityRecord(midnight, t, IsoFormat());
  EXPECT_EQ(t.Date, "2026-12-26");
  // Reads into the same item again, so the German text has to replace the ISO one from the read
  // before.
  ReadTraceabilityRecord(midnight, t, GermanFormat());
  EXPECT_EQ(t.Date, "26.12.2026");
}

// The position at offset 4 is index % 3 + 1. Index 2 is the last of its page and gives 3, index 3
// starts the next page at 1, and index 7 gives 2.
TEST(CloudImageRecords, DiscountDetailTakesItsPositionInAPageOfThree) {
  TDiscountItems items;
  TDiscountItem& d = items.Add();
  d.id = 5;
  // Noon is half a day, so the start is 45658.5, stored at 272 as 0x40E64B5000000000. The end, at
  // 18:00, is 45688.75 and goes to 280.
  d.SDateTime.Days = Dt(2025, 1, 1, 12);
  d.EDateTime.Days = Dt(2025, 1, 31, 18);
  d.itype = 2;
  d.discount = 10;
  d.discountAmt = 0.5;
  d.MinWeight = 0.25;
  d.MaxWeight = 4;
  d.MinAmt = 3;
  d.MaxAmt = 250;
  d.flag = 1;
  const auto want = Typed(kDiscountDetailRecordSize, {{0, "05 00 00 00"},
                                                       {4, "03 00 00 00"},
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
  std::vector<uint8_t> got(kDiscountDetailRecordSize, 0);
  WriteDiscountDetailRecord(d, 2, got);
  EXPECT_EQ(testrec::FirstDifference(got, want), "same");

  const struct {
    int32_t index;
    const char* position;
  } positions[] = {{0, "01 00 00 00"}, {1, "02 00 00 00"}, {3, "01 00 00 00"}, {7, "02 00 00 00"}};
  for (const auto& p : positions) {
    // The buffer is not cleared between rows, so each call has to overwrite the position left by
    // the one before.
    WriteDiscountDetailRecord(d, p.index, got);
    EXPECT_EQ(testrec::Hex(got, 4, 4), p.position) << p.index;
  }
}

// The id stands at 0 as a 32-bit integer and at 4 as decimal text behind its length byte. A
// negative id keeps its minus sign in the text: -7 is 02 2D 37.
TEST(CloudImageRecords, DiscountMasterCarriesTheIdTwice) {
  std::vector<uint8_t> got(kDiscountMasterRecordSize, 0);
  WriteDiscountMasterRecord(1234, got);
  EXPECT_EQ(testrec::FirstDifference(got, Typed(kDiscountMasterRecordSize, {{0, "D2 04 00 00"},
                                                                            {4, "04 31 32 33 34"}})),
            "same");
  // This reuses the buffer that still holds "1234". The shorter text "-7" ends at byte 6, so the
  // old 33 34 at bytes 7 and 8 must be zeroed by the writer for the whole record to match.
  WriteDiscountMasterRecord(-7, got);
  EXPECT_EQ(testrec::FirstDifference(got, Typed(kDiscountMasterRecordSize, {{0, "F9 FF FF FF"},
                                                                            {4, "02 2D 37"}})),
            "same");
}

// Both records come from the same row and are tied together by nMainID, 300 or 2C 01 00 00, at
// offset 0 of each. The PLU number is repeated too, at 552 in the item record and at 4 in the main
// one.
TEST(CloudImageRecords, PluNutritionItemAndMainRecords) {
  TNutritionItems rows;
  TNutritionItem& n = rows.Add();
  n.PLUNo = "42";
  n.des = "Soup";
  n.servingsize = "250g";
  n.servingper = "2";
  n.EleCount = 3;
  n.ElementID = 6;
  n.Value = 7.5;
  n.per = 20;
  n.NextTblIdx = 8;
  n.nMainID = 300;
  // Neither expected record contains this 99 or the EleCount of 3, so a writer that began to store
  // either of them would fail the comparison.
  n.OffSet = 99;
  n.sUnit = "g";
  n.sCaption = "Fat";
  std::vector<uint8_t> item(kPluNutritionItemRecordSize, 0);
  WritePluNutritionItemRecord(n, item);
  EXPECT_EQ(testrec::FirstDifference(item, Typed(kPluNutritionItemRecordSize, {{0, "2C 01 00 00"},
                                                                               {4, "06 00 00 00"},
                                                                               {8, "03 46 61 74"},
                                                                               {264, "00 00 00 00 00 00 1E 40"},
                                                                               {272, "00 00 00 00 00 00 34 40"},
                                                                               {280, "01 67"},
                                                                               {540, "08 00 00 00"},
                                                                               {552, "02 34 32"}})),
            "same");

  // The main record takes only the row's texts besides the id. They start 256 bytes apart at 4,
  // 260, 516 and 772, which leaves room for a length byte and up to 255 characters each.
  std::vector<uint8_t> main(kPluNutritionMainRecordSize, 0);
  WritePluNutritionMainRecord(n, main);
  EXPECT_EQ(testrec::FirstDifference(main, Typed(kPluNutritionMainRecordSize, {{0, "2C 01 00 00"},
                                                                               {4, "02 34 32"},
                                                                               {260, "04 53 6F 75 70"},
                                                                               {516, "04 32 35 30 67"},
                                                                               {772, "01 32"}})),
            "same");
}

}  // namespace
}  // namespace tovem::testing
