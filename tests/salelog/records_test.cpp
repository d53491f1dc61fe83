// Decoding of the single sale records: field positions, the decimal places
// each record carries, the weight units, dates and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/regional.h"
#include "data/salerecords.h"
#include "sale_slots.h"
#include "date_values.h"

using namespace tovem;
using tovem::testing::Dt;
using saleslots::Slot;

namespace {

// A sale line whose fields are all valid; the cases below replace one.
std::vector<uint8_t> SaleLine(std::string_view unit_price = "00 00 12 34",
                              std::string_view dot = "02", std::string_view unit = "06",
                              std::string_view weight = "00 00 15 00",
                              std::string_view sale_time = "12 25 14 30 23",
                              std::string_view clerk = "'ANNA' 00 00 00 00") {
  // Prices and weights are packed decimal, two digits to a byte, so 00 00 12 34 with the decimal
  // byte 02 means 12.34. The receipt number at 5 is plain binary, high byte first, so 2A is 42.
  // Times run month, day, hour, minute, year, so 12 25 14 30 23 is 25 December 2023, 14:30. Byte
  // 48 is the last one a sale line needs.
  return Slot({{0, "'C'"},
               {1, "00 00 12 34"},
               {5, "00 00 00 2A"},
               {9, "00 01 23"},
               {12, unit_price},
               {16, "00 00 00 18 51"},
               {21, "00 00 00 05"},
               {25, unit},
               {26, weight},
               {30, sale_time},
               {35, "12 26 09 05 23"},
               {40, clerk},
               {48, dot}});
}

// The fields hold mostly different values, so a read at a wrong offset shows up as a wrong number
// and not as a lucky match.
TEST(SaleLine, EveryFieldAtItsOffset) {
  TLabelSaleItem item;
  // The record number belongs to the caller. It is set before parsing to prove that ParseRecord
  // leaves it alone.
  item.id = 7;
  ASSERT_TRUE(item.ParseRecord(SaleLine()));
  EXPECT_EQ(item.flagtype(), "C");
  EXPECT_EQ(item.UserId, "00001234");
  EXPECT_EQ(item.receiptno, 42);
  EXPECT_EQ(item.Lfcode, 123);
  EXPECT_DOUBLE_EQ(item.UnitPrice, 12.34);
  EXPECT_DOUBLE_EQ(item.TotalPrice, 18.51);
  EXPECT_DOUBLE_EQ(item.discountamt, 0.05);
  EXPECT_EQ(item.WeightUnit, 6);
  // The stored digits are 1500, and unit 6 divides by 1000.
  EXPECT_DOUBLE_EQ(item.Weight, 1.5);
  EXPECT_EQ(item.SaleTime.Days, Dt(2023, 12, 25, 14, 30));
  EXPECT_EQ(item.OnlineTime.Days, Dt(2023, 12, 26, 9, 5));
  EXPECT_EQ(item.clerk, "ANNA");
  EXPECT_EQ(item.priceDotnum, 2);
  EXPECT_EQ(item.id, 7);
  // The barcode and the article name are not part of a sale line. They stay empty until a barcode
  // record is joined to it.
  EXPECT_EQ(item.barcode, "");
  EXPECT_EQ(item.pluname, "");
}

TEST(SaleLine, KeepsTheLetterItBeganWith) {
  for (const char* letter : {"'C'", "'D'", "'R'"}) {
    auto slot = SaleLine();
    // FieldBytes turns the quoted text into its bytes, and the first of them replaces the letter
    // of an otherwise valid slot.
    slot[0] = saleslots::FieldBytes(letter)[0];
    TLabelSaleItem item;
    ASSERT_TRUE(item.ParseRecord(slot)) << letter;
    EXPECT_EQ(item.flagtype(), std::string(1, static_cast<char>(slot[0])));
  }
}

// The byte at 48 scales both prices: the digits 1234 are divided by ten to the power of that byte,
// giving 1.234 for 03 and 1234 for 00.
TEST(SaleLine, MoneyTakesTheRecordsOwnDecimalPlaces) {
  struct Case {
    const char* dot;
    double unit_price;
    double total;
  } cases[] = {
      {"00", 1234, 1851},
      {"02", 12.34, 18.51},
      {"03", 1.234, 1.851},
      {"08", 0.00001234, 0.00001851},
      {"FF", 1234e-255, 1851e-255},  // an unsigned byte: 255 places, not -1
  };
  for (const Case& c : cases) {
    TLabelSaleItem item;
    ASSERT_TRUE(item.ParseRecord(SaleLine("00 00 12 34", c.dot))) << c.dot;
    // The tolerance is relative to the expected value. With 255 places the prices are so small
    // that a fixed tolerance would also accept zero.
    EXPECT_NEAR(item.UnitPrice, c.unit_price, c.unit_price * 1e-14) << c.dot;
    EXPECT_NEAR(item.TotalPrice, c.total, c.total * 1e-14) << c.dot;
  }
}

// Units 2 and 3 are multiplied by 10 and 100 and reported as unit 1, so 1500 becomes 15000 and
// 150000. Unit 4 is also reported as 1, with its number unchanged. Units 5 and 6 are divided by 10
// and 1000 and keep their own number. The remaining units pass through untouched.
TEST(SaleLine, WeightUnitsFoldAsTheScaleMeansThem) {
  // Stored weight 1500 under each unit byte.
  struct Case {
    const char* unit;
    double weight;
    int32_t unit_after;
  } cases[] = {
      {"00", 1500, 0},    {"01", 1500, 1},    {"02", 15000, 1},   {"03", 150000, 1},
      {"04", 1500, 1},    {"05", 150, 5},     {"06", 1.5, 6},     {"07", 1500, 7},
      {"08", 1500, 8},    {"09", 1500, 9},    {"0A", 1500, 10},   {"0B", 1500, 11},
      {"0C", 1500, 12},   {"0D", 1500, 13},   {"7F", 1500, 127},
      // Unit bytes with the top bit set are units above 8 like any other,
      // never negative indexes into the factor table.
      {"80", 1500, 128},  {"C3", 1500, 195},  {"FF", 1500, 255},
  };
  for (const Case& c : cases) {
    TLabelSaleItem item;
    ASSERT_TRUE(item.ParseRecord(SaleLine("00 00 12 34", "02", c.unit))) << c.unit;
    EXPECT_DOUBLE_EQ(item.Weight, c.weight) << c.unit;
    EXPECT_EQ(item.WeightUnit, c.unit_after) << c.unit;
  }
}

// The table is pinned apart from the decoding, because the two do not match entry by entry: units
// 10 to 12 have factors of 1000, 10 and 1000 here, yet a sale line leaves their weights as stored.
TEST(SaleLine, WeightUnitFactorTable) {
  const int32_t expected[13] = {1, 1, 1, 1, 1000, 10, 1000, 1, 1, 1, 1000, 10, 1000};
  // This has to stop the test on a mismatch, since the loop indexes 13 entries.
  ASSERT_EQ(WeightUnitFactor.size(), 13u);
  for (size_t u = 0; u < 13; ++u) EXPECT_EQ(WeightUnitFactor[u], expected[u]) << u;
}

// Unit 3 turns 99999999 into 9999999900, which is beyond 32 bits. A double holds whole numbers of
// this size exactly, so the comparison allows no rounding.
TEST(SaleLine, LargeWeightsStayExact) {
  TLabelSaleItem item;
  ASSERT_TRUE(item.ParseRecord(SaleLine("00 00 12 34", "02", "03", "99 99 99 99")));
  EXPECT_EQ(item.Weight, 9999999900.0);
  EXPECT_EQ(item.WeightUnit, 1);
}

// The year byte counts from 2000, so 99 is 2099. Month, day, hour and minute are each checked
// against their range, and the day also against the length of the month in that year. A single bad
// part makes ParseRecord return false.
TEST(SaleLine, DatesThatAreNoDatesDropTheRecord) {
  struct Case {
    const char* bytes;
    bool ok;
    double value;
  } cases[] = {
      {"02 29 10 05 24", true, Dt(2024, 2, 29, 10, 5)},
      {"12 31 23 59 99", true, Dt(2099, 12, 31, 23, 59)},
      {"01 01 00 00 00", true, Dt(2000, 1, 1)},
      {"02 29 10 05 23", false, 0},  // no 29 February 2023
      {"00 00 00 00 00", false, 0},  // month 0: an empty slot's date
      {"13 01 10 00 24", false, 0},
      {"04 31 10 00 24", false, 0},
      {"01 00 10 00 24", false, 0},
      {"01 01 24 00 24", false, 0},
      {"01 01 10 60 24", false, 0},
      {"1A 01 10 00 24", false, 0},  // not a decimal digit
      {"01 01 10 00 A0", false, 0},
  };
  for (const Case& c : cases) {
    TLabelSaleItem item;
    const bool ok = item.ParseRecord(SaleLine("00 00 12 34", "02", "06", "00 00 15 00", c.bytes));
    EXPECT_EQ(ok, c.ok) << c.bytes;
    // After a failure only the return value counts; what the item then holds is left open.
    if (c.ok) {
      EXPECT_EQ(item.SaleTime.Days, c.value) << c.bytes;
    }
  }
}

// The price has its bad digit in the low half of a byte (1A), the weight in the high half (F5), so
// both halves must be checked.
TEST(SaleLine, DigitsThatAreNoDigitsDropTheRecord) {
  TLabelSaleItem price;
  EXPECT_FALSE(price.ParseRecord(SaleLine("00 00 1A 34")));
  TLabelSaleItem weight;
  EXPECT_FALSE(weight.ParseRecord(SaleLine("00 00 12 34", "02", "06", "00 00 F5 00")));
}

// The clerk field takes bytes 40 to 47 and the decimal byte follows directly. A name that fills
// the field has no terminator, so reading must stop at the field's end or the 02 at 48 would be
// taken as text.
TEST(SaleLine, ClerkTexts) {
  struct Case {
    const char* bytes;
    const char* clerk;
  } cases[] = {
      {"'BEATRICE'", "BEATRICE"},          // all 8 characters, no NUL
      {"'ANNA' 00 'XYZ'", "ANNA"},         // ends at the NUL
      {"'AN' 01 'NA' 00 00 00", "AN NA"},  // 01 stands for a blank
      {"00 'HIDDEN'", ""},
  };
  for (const Case& c : cases) {
    TLabelSaleItem item;
    ASSERT_TRUE(item.ParseRecord(
        SaleLine("00 00 12 34", "02", "06", "00 00 15 00", "12 25 14 30 23", c.bytes)))
        << c.bytes;
    EXPECT_EQ(item.clerk, c.clerk) << c.bytes;
  }
}

// Receipt numbers are compared as 64-bit values: 80 00 00 00 has to come out as 2147483648, which
// a signed 32-bit number would show as negative.
TEST(SaleRecords, ReceiptNumbersAndUserIdsAreUnsignedDigits) {
  struct Case {
    const char* receipt;
    int64_t value;
  } cases[] = {
      {"00 00 00 01", 1},
      {"7F FF FF FF", 2147483647},
      {"80 00 00 00", 2147483648},
      {"FF FF FF FF", 4294967295},
  };
  for (const Case& c : cases) {
    // Both dates must be filled in even though the case is about the receipt number, because a
    // record with month 0 is dropped.
    auto slot = Slot({{0, "'E'"},
                      {1, "00 0A B1 23"},
                      {5, c.receipt},
                      {9, "00 00 00 00 01"},
                      {15, "01 01 10 00 24"},
                      {20, "01 01 10 00 24"}});
    TRecordDataTotal total;
    ASSERT_TRUE(total.ParseRecord(slot)) << c.receipt;
    EXPECT_EQ(total.receiptno, c.value) << c.receipt;
    EXPECT_EQ(total.UserId, "000AB123");  // kept as its digits, letters and all
  }
}

// A total has its decimal byte at 34. The amount digits 12345 with 3 places give 12.345; the 05
// planted at 48 would give 0.12345.
TEST(Total, EveryFieldAtItsOffset) {
  const auto slot = Slot({{0, "'E'"},
                          {1, "00 00 12 34"},
                          {5, "00 00 00 2A"},
                          {9, "00 00 01 23 45"},
                          {14, "F3"},  // count: a byte, 243 and not -13
                          {15, "12 25 14 30 23"},
                          {20, "12 26 00 00 23"},
                          {25, "81"},
                          {26, "'BEATRICE'"},
                          {34, "03"},
                          // A sale line's decimal byte must not be taken.
                          {48, "05"}});
  TRecordDataTotal t;
  ASSERT_TRUE(t.ParseRecord(slot));
  EXPECT_EQ(t.UserId, "00001234");
  EXPECT_EQ(t.receiptno, 42);
  EXPECT_DOUBLE_EQ(t.Totalamt, 12.345);
  EXPECT_EQ(t.Totalcnt, 243);
  EXPECT_EQ(t.saletime.Days, Dt(2023, 12, 25, 14, 30));
  EXPECT_EQ(t.OnlineTime.Days, Dt(2023, 12, 26));
  EXPECT_EQ(t.receiptSt, 129);
  EXPECT_EQ(t.clerk, "BEATRICE");
  EXPECT_EQ(t.priceDotnum, 3);
}

// The payment text fills bytes 9 to 24 and runs straight into the attribute byte, so it must end
// by length. The amount digits 19990 with 3 places give 19.99.
TEST(Payment, EveryFieldAtItsOffset) {
  const auto slot = Slot({{0, "'P'"},
                          {1, "00 00 00 07"},
                          {5, "00 01 00 00"},
                          {9, "'GIFT VOUCHER 123'"},  // all 16 characters
                          {25, "FE"},
                          {26, "80"},
                          {27, "00 00 01 99 90"},
                          {32, "06 15 18 45 25"},
                          {37, "03"}});
  TRecordDataPay p;
  ASSERT_TRUE(p.ParseRecord(slot));
  EXPECT_EQ(p.UserId, "00000007");
  EXPECT_EQ(p.receiptno, 65536);
  EXPECT_EQ(p.payment, "GIFT VOUCHER 123");
  EXPECT_EQ(p.attribute, 254);
  EXPECT_EQ(p.payid, 128);
  EXPECT_DOUBLE_EQ(p.payamt, 19.99);
  EXPECT_EQ(p.paytime.Days, Dt(2025, 6, 15, 18, 45));
  EXPECT_EQ(p.priceDotnum, 3);
}

// Both texts fill their fields: the code ends at byte 34, just before the date, and the name ends
// at byte 79. The text planted at 80 must not be appended to the name.
TEST(Barcode, EveryFieldAtItsOffset) {
  const auto slot = Slot({{0, "'B'"},
                          {1, "00 00 12 34"},
                          {5, "00 00 00 2A"},
                          {9, "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"},  // all 26
                          {35, "12 25 14 30 23"},
                          {40, "'0123456789012345678901234567890123456789'"},  // all 40
                          {80, "'not read'"}});
  TRecordDataBarcode b;
  ASSERT_TRUE(b.ParseRecord(slot));
  EXPECT_EQ(b.UserId, "00001234");
  EXPECT_EQ(b.receiptno, 42);
  EXPECT_EQ(b.barcode, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(b.SaleTime.Days, Dt(2023, 12, 25, 14, 30));
  EXPECT_EQ(b.Name, "0123456789012345678901234567890123456789");
}

TEST(SaleRecords, ShortBuffersFailWithoutReadingPastThem) {
  // The bytes every kind uses: cut one short, each record fails; whole, it
  // decodes.
  const auto line = SaleLine();
  const auto total = Slot({{0, "'E'"}, {9, "00 00 00 00 01"}, {15, "01 01 10 00 24"},
                           {20, "01 01 10 00 24"}, {34, "02"}});
  const auto pay = Slot({{0, "'P'"}, {32, "01 01 10 00 24"}, {37, "02"}});
  const auto code = Slot({{0, "'B'"}, {35, "01 01 10 00 24"}, {79, "'Z'"}});
  // Each limit is the last offset the kind uses plus one: 48, 34, 37 and 79 give 49, 35, 38 and
  // 80. Length 0 must fail as well, and all longer lengths up to a full slot of 128 bytes must
  // succeed.
  for (size_t n = 0; n <= 128; ++n) {
    TLabelSaleItem l;
    EXPECT_EQ(l.ParseRecord(std::span(line.data(), n)), n >= 49) << n;
    TRecordDataTotal t;
    EXPECT_EQ(t.ParseRecord(std::span(total.data(), n)), n >= 35) << n;
    TRecordDataPay p;
    EXPECT_EQ(p.ParseRecord(std::span(pay.data(), n)), n >= 38) << n;
    TRecordDataBarcode b;
    EXPECT_EQ(b.ParseRecord(std::span(code.data(), n)), n >= 80) << n;
  }
}

}  // namespace
