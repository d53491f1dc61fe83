// The PLU host import: which columns are read, which are skipped, where a
// line stops; and the values that do not fit the record.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/plu.h"
#include "record_bytes.h"

using namespace tovem;
using testrec::Join;

namespace {

// The number found in a property tells its source: validdays of 43 was read from column 42. Whole
// numbers are used because they pass in integer, decimal and text columns alike.
std::vector<std::string> Columns(int n) {
  // Column k holds k + 1, except the text and number columns keep to what
  // the PLU takes.
  std::vector<std::string> c;
  for (int k = 0; k < n; ++k) c.push_back(std::to_string(k + 1));
  // Column 25 is the produced date, where a bare 26 would not be a date.
  if (n > 25) c[25] = "2024-01-02";
  return c;
}

// The result refers into the caller's list, so that list must outlive it. The count is checked
// with EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// one.
TPLUItem& LoadOne(TPLUItems& plu, const std::string& line) {
  plu.LoadFromString(line + "\r\n", TRegionalFormat::Iso());
  EXPECT_EQ(plu.Count(), 1);
  return plu.GetItem(0);
}

// 43 columns end at index 42, validdays. The four columns behind it may be absent without costing
// the PLU.
TEST(PluImport, LineOf43ColumnsLeavesTheOptionalTailAtDefaults) {
  TPLUItems plu;
  const TPLUItem& p = LoadOne(plu, Join(Columns(43)));
  EXPECT_EQ(p.validdays, 43);  // column 42
  EXPECT_EQ(p.Text8, 42);
  EXPECT_DOUBLE_EQ(p.LimitPrice, 0);
  EXPECT_EQ(p.TraceGroup, "");
  EXPECT_EQ(p.Messageidx, 0);
  EXPECT_DOUBLE_EQ(p.PackagePrice, 0);
}

TEST(PluImport, OptionalColumnsAreReadOneByOneAsTheLineHasThem) {
  // Each longer line adds one property: LimitPrice at 44 columns, TraceGroup at 45, Messageidx at
  // 46. PackagePrice would need a 47th and stays 0 throughout.
  struct Case {
    int columns;
    double limit;
    const char* trace;
    int message;
  } cases[] = {{44, 44, "", 0}, {45, 44, "45", 0}, {46, 44, "45", 46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    TPLUItems plu;
    const TPLUItem& p = LoadOne(plu, Join(Columns(c.columns)));
    EXPECT_DOUBLE_EQ(p.LimitPrice, c.limit);
    EXPECT_EQ(p.TraceGroup, c.trace);
    EXPECT_EQ(p.Messageidx, c.message);
    EXPECT_DOUBLE_EQ(p.PackagePrice, 0);
  }
}

TEST(PluImport, MessageIndexThatIsNoIntegerIsZeroAndTheLineGoesOn) {
  std::vector<std::string> c = Columns(47);
  // In other integer columns such a text ends the line. Here it gives 0, and the 2.5 behind it is
  // still read.
  c[45] = "x";
  c[46] = "2.5";
  TPLUItems plu;
  const TPLUItem& p = LoadOne(plu, Join(c));
  EXPECT_EQ(p.Messageidx, 0);
  EXPECT_DOUBLE_EQ(p.PackagePrice, 2.5);

  c[46] = "NaN?";
  // A second list, so that the 2.5 from the first load cannot influence the result.
  TPLUItems plu2;
  EXPECT_DOUBLE_EQ(LoadOne(plu2, Join(c)).PackagePrice, 0);
}

TEST(PluImport, Column29IsNotReadAndIngredientsIsOne) {
  std::vector<std::string> c = Columns(47);
  // This text would end the line if it were parsed as a number. PackagePrice of 47 below proves
  // that reading went on to the last column.
  c[29] = "not a number";
  TPLUItems plu;
  const TPLUItem& p = LoadOne(plu, Join(c));
  EXPECT_EQ(p.flag3, 29);
  EXPECT_EQ(p.IngredientsNo, 1);
  EXPECT_EQ(p.NutriFactNo, 31);
  EXPECT_DOUBLE_EQ(p.PackagePrice, 47);
}

TEST(PluImport, IngredientsIsOneOnlyOnceColumn28WasRead) {
  TPLUItems a;
  // 29 columns end at index 28, flag3, and reading that one is enough to set the 1.
  EXPECT_EQ(LoadOne(a, Join(Columns(29))).IngredientsNo, 1);  // ends at column 30
  TPLUItems b;
  // One column less ends at PackedTime, so flag3 and IngredientsNo both keep 0.
  const TPLUItem& p = LoadOne(b, Join(Columns(28)));  // ends at column 28
  EXPECT_EQ(p.PackedTime, 28);
  EXPECT_EQ(p.flag3, 0);
  EXPECT_EQ(p.IngredientsNo, 0);
}

TEST(PluImport, Column37IsSkipped) {
  std::vector<std::string> c = Columns(47);
  // Must not end the line: Link2discount comes from column 36 in front of it and Text5 from column
  // 38 behind it.
  c[37] = "not a number";
  TPLUItems plu;
  const TPLUItem& p = LoadOne(plu, Join(c));
  EXPECT_DOUBLE_EQ(p.Link2discount, 37);
  EXPECT_EQ(p.Text5, 39);
  EXPECT_EQ(p.validdays, 43);
}

TEST(PluImport, LinkDiscountsAreReadAsIntegers) {
  std::vector<std::string> c = Columns(47);
  // The properties can hold fractions, but the import takes only integers here. "1.5" therefore
  // ends the line at column 35: barcodetype1 from column 34 is kept, and Link2discount is not
  // reached.
  c[35] = "1.5";
  TPLUItems plu;
  const TPLUItem& p = LoadOne(plu, Join(c));
  EXPECT_EQ(p.barcodetype1, 35);
  EXPECT_DOUBLE_EQ(p.Link1discount, 0);  // the line ended here
  EXPECT_DOUBLE_EQ(p.Link2discount, 0);
}

TEST(PluImport, FlagsKeepTheirLowEightBits) {
  std::vector<std::string> c = Columns(47);
  // 257 is 0x101, of which 0x01 remains; -1 has all bits set, which leaves 255.
  c[21] = "257";
  c[22] = "-1";
  TPLUItems plu;
  const TPLUItem& p = LoadOne(plu, Join(c));
  EXPECT_EQ(p.flag1, 1);
  EXPECT_EQ(p.flag2, 255);
}

TEST(PluImport, ShortLineKeepsWhatWasReadAndNullTexts) {
  TPLUItems plu;
  // Four columns reach only as far as the item code. Names that were not read hold the text
  // "NULL", not an empty string, while numbers hold 0.
  const TPLUItem& p = LoadOne(plu, "7\t1\t2\t55");
  EXPECT_EQ(p.PLUNo, 7);
  EXPECT_EQ(p.Department, 1);
  EXPECT_EQ(p.GroupNo, 2);
  EXPECT_EQ(p.Itemcode, "55");
  EXPECT_EQ(p.name1, "NULL");
  EXPECT_EQ(p.name2, "NULL");
  EXPECT_EQ(p.name3, "NULL");
  EXPECT_EQ(p.labelno, 0);
  EXPECT_EQ(p.IngredientsNo, 0);
}

TEST(PluImport, EightBitTextsPassUnchanged) {
  // Bytes above 0x7F that are not valid UTF-8, so any conversion on the way would change them.
  const std::string name = "\xC4pfel \xB5\xFF";
  std::vector<std::string> c = Columns(47);
  c[4] = name;
  TPLUItems plu;
  // Loaded without CR LF, which shows that the last line needs no line end.
  plu.LoadFromString(Join(c), TRegionalFormat::Iso());
  ASSERT_EQ(plu.Count(), 1);
  EXPECT_EQ(plu.GetItem(0).name1, name);
  TDeviceInformation info;
  plu.BuildRecords(info);
  // One byte more than the name, to include the zero that ends it.
  EXPECT_EQ(testrec::Hex(plu.Stream, 13, name.size() + 1), "C4 70 66 65 6C 20 B5 FF 00");
  TPLUItems back;
  back.LoadRecords(plu.Stream);
  back.FillLines(TRegionalFormat::Iso());
  TSplitterTab split;
  split.Split(back.Lines.at(0));
  EXPECT_EQ(split.Field(4), name);
}

// ------------------------------------------------------------ values that do not fit

struct NoFitCase {
  const char* name;
  void (*set)(TPLUItem&);
};

void PrintTo(const NoFitCase& c, std::ostream* os) { *os << c.name; }

class PluNoFit : public ::testing::TestWithParam<NoFitCase> {};

// A value that the record cannot hold leaves the PLU out of the image
// rather than sending it cut to another number or price.
TEST_P(PluNoFit, LeavesThePluOut) {
  // The PLU that does not fit is placed between two good ones. Two records must remain, with PLU 3
  // directly behind PLU 1 and no empty block in between.
  TPLUItems plu;
  plu.Add().PLUNo = 1;
  TPLUItem& bad = plu.Add();
  bad.PLUNo = 2;
  GetParam().set(bad);
  plu.Add().PLUNo = 3;
  TDeviceInformation info;
  plu.BuildRecords(info);
  ASSERT_EQ(plu.Stream.size(), 1024u);
  EXPECT_EQ(testrec::Hex(plu.Stream, 0, 3), "00 00 01");
  EXPECT_EQ(testrec::Hex(plu.Stream, 512, 3), "00 00 03");
}

// Several values lie one step past a limit: 21474836.48 gives 2147483648, one above the signed
// 32-bit range, 42949672.96 gives 2 to the power 32, and 655.36 gives 65536. Others need a digit
// too many, such as 100000 with 3 decimals in an eight-digit weight.
INSTANTIATE_TEST_SUITE_P(
    Values, PluNoFit,
    ::testing::Values(
        NoFitCase{"plu_seven_digits", [](TPLUItem& p) { p.PLUNo = 1234567; }},
        NoFitCase{"plu_negative", [](TPLUItem& p) { p.PLUNo = -5; }},
        NoFitCase{"department_100", [](TPLUItem& p) { p.Department = 100; }},
        NoFitCase{"group_negative", [](TPLUItem& p) { p.GroupNo = -1; }},
        NoFitCase{"price_over_32_bits", [](TPLUItem& p) { p.unitprice = 21474836.48; }},
        NoFitCase{"price_of_13_digits", [](TPLUItem& p) { p.unitprice = 1e11; }},
        NoFitCase{"price_negative", [](TPLUItem& p) { p.unitprice = -1.5; }},
        NoFitCase{"package_weight_9_digits", [](TPLUItem& p) { p.packageweight = 100000; }},
        NoFitCase{"discount_five_digits", [](TPLUItem& p) { p.discount = 100; }},
        NoFitCase{"tare_negative", [](TPLUItem& p) { p.TareWeight = -0.001; }},
        NoFitCase{"package_price_9_digits", [](TPLUItem& p) { p.PackagePrice = 1000000; }},
        NoFitCase{"limit_price_over_4_bytes", [](TPLUItem& p) { p.LimitPrice = 42949672.96; }},
        NoFitCase{"link_discount_over_2_bytes", [](TPLUItem& p) { p.Link1discount = 655.36; }},
        NoFitCase{"link_discount_negative", [](TPLUItem& p) { p.Link2discount = -1; }},
        NoFitCase{"produced_date_out_of_range", [](TPLUItem& p) { p.ProducedDate = TDateTime{1e9}; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart to the table above, just inside the limits: 655.35 gives 65535 and fills both
// bytes with FF, and 99999.999 fills the eight digits of the weight with nines.
TEST(PluNoFit, LargestValuesStillFit) {
  TPLUItems plu;
  TPLUItem& p = plu.Add();
  p.PLUNo = 999999;
  p.Department = 99;
  p.GroupNo = 99;
  p.packageweight = 99999.999;
  p.discount = 99.99;
  p.PackagePrice = 999999.99;
  p.LimitPrice = 42949672.95;
  p.Link1discount = 655.35;
  TDeviceInformation info;
  plu.BuildRecords(info);
  ASSERT_EQ(plu.Stream.size(), 512u);
  EXPECT_EQ(testrec::Hex(plu.Stream, 0, 5), "99 99 99 99 99");
  EXPECT_EQ(testrec::Hex(plu.Stream, 148, 4), "99 99 99 99");
  EXPECT_EQ(testrec::Hex(plu.Stream, 177, 2), "99 99");
  EXPECT_EQ(testrec::Hex(plu.Stream, 183, 2), "FF FF");
  EXPECT_EQ(testrec::Hex(plu.Stream, 197, 4), "FF FF FF FF");
  EXPECT_EQ(testrec::Hex(plu.Stream, 206, 4), "99 99 99 99");
}

TEST(PluRecordRead, CountsAndNumbersReadUnsigned) {
  // Each value has its top bit set, so a signed read would turn it negative: C8 would be -56
  // instead of 200, and 9C 40 would be -25536 instead of 40000.
  std::vector<uint8_t> rec(512, 0);
  testrec::Put(rec, 133, "C8");           // labelno 200
  testrec::Put(rec, 144, "9C 40");        // shelfdays 40000
  testrec::Put(rec, 158, "FF");           // flag2 255
  testrec::Put(rec, 171, "FF FF");        // IngredientsNo 65535
  testrec::Put(rec, 197, "FF FF FF FF");  // LimitPrice 42949672.95
  testrec::Put(rec, 204, "80 00");        // Messageidx 32768
  TPLUItems plu;
  plu.LoadRecords(rec);
  ASSERT_EQ(plu.Count(), 1);
  const TPLUItem& p = plu.GetItem(0);
  EXPECT_EQ(p.labelno, 200);
  EXPECT_EQ(p.shelfdays, 40000);
  EXPECT_EQ(p.flag2, 255);
  EXPECT_EQ(p.IngredientsNo, 65535);
  EXPECT_DOUBLE_EQ(p.LimitPrice, 42949672.95);
  EXPECT_EQ(p.Messageidx, 32768);
}

TEST(PluRecordRead, DecoderTakesOnlyTheBytesItIsGiven) {
  // Exactly as many bytes as handed over, so a read past them is caught by
  // the sanitizer build.
  for (size_t n : {0u, 1u, 206u, 209u, 511u}) {
    SCOPED_TRACE(n);
    // 0x11 is valid as two decimal digits, so the refusal must come from the length and not from a
    // bad nibble.
    std::vector<uint8_t> shortbuf(n, 0x11);
    TPLUItem item;
    EXPECT_FALSE(item.DecodeRecord(shortbuf));
  }
  std::vector<uint8_t> exact(512, 0);
  TPLUItem item;
  EXPECT_TRUE(item.DecodeRecord(exact));
}

TEST(PluExportText, ScaleTextsCannotAddColumnsOrRows) {
  std::vector<uint8_t> rec(512, 0);
  // Tab, CR and LF each become one space, so CR LF leaves two and the text keeps its length.
  testrec::PutText(rec, 13, "A\tB\r\nC");
  testrec::PutText(rec, 53, "\n");
  testrec::PutText(rec, 93, "x\ry");
  TPLUItems plu;
  plu.LoadRecords(rec);
  const std::string text = testrec::SavedText(plu, testrec::TempPath("plu", "clean.txt"), TRegionalFormat::Iso());
  ASSERT_GE(text.size(), 2u);
  // The first CR and the first LF in the text are the ones that close the row, so there are none
  // inside it.
  EXPECT_EQ(text.find('\r'), text.size() - 2);
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  TSplitterTab split;
  split.Split(text.substr(0, text.size() - 2));
  ASSERT_EQ(split.Count(), 46);
  EXPECT_EQ(split.Field(4), "A B  C");
  EXPECT_EQ(split.Field(5), " ");
  EXPECT_EQ(split.Field(6), "x y");
}

}  // namespace
