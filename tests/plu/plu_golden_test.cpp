// PLU records and host lines, both ways, against bytes and lines written by
// hand from the PLU record layout and column tables.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/plu.h"
#include "record_bytes.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;
using testrec::Join;
using testrec::Put;
using testrec::PutText;

namespace {

// The arguments are decimal places for amounts, weights and rates. Scale(2, 3, 2) turns a price of
// 12.5 into 1250, a weight of 1.25 into 1250 and a discount of 7.5 into 750.
TDeviceInformation Scale(int amt, int qty, int rate) {
  TDeviceInformation info;
  info.AmtRP = amt;
  info.QtyRP = qty;
  info.RateRP = rate;
  return info;
}

// One PLU with every column set, as a host line of 47 columns. Numbers and
// the date are written in the given separator and date order.
std::string FullLine(bool comma) {
  // Swaps the decimal point only in columns that have one. The date gets its own two spellings
  // below, because the German form has dots that must stay.
  auto n = [&](std::string s) {
    if (comma) {
      for (char& c : s) {
        if (c == '.') c = ',';
      }
    }
    return s;
  };
  const std::string date = comma ? "17.05.2024 13:45:59" : "2024-05-17 13:45:59";
  // Columns count from 0. Column 29 (77) and column 37 (99) hold values that must not turn up in
  // the record, so a builder or reader that used them would fail the byte comparison.
  return Join({"1234", "5", "12", "0123", "Apples", "Red", "", "3", "4", "7",
               "2", n("12.5"), "300", "1", "2", n("1.25"), "11", "12", "13", "14",
               "6", "257", "200", "9", "10", date, "513", "8", "15", "77",
               "258", "42", n("7.5"), n("0.125"), "20", "12", "3", "99", "21", "22",
               "23", "24", "365", n("99.99"), "12", "513", n("3.75")});
}

// The fields of that PLU that do not depend on the scale's decimal places.
std::vector<uint8_t> CommonRecord() {
  // Starting from zeros makes the gaps between fields part of the expectation. Two number forms
  // are mixed here: decimal digits, two to a byte (1234 as 00 12 34), and binary with the high
  // byte first (300 as 01 2C).
  std::vector<uint8_t> r(512, 0);
  Put(r, 0, "00 12 34");                  // PLUNo
  Put(r, 3, "05");                        // Department
  Put(r, 4, "12");                        // GroupNo
  // The nibble F stands where the leading 0 of 0123 was, so that the zero can be told from the
  // padding in front of it. Reading F1 23 gives 0123 again.
  Put(r, 5, "00 00 00 00 00 00 F1 23");   // Itemcode 0123
  PutText(r, 13, "Apples");               // name1, NUL after it
  PutText(r, 53, "Red");                  // name2
  // Neighbours in the record but not in the line: the first three come from columns 7 to 9,
  // barcodetype1 from column 34.
  Put(r, 133, "03 04 07 14");             // labelno, Auxlabeno, barcodetype, barcodetype1 20
  Put(r, 137, "12");                      // weightunit 2 with 0x10
  Put(r, 144, "01 2C");                   // shelfdays 300
  Put(r, 146, "01 02");                   // packagerange, packagetype
  Put(r, 152, "0B 0C 0D 0E");             // Text1-4
  Put(r, 156, "06");                      // discounttbl
  Put(r, 157, "01 C8");                   // flag1 257 -> 1, flag2 200
  Put(r, 159, "09 0A");                   // TareNo, iceTbl
  Put(r, 161, "20 24 05 17 13 45");       // ProducedDate, seconds dropped
  // Unlike ProducedDate, PackedDate is a plain binary number: 513 is 02 01.
  Put(r, 167, "02 01 08 0F");             // PackedDate 513, PackedTime, flag3
  Put(r, 171, "00 01");                   // IngredientsNo always 1
  Put(r, 173, "01 02 00 2A");             // NutriFactNo 258, OriginNo 42
  // Hundredths in binary, not digits: 12.00 is 1200, or 04 B0. The factor 100 stays the same when
  // the scale uses 3 decimals for amounts.
  Put(r, 183, "04 B0 01 2C");             // Link1discount 12.00, Link2discount 3.00
  Put(r, 191, "01 6D");                   // validdays 365
  Put(r, 193, "15 16 17 18");             // Text5-8
  Put(r, 197, "00 00 27 0F");             // LimitPrice 99.99, always 2 decimals
  Put(r, 201, "00 00 12");                // TraceGroup
  Put(r, 204, "02 01");                   // Messageidx 513
  return r;
}

// Amounts 2, weights 3, rates 2.
std::vector<uint8_t> RecordAt232() {
  // Adds the five fields whose stored number depends on the scale's settings. They hold decimal
  // digits without a point, so 12.5 at 2 places is stored as 1250 and 0.125 at 3 places as 125.
  std::vector<uint8_t> r = CommonRecord();
  Put(r, 138, "00 00 00 00 12 50");  // unitprice 12.5
  Put(r, 148, "00 00 12 50");        // packageweight 1.25
  Put(r, 177, "07 50");              // discount 7.5
  Put(r, 179, "00 00 01 25");        // TareWeight 0.125
  Put(r, 206, "00 00 03 75");        // PackagePrice 3.75
  return r;
}

// Amounts 3, weights 2, rates 1.
std::vector<uint8_t> RecordAt321() {
  // The same host values as in RecordAt232 with other factors: 12.5 * 1000, 1.25 * 100, 7.5 * 10
  // and 3.75 * 1000. Only these five fields may differ between the two records.
  std::vector<uint8_t> r = CommonRecord();
  Put(r, 138, "00 00 00 01 25 00");  // 12500
  Put(r, 148, "00 00 01 25");        // 125
  Put(r, 177, "00 75");              // 75
  Put(r, 179, "00 00 00 12");        // 12.5 rounds half to even: 12
  Put(r, 206, "00 00 37 50");        // 3750
  return r;
}

// The bytes depend on the decimal places and not on the separator, so a dot case and a comma case
// share one record function.
struct GoldenCase {
  const char* name;
  bool comma;
  int amt, qty, rate;
  std::vector<uint8_t> (*record)();
};

// GoogleTest calls this to name the parameter in its messages; otherwise it would dump the
// struct's raw bytes, pointers included.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class PluGolden : public ::testing::TestWithParam<GoldenCase> {};

// Follows the download path: text to PLU properties, then properties to the Stream image. The
// regional format matters only in the first step, the decimal places only in the second.
TEST_P(PluGolden, HostLineGivesTheRecord) {
  const GoldenCase& c = GetParam();
  const TRegionalFormat fmt = c.comma ? GermanFormat() : IsoFormat();
  TPLUItems plu;
  plu.LoadFromString(FullLine(c.comma) + "\r\n", fmt);
  ASSERT_EQ(plu.Count(), 1);
  const TDeviceInformation info = Scale(c.amt, c.qty, c.rate);
  plu.BuildRecords(info);
  // Comparing with a word puts the helper's own text into the failure message instead of two dumps
  // of 512 bytes.
  EXPECT_EQ(testrec::FirstDifference(plu.Stream, c.record()), "same");
}

// Crosses both separators with both sets of decimals. The case names become part of the test
// names, so they must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PluGolden,
    ::testing::Values(GoldenCase{"dot_232", false, 2, 3, 2, RecordAt232},
                      GoldenCase{"comma_232", true, 2, 3, 2, RecordAt232},
                      GoldenCase{"dot_321", false, 3, 2, 1, RecordAt321},
                      GoldenCase{"comma_321", true, 3, 2, 1, RecordAt321}),
    [](const auto& info) { return std::string(info.param.name); });

