// The PLU table's record, byte by byte: the expected record is typed from
// the layout (zero-filled, then each field's bytes at its offset), and the
// record the scale gives back is read from such bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/cloud_records.h"
#include "data/plu.h"
#include "record_bytes.h"

namespace tovem::testing {
namespace {

using namespace cloud;
using testrec::Typed;

// A length byte of 255 and the first 255 of 300 'x'.
std::string CutTextHex() {
  // Two digits for the length byte, then three places for each character: a space and two digits,
  // 767 in all. Filling with spaces first leaves the separators in place.
  std::string hex(2 + 255 * 3, ' ');
  hex[0] = hex[1] = 'F';
  for (size_t i = 0; i < 255; ++i) {
    // 78 is the hex code of 'x'. The first pair goes to places 3 and 4, the last, with i at 254,
    // to 765 and 766, the end of the string.
    hex[3 + 3 * i] = '7';
    hex[4 + 3 * i] = '8';
  }
  return hex;
}

// Neighbouring fields get different values, so that two swapped offsets show up as a difference.
// name3 is left alone to cover an empty text, and name2 is longer than the 255 characters a length
// byte can count.
void Fill(TPLUItem& p) {
  p.PLUNo = 1234;
  p.Itemcode = "A1";
  p.Department = 3;
  p.GroupNo = 4;
  p.name1 = "Apple";
  p.name2 = std::string(300, 'x');
  p.barcodetype = 7;
  p.barcodetype1 = 8;
  p.weightunit = 1;
  p.unitprice = 12.5;
  p.shelfdays = 5;
  p.validdays = 6;
  // Half a day past day 45000, so a loss of the time would show.
  p.ProducedDate.Days = 45000.5;
  p.PackedDate = 20261226;
  p.PackedTime = 1230;
  p.IngredientsNo = 42;
  p.OriginNo = 9;
  p.LimitPrice = 1.5;
  p.Link1discount = 2;
  p.Link2discount = 0.25;
  p.packagerange = 10;
  p.packagetype = 11;
  p.packageweight = 0.5;
  // 200 and 255 lie above 127 and must be stored as C8 00 00 00 and FF 00 00 00, without a sign
  // spreading into the upper bytes. flag3 is -1 and does fill all four.
  p.flag1 = 200;
  p.flag2 = 255;
  p.flag3 = -1;
  p.TareNo = 13;
  p.TareWeight = 0.125;
  p.iceTbl = 14;
  p.discount = 3;
  p.Text1 = 1, p.Text2 = 2, p.Text3 = 3, p.Text4 = 4;
  p.Text5 = 5, p.Text6 = 6, p.Text7 = 7, p.Text8 = 8;
  p.labelno = 21;
  p.Auxlabeno = 22;
  p.discounttbl = 23;
  // Not carried by the record.
  p.NutriFactNo = 31;
  // These fields hold values that are not zero, so one that slipped into the record would show up
  // against the zero bytes expected there.
  p.TraceGroup = std::string(3, 'T');
  p.PackagePrice = 9.5;
  p.Messageidx = 32;
}

// Serves both directions: the write test compares against it and the read test starts from it. The
// produced date stands twice, at 1572 and 1580. discount is 3 in the item but travels as a double
// at 1928.
std::vector<uint8_t> SampleRecord() {
  // Typed is given a pointer into this string, so it has to stay alive until the call is done.
  const std::string cut = CutTextHex();
  return Typed(kPLURecordSize, {{0, "04 31 32 33 34"},  // the number as text
                                {256, "02 41 31"},
                                {512, "03 00 00 00"},
                                {516, "04 00 00 00"},
                                {520, "05 41 70 70 6C 65"},
                                {776, cut.c_str()},
                                // 1032: an empty name3 is all zero
                                {1288, "07 00 00 00"},
                                {1292, "08 00 00 00"},
                                {1300, "01 31"},  // the weight unit as text
                                {1556, "00 00 00 00 00 00 29 40"},
                                {1564, "05 00 00 00"},
                                {1568, "06 00 00 00"},
                                {1572, "00 00 00 00 10 F9 E5 40"},
                                {1580, "00 00 00 00 10 F9 E5 40"},
                                {1588, "6A 29 35 01"},
                                {1592, "CE 04 00 00"},
                                {1596, "02 34 32"},  // the ingredients number as text
                                {1852, "09 00 00 00"},
                                {1860, "00 00 00 00 00 00 F8 3F"},
                                {1868, "00 00 00 00 00 00 00 40"},
                                {1876, "00 00 00 00 00 00 D0 3F"},
                                {1884, "0A 00 00 00"},
                                {1888, "0B 00 00 00"},
                                {1892, "00 00 00 00 00 00 E0 3F"},
                                {1900, "C8 00 00 00"},
                                {1904, "FF 00 00 00"},
                                {1908, "FF FF FF FF"},
                                {1912, "0D 00 00 00"},
                                {1916, "00 00 00 00 00 00 C0 3F"},
                                {1924, "0E 00 00 00"},
                                {1928, "00 00 00 00 00 00 08 40"},
                                {1936, "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
                                {1952, "05 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00"},
                                {1968, "15 00 00 00"},
                                {1972, "16 00 00 00"},
                                {1976, "17 00 00 00"}});
}

TEST(CloudPluRecord, EveryFieldStandsAtItsOffset) {
  TPLUItems items;
  TPLUItem& p = items.Add();
  Fill(p);
  // The buffer starts as zeros, like the expected record, so bytes between the fields, such as
  // 1296 to 1299, must come out zero as well.
  std::vector<uint8_t> got(kPLURecordSize, 0);
  WritePLURecord(p, got);
  EXPECT_EQ(testrec::FirstDifference(got, SampleRecord()), "same");
}

TEST(CloudPluRecord, ReadsEveryCarriedFieldAndLeavesTheRestAtTheirDefaults) {
  TPLUItems items;
  TPLUItem& p = items.Add();
  ReadPLURecord(SampleRecord(), p);
  EXPECT_EQ(p.PLUNo, 1234);
  EXPECT_EQ(p.Itemcode, "A1");
  EXPECT_EQ(p.name1, "Apple");
  // The 45 characters beyond the length byte's reach are lost for good; the item read back has the
  // short name.
  EXPECT_EQ(p.name2, std::string(255, 'x'));
  EXPECT_EQ(p.name3, "");
  EXPECT_EQ(p.weightunit, 1);
  EXPECT_EQ(p.IngredientsNo, 42);
  EXPECT_EQ(p.ProducedDate.Days, 45000.5);
  EXPECT_EQ(p.PackedDate, 20261226);
  EXPECT_EQ(p.PackedTime, 1230);
  EXPECT_EQ(p.flag1, 200);
  EXPECT_EQ(p.flag2, 255);
  EXPECT_EQ(p.flag3, -1);
  EXPECT_EQ(p.TareWeight, 0.125);
  EXPECT_EQ(p.discount, 3);
  EXPECT_EQ(p.Text8, 8);
  EXPECT_EQ(p.discounttbl, 23);
  // What the record does not carry keeps a new item's values.
  const TPLUItem& fresh = items.Add();
  // p is still read after a second item was added, so the test counts on the collection leaving
  // its items where they are.
  EXPECT_EQ(p.NutriFactNo, fresh.NutriFactNo);
  EXPECT_EQ(p.TraceGroup, fresh.TraceGroup);
  EXPECT_EQ(p.PackagePrice, fresh.PackagePrice);
  EXPECT_EQ(p.Messageidx, fresh.Messageidx);
  // Written back, the record is the one read, but for the cut name.
  std::vector<uint8_t> again(kPLURecordSize, 0);
  // A name of 255 characters gives the same bytes as the cut one of 300, so the round trip can be
  // compared over the whole record.
  WritePLURecord(p, again);
  EXPECT_EQ(testrec::FirstDifference(again, SampleRecord()), "same");
}

TEST(CloudPluRecord, ReadTakesTheSecondDateTheLowFlagBytesAndOnlyWholeNumbers) {
  // The two dates differ here, day 44000.25 at 1572 and day 45000.5 at 1580, which shows which of
  // them is read. The texts try a trailing letter, a minus sign and a fraction.
  const auto record = Typed(kPLURecordSize, {{0, "03 31 32 61"},       // "12a"
                                             {1300, "02 2D 33"},       // "-3"
                                             {1572, "00 00 00 00 08 7C E5 40"},
                                             {1580, "00 00 00 00 10 F9 E5 40"},
                                             {1596, "03 34 2E 35"},    // "4.5"
                                             {1900, "2C 01 00 00"},    // 300
                                             {1904, "FF FF FF FF"}});  // -1
  TPLUItems items;
  TPLUItem& p = items.Add();
  ReadPLURecord(record, p);
  // A text that is not wholly a number counts as 0; the leading 12 of "12a" is not used. The same
  // goes for "4.5" below, while "-3" is accepted.
  EXPECT_EQ(p.PLUNo, 0);
  EXPECT_EQ(p.weightunit, -3);
  EXPECT_EQ(p.ProducedDate.Days, 45000.5);
  EXPECT_EQ(p.IngredientsNo, 0);
  // 300 is 2C 01 in bytes and only the low one is kept: 2C is 44. In the same way the -1 in the
  // next field becomes 255.
  EXPECT_EQ(p.flag1, 44);
  EXPECT_EQ(p.flag2, 255);
}

}  // namespace
}  // namespace tovem::testing