// The export of the record above, written by hand: 46 columns, the ignored
// import columns 29 and 37 absent, IngredientsNo in column 29, the unit
// price always with '.', the other numbers with the regional separator.
std::string ExpectedExport(bool comma) {
  auto n = [&](std::string s) {
    if (comma) {
      for (char& c : s) {
        if (c == '.') c = ',';
      }
    }
    return s;
  };
  // The record keeps the time to the minute, so the 59 seconds of the host line come back as 00.
  const std::string date = comma ? "17.05.2024 13:45:00" : "2024-05-17 13:45:00";
  // These are the values as the record kept them, not as the host sent them: flag1 is 1 instead of
  // 257, weightunit is 2 without the 0x10 bit, and TraceGroup has six digits.
  return Join({"1234", "5", "12", "0123", "Apples", "Red", "", "3", "4", "7",
               "2", "12.5", "300", "1", "2", n("1.25"), "11", "12", "13", "14",
               "6", "1", "200", "9", "10", date, "513", "8", "15", "1",
               "258", "42", n("7.5"), n("0.125"), "20", "12", "3", "21", "22", "23",
               "24", "365", n("99.99"), "000012", "513", n("3.75")}) +
         "\r\n";
}

TEST(PluExport, RecordGivesTheExactExportLine) {
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "comma" : "dot");
    const TRegionalFormat fmt = comma ? GermanFormat() : IsoFormat();
    TPLUItems plu;
    // Has to be the 2/3/2 record, since reading assumes those decimals; the 3/2/1 one would export
    // other numbers.
    plu.LoadRecords(RecordAt232());
    ASSERT_EQ(plu.Count(), 1);
    const std::string text =
        testrec::SavedText(plu, testrec::TempPath("plu", comma ? "export_comma.txt" : "export_dot.txt"), fmt);
    EXPECT_EQ(text, ExpectedExport(comma));
    TSplitterTab split;
    // Cuts off the closing CR LF, which would otherwise be handed to the splitter as part of the
    // last field.
    split.Split(text.substr(0, text.size() - 2));
    EXPECT_EQ(split.Count(), 46);
  }
}

TEST(PluExport, UploadUsesDefaultDecimalsWhateverTheScaleHas) {
  // A record built for a scale with 3 price decimals reads back with 2.
  TPLUItems plu;
  // LoadRecords gets bytes alone and no decimal places. The price that was 12.5 therefore comes
  // back ten times too large, while the weight of 1.25 comes back as a tenth.
  plu.LoadRecords(RecordAt321());
  ASSERT_EQ(plu.Count(), 1);
  const TPLUItem& p = plu.GetItem(0);
  EXPECT_EQ(p.AmtRP, 2);
  EXPECT_EQ(p.QtyRP, 3);
  EXPECT_EQ(p.RateRP, 2);
  EXPECT_DOUBLE_EQ(p.unitprice, 125);       // 12500 / 100
  EXPECT_DOUBLE_EQ(p.packageweight, 0.125); // 125 / 1000
  EXPECT_DOUBLE_EQ(p.discount, 0.75);       // 75 / 100
  EXPECT_DOUBLE_EQ(p.TareWeight, 0.012);
  EXPECT_DOUBLE_EQ(p.PackagePrice, 37.5);
  EXPECT_DOUBLE_EQ(p.LimitPrice, 99.99);    // fixed 2 decimals
}

TEST(PluExport, ReadingAnExportBackShiftsTheTailColumns) {
  // The export has no column for import column 37, so from there on every
  // value lands one property earlier; PackagePrice finds no column 46.
  const TRegionalFormat fmt = IsoFormat();
  TPLUItems plu;
  // Import column 37, which is skipped, now holds the exported Text5. Its value 21 is lost, and
  // Text5 takes the 22 from column 38.
  plu.LoadFromString(ExpectedExport(false), fmt);
  ASSERT_EQ(plu.Count(), 1);
  const TPLUItem& p = plu.GetItem(0);
  // Says nothing about column 29, as the import sets 1 here whatever that column holds.
  EXPECT_EQ(p.IngredientsNo, 1);
  // Comes from column 36, the last one read before the shift begins.
  EXPECT_EQ(p.Link2discount, 3);
  EXPECT_EQ(p.Text5, 22);       // exported Text6
  EXPECT_EQ(p.Text6, 23);
  EXPECT_EQ(p.Text7, 24);
  EXPECT_EQ(p.Text8, 365);      // exported validdays
  // validdays gets "99.99", which is no integer: the line ends there.
  EXPECT_EQ(p.validdays, 0);
  EXPECT_DOUBLE_EQ(p.LimitPrice, 0);
  EXPECT_EQ(p.TraceGroup, "");
  EXPECT_EQ(p.Messageidx, 0);
  EXPECT_DOUBLE_EQ(p.PackagePrice, 0);
}

// Same shift as in the test above, but a limit price without decimals passes as an integer for
// validdays. The line is then read to its end, and the wrong values reach the fields behind it.
TEST(PluExport, ReadingBackAnExportWithWholeLimitPrice) {
  const TRegionalFormat fmt = IsoFormat();
  std::vector<uint8_t> rec = RecordAt232();
  // 00 00 4E 20 is 20000 hundredths, exported as "200" without a decimal point.
  Put(rec, 197, "00 00 4E 20");  // LimitPrice 200
  TPLUItems plu;
  plu.LoadRecords(rec);
  const std::string path = testrec::TempPath("plu", "export_whole.txt");
  ASSERT_TRUE(plu.SaveToText(path, fmt));
  TPLUItems back;
  ASSERT_TRUE(back.LoadFromText(path, fmt));
  ASSERT_EQ(back.Count(), 1);
  const TPLUItem& p = back.GetItem(0);
  EXPECT_EQ(p.Text8, 365);
  EXPECT_EQ(p.validdays, 200);          // exported LimitPrice
  EXPECT_DOUBLE_EQ(p.LimitPrice, 12);   // exported TraceGroup "000012"
  EXPECT_EQ(p.TraceGroup, "513");       // exported Messageidx
  EXPECT_EQ(p.Messageidx, 0);           // "3.75" is no integer
  EXPECT_DOUBLE_EQ(p.PackagePrice, 0);  // the line has 46 columns
}

// ------------------------------------------------------------ single fields

struct FieldCase {
  // One property set on an otherwise default PLU, and the bytes expected at one offset. amt is the
  // scale's number of decimals for amounts; weights stay at 3 and rates at 2.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*set)(TPLUItem&);
  int amt;
  size_t offset;
  const char* bytes;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class PluField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PluField, WritesTheLayoutBytes) {
  const FieldCase& c = GetParam();
  TPLUItems plu;
  // Add returns a reference to the entry in the list, so the setter changes the PLU that is built
  // next.
  c.set(plu.Add());
  plu.BuildRecords(Scale(c.amt, 3, 2));
  // A PLU that does not fit is left out, which would leave the stream empty; this stops the test
  // before it looks at an offset that is not there.
  ASSERT_EQ(plu.Stream.size(), 512u);
  // The length of the expected text decides how many bytes are compared.
  const size_t n = testrec::Bytes(c.bytes).size();
  EXPECT_EQ(testrec::Hex(plu.Stream, c.offset, n), testrec::Hex(testrec::Bytes(c.bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, PluField,
    ::testing::Values(
        FieldCase{"price_15_amt2", [](TPLUItem& p) { p.unitprice = 1.5; }, 2, 138, "00 00 00 00 01 50"},
        FieldCase{"price_15_amt3", [](TPLUItem& p) { p.unitprice = 1.5; }, 3, 138, "00 00 00 00 15 00"},
        FieldCase{"price_rounds_half_even", [](TPLUItem& p) { p.unitprice = 0.125; }, 2, 138,
                  "00 00 00 00 00 12"},
        FieldCase{"price_largest_32bit", [](TPLUItem& p) { p.unitprice = 21474836.47; }, 2, 138,
                  "00 21 47 48 36 47"},
        FieldCase{"weightunit_flag", [](TPLUItem& p) { p.weightunit = 2; }, 2, 137, "12"},
        FieldCase{"weightunit_flag_once", [](TPLUItem& p) { p.weightunit = 0x12; }, 2, 137, "12"},
        FieldCase{"itemcode_padded", [](TPLUItem& p) { p.Itemcode = "0123"; }, 2, 5,
                  "00 00 00 00 00 00 F1 23"},
        FieldCase{"tracegroup", [](TPLUItem& p) { p.TraceGroup = "12"; }, 2, 201, "00 00 12"},
        FieldCase{"produced_y2k_is_zero",
                  [](TPLUItem& p) { p.ProducedDate = TDateTime{36526.0 + 30.0 / 86400.0}; }, 2, 161,
                  "00 00 00 00 00 00"},
        FieldCase{"produced_none", [](TPLUItem& p) { p.ProducedDate = TDateTime{0}; }, 2, 161,
                  "18 99 12 30 00 00"},
        FieldCase{"produced_minute_after_y2k",
                  [](TPLUItem& p) { p.ProducedDate = TDateTime{36526.0 + 1.0 / 1440.0}; }, 2, 161,
                  "20 00 01 01 00 01"},
        FieldCase{"name_of_40_no_terminator",
                  [](TPLUItem& p) {
                    // name1 has the 40 bytes from 13 to 52. Of the 45 letters the last five are
                    // dropped, byte 52 is still an N, and name2 starts right behind it with no
                    // zero between.
                    p.name1 = std::string(45, 'N');
                    p.name2 = "M";
                  },
                  2, 52, "4E 4D 00"},
        FieldCase{"labelno_high_bit", [](TPLUItem& p) { p.labelno = 200; }, 2, 133, "C8"},
        FieldCase{"link_discount_fixed_2", [](TPLUItem& p) { p.Link1discount = 12.34; }, 3, 183, "04 D2"},
        FieldCase{"packageprice_amt3", [](TPLUItem& p) { p.PackagePrice = 1.5; }, 3, 206, "00 00 15 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// BuildRecords changes the item itself: 2 becomes 2 | 0x10 = 18 and stays so, even after a second
// build. An export made after a build therefore shows 18, while a PLU read from the record has the
// bit removed.
TEST(PluRecord, WeightUnitKeepsItsFlagAfterBuilding) {
  const TRegionalFormat fmt = IsoFormat();
  TPLUItems plu;
  plu.Add().weightunit = 2;
  plu.BuildRecords(Scale(2, 3, 2));
  EXPECT_EQ(plu.GetItem(0).weightunit, 18);
  plu.BuildRecords(Scale(2, 3, 2));
  EXPECT_EQ(plu.GetItem(0).weightunit, 18);
  plu.FillLines(fmt);
  TSplitterTab split;
  split.Split(plu.Lines.at(0));
  EXPECT_EQ(split.Field(10), "18");

  TPLUItems back;
  back.LoadRecords(plu.Stream);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetItem(0).weightunit, 2);
}

struct DateCase {
  const char* bytes;
  const char* exported;  // column 25 with "yyyy-MM-dd"
};

TEST(PluRecord, ProducedDateReadsAsTheScaleMeansIt) {
  // The 18 99 12 30 pattern is the only one here whose century counts. One day earlier, 18 99 12
  // 29, is already read as year 99 of this century. Zeros mean 2000-01-01, the date that the
  // builder in turn writes as zeros.
  const DateCase cases[] = {
      {"00 00 00 00 00 00", "2000-01-01"},           // no date on the scale
      {"18 99 12 30 00 00", "1899-12-30"},           // a date-time of 0 written by us
      {"19 99 12 30 00 00", "2099-12-30"},           // century byte ignored
      {"18 99 12 29 00 00", "2099-12-29"},
      {"20 24 05 17 13 45", "2024-05-17 13:45:00"},
      {"20 24 02 30 10 00", "1899-12-30"},           // impossible date: 0
  };
  const TRegionalFormat fmt = IsoFormat();
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> rec(512, 0);
    Put(rec, 161, c.bytes);
    TPLUItems plu;
    plu.LoadRecords(rec);
    ASSERT_EQ(plu.Count(), 1);
    plu.FillLines(fmt);
    TSplitterTab split;
    split.Split(plu.Lines.at(0));
    // A date at midnight is exported without a time, which is why only the 13:45 case shows one.
    EXPECT_EQ(split.Field(25), c.exported);
  }
}

TEST(PluRecord, NoProducedDateRoundTripsAsNoDate) {
  // Download a PLU without a date, upload what the scale keeps: still 0.
  TPLUItems plu;
  // ProducedDate is left at its default, which is the date-time 0 checked at both ends of the
  // trip.
  plu.Add().PLUNo = 1;
  plu.BuildRecords(Scale(2, 3, 2));
  EXPECT_EQ(testrec::Hex(plu.Stream, 161, 6), "18 99 12 30 00 00");
  TPLUItems back;
  back.LoadRecords(plu.Stream);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetItem(0).ProducedDate.Days, 0);
}

// The two fields treat leading zeros differently: the item code drops its padding, but the trace
// group keeps all six digits, so a group entered as "12" comes back as "000012".
TEST(PluRecord, DecodesItemcodeAndTraceGroupAsDigits) {
  std::vector<uint8_t> rec(512, 0);
  Put(rec, 5, "00 00 00 00 00 00 F1 23");
  Put(rec, 201, "00 00 12");
  TPLUItems plu;
  plu.LoadRecords(rec);
  ASSERT_EQ(plu.Count(), 1);
  EXPECT_EQ(plu.GetItem(0).Itemcode, "0123");
  EXPECT_EQ(plu.GetItem(0).TraceGroup, "000012");
}

TEST(PluRecord, ANibbleAboveNineDropsTheRecord) {
  // Offsets of the fields stored as decimal digits: PLUNo, Department, GroupNo, unitprice,
  // packageweight, discount, TareWeight and PackagePrice.
  for (size_t offset : {0u, 3u, 4u, 138u, 148u, 177u, 179u, 206u}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> good(512, 0), bad(512, 0);
    Put(bad, offset, "0A");
    // The bad record stands between two good ones, so a count of 2 shows that reading goes on
    // behind it. An all-zero record counts as a PLU.
    std::vector<uint8_t> stream = good;
    stream.insert(stream.end(), bad.begin(), bad.end());
    stream.insert(stream.end(), good.begin(), good.end());
    TPLUItems plu;
    plu.LoadRecords(stream);
    EXPECT_EQ(plu.Count(), 2);
  }
}

}  // namespace
