// The records of the smaller cloud tables, byte by byte: every expected
// record is typed from the layouts (zero-filled, then each field's bytes at
// its offset), and those the scale gives back are read from such bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/cloud_table_records.h"
#include "data/departments.h"
#include "data/dictionaries.h"
#include "data/nutrition_info.h"
#include "data/regional.h"
#include "data/salemessage.h"
#include "data/tare.h"
#include "data/textmessage.h"
#include "data/weight_units.h"
#include "record_bytes.h"

namespace tovem::testing {
namespace {

using namespace cloud;

// One field of an expected record: its start and its bytes in memory order. Integers are
// little-endian, so 276 is typed "14 01 00 00", and a text is one length byte followed by its
// characters, so "03 42 6F 78" is Box.
struct Field {
  size_t offset;
  const char* hex;
};

// A zero-filled record of `size` bytes with the fields' bytes in place.
std::vector<uint8_t> Typed(size_t size, std::initializer_list<Field> fields) {
  std::vector<uint8_t> record(size, 0);
  for (const Field& f : fields) testrec::Put(record, f.offset, f.hex);
  // This check does not stop the test, so a mistyped offset is reported here and the caller's
  // comparison still runs.
  EXPECT_EQ(record.size(), size) << "a field runs past the record";
  return record;
}

// Runs one writer over a zeroed buffer that already has the record's full size. Gaps and the tails
// of texts therefore compare as zero whether the writer clears them or leaves them alone.
template <class Item, class Write>
std::vector<uint8_t> Written(const Item& item, size_t size, Write write) {
  std::vector<uint8_t> record(size, 0);
  write(item, record);
  return record;
}

TEST(CloudTableRecords, TareTypeTakesSixteenBitsAndReadsBackSigned) {
  TTareItems tares;
  TTareItem& tare = tares.Add();
  tare.TareNo = 7;
  tare.name = "Box";
  // Only the low 16 bits fit the field at 260. 65535 goes out as FF FF, and the reader extends the
  // sign, so the same bytes come back as -1.
  tare.itype = 65535;
  tare.Tareweight = 1.5;
  tare.tarePercent = 12.5;
  // The fields are packed without padding: the two-byte type at 260 puts the weight at 262, which
  // is not aligned for a double. Weight comes before percent; 1.5 ends in F8 3F and 12.5 in 29 40.
  const auto want = Typed(kTareRecordSize, {{0, "07 00 00 00"},
                                            {4, "03 42 6F 78"},
                                            {260, "FF FF"},
                                            {262, "00 00 00 00 00 00 F8 3F"},
                                            {270, "00 00 00 00 00 00 29 40"}});
  const auto got = Written(tare, kTareRecordSize, WriteTareRecord);
  EXPECT_EQ(testrec::FirstDifference(got, want), "same");

  TTareItem& back = tares.Add();
  // The written bytes are read back, not the typed ones, so this closes the round trip from item
  // to record to item.
  ReadTareRecord(got, back);
  EXPECT_EQ(back.TareNo, 7);
  EXPECT_EQ(back.name, "Box");
  EXPECT_EQ(back.itype, -1);
  EXPECT_EQ(back.Tareweight, 1.5);
  EXPECT_EQ(back.tarePercent, 12.5);
}

TEST(CloudTableRecords, ALongTextIsCutTo255AndAnEmptyOneIsAllZero) {
  TTareItems tares;
  TTareItem& tare = tares.Add();
  tare.name = std::string(300, 'a');
  tare.itype = 2;
  const auto got = Written(tare, kTareRecordSize, WriteTareRecord);
  // The length byte holds the cut length, 255, not the 300 characters of the source. The
  // characters then fill offsets 5 to 259, right up to the type at 260.
  EXPECT_EQ(got[4], 0xFF);
  EXPECT_EQ(std::string(got.begin() + 5, got.begin() + 260), std::string(255, 'a'));
  // The next field is untouched by the cut.
  EXPECT_EQ(testrec::Hex(got, 260, 2), "02 00");
  TTareItem& back = tares.Add();
  ReadTareRecord(got, back);
  EXPECT_EQ(back.name, std::string(255, 'a'));

  TDepartmentItems departments;
  TDepartmentItem& empty = departments.Add();
  const auto record = Written(empty, kDepartmentRecordSize, WriteDepartmentRecord);
  // An untouched department still has two fields that are not zero: its number 0 is spelled as the
  // text "0", and the integer at 512 is 1, as it is for the filled department in a later test. The
  // all-zero text is the name at 256, length byte included.
  EXPECT_EQ(record, Typed(kDepartmentRecordSize, {{0, "01 30"}, {512, "01 00 00 00"}}));
}

// The four dictionaries share one table: their type at 4, and the country
// index at 527 for slaughterhouses and cutting halls only.
TEST(CloudTableRecords, DictionaryRecordsCarryTheirTypeAndTheCountryIndexOfTypesTwoAndThree) {
  TCountryItems countries;
  TCountryItem& country = countries.Add();
  country.CountryNo = 276;
  country.CountryFactname = "Germany";
  TSlaughterhouses houses;
  TSlaughterhouse& house = houses.Add();
  house.ID = 12;
  house.countryTblIdx = 5;
  house.House = "Abattoir";
  TCuttinghallItems halls;
  TCuttinghallItem& hall = halls.Add();
  hall.ID = 3;
  // 300 needs more than one byte (2C 01), which shows that the country index is written wider than
  // the small values elsewhere would prove.
  hall.countryTblIdx = 300;
  hall.Information = "Hall";
  TOriginItems origins;
  TOriginItem& origin = origins.Add();
  origin.OriginName = "Farm";

  // Typed leaves offset 527 zero for the country, so this comparison also fails if a country
  // record ever carries an index there.
  EXPECT_EQ(Written(country, kDictionaryRecordSize, WriteCountryRecord),
            Typed(kDictionaryRecordSize, {{0, "14 01 00 00"}, {4, "01 00"}, {262, "07 47 65 72 6D 61 6E 79"}}));
  EXPECT_EQ(Written(house, kDictionaryRecordSize, WriteSlaughterhouseRecord),
            Typed(kDictionaryRecordSize,
                  {{0, "0C 00 00 00"}, {4, "02 00"}, {262, "08 41 62 61 74 74 6F 69 72"}, {527, "05 00 00 00"}}));
  EXPECT_EQ(Written(hall, kDictionaryRecordSize, WriteCuttinghallRecord),
            Typed(kDictionaryRecordSize, {{0, "03 00 00 00"}, {4, "03 00"}, {262, "04 48 61 6C 6C"}, {527, "2C 01 00 00"}}));
  // An origin's number is 0: the host file has no number column.
  EXPECT_EQ(Written(origin, kDictionaryRecordSize, WriteOriginRecord),
            Typed(kDictionaryRecordSize, {{4, "04 00"}, {262, "04 46 61 72 6D"}}));

  // Read back from typed bytes; the reserved bytes are never looked at.
  const auto typed_house = Typed(kDictionaryRecordSize, {{0, "0D 00 00 00"}, {4, "02 00"}, {6, "EE EE"},
                                                         {262, "02 41 42"}, {518, "EE"}, {527, "09 00 00 00"}});
  EXPECT_EQ(DictionaryTypeOf(typed_house), dtSlaughterhouse);
  TSlaughterhouse& read_house = houses.Add();
  ReadSlaughterhouseRecord(typed_house, read_house);
  EXPECT_EQ(read_house.ID, 13);
  EXPECT_EQ(read_house.House, "AB");
  EXPECT_EQ(read_house.countryTblIdx, 9);
  TCuttinghallItem& read_hall = halls.Add();
  // FF 00 00 00 must read as 255. A reader that took only the first byte as a signed value would
  // give -1.
  ReadCuttinghallRecord(Typed(kDictionaryRecordSize, {{4, "03 00"}, {262, "01 43"}, {527, "FF 00 00 00"}}),
                        read_hall);
  EXPECT_EQ(read_hall.Information, "C");
  EXPECT_EQ(read_hall.countryTblIdx, 255);
  TCountryItem& read_country = countries.Add();
  // The country number is a signed 32-bit value, so four FF bytes read as -1.
  ReadCountryRecord(Typed(kDictionaryRecordSize, {{0, "FF FF FF FF"}, {4, "01 00"}, {262, "01 44"}}), read_country);
  EXPECT_EQ(read_country.CountryNo, -1);
  EXPECT_EQ(read_country.CountryFactname, "D");
  TOriginItem& read_origin = origins.Add();
  // The reader takes an origin's number from the record, although the origin written above carried
  // 0.
  ReadOriginRecord(Typed(kDictionaryRecordSize, {{0, "02 00 00 00"}, {4, "04 00"}, {262, "01 45"}}), read_origin);
  EXPECT_EQ(read_origin.ID, 2);
  EXPECT_EQ(read_origin.OriginName, "E");
}

TEST(CloudTableRecords, DepartmentNumberTravelsAsDecimalTextAndReadsBackOnlyWhenWhole) {
  TDepartmentItems departments;
  TDepartmentItem& dep = departments.Add();
  dep.DepNo = -12;
  dep.DepartmentName = "Fruit";
  // The sign is part of the text: -12 becomes three characters, 2D 31 32, behind the length byte
  // 03.
  EXPECT_EQ(Written(dep, kDepartmentRecordSize, WriteDepartmentRecord),
            Typed(kDepartmentRecordSize, {{0, "03 2D 31 32"}, {256, "05 46 72 75 69 74"}, {512, "01 00 00 00"}}));

  struct Case {
    const char* number;  // the text field at 0, typed as length and bytes
    int32_t read;
  };
  // The whole text must be one decimal integer that fits 32 bits. Anything else reads as 0, not as
  // its leading digits: "12a" gives 0, not 12. A department read as 0 may therefore have had an
  // unusable number.
  const Case cases[] = {
      {"02 31 32", 12},           // "12"
      {"02 2D 33", -3},           // "-3"
      {"03 31 32 61", 0},         // "12a"
      {"03 31 2E 35", 0},         // "1.5"
      {"00", 0},                  // ""
      {"0A 39 39 39 39 39 39 39 39 39 39", 0},  // "9999999999" does not fit
  };
  for (const Case& c : cases) {
    TDepartmentItem& back = departments.Add();
    // The name is typed in every case because a number that cannot be read must not keep the name
    // from being read.
    ReadDepartmentRecord(Typed(kDepartmentRecordSize, {{0, c.number}, {256, "01 58"}}), back);
    EXPECT_EQ(back.DepNo, c.read) << c.number;
    EXPECT_EQ(back.DepartmentName, "X");
  }
}

TEST(CloudTableRecords, WeightUnitCarriesBothNames) {
  TWeightUnits units;
  TWeightUnit& unit = units.Add();
  unit.id = 4;
  unit.caption = "kg";
  unit.WeightName = "Kilogram";
  // The long name comes first, at 4, and the short caption at 260, the reverse of the order in
  // which they are set above.
  EXPECT_EQ(Written(unit, kWeightUnitRecordSize, WriteWeightUnitRecord),
            Typed(kWeightUnitRecordSize,
                  {{0, "04 00 00 00"}, {4, "08 4B 69 6C 6F 67 72 61 6D"}, {260, "02 6B 67"}}));
}

// The unit "<None>" is sent as it stands, and the second flag as its
// decimal text; the element's own flag byte is not carried.
TEST(CloudTableRecords, NutritionElementKeepsTheUnitTextAndSpellsTheSecondFlag) {
  TNutritionInfoItems elements;
  TNutritionInfoItem& element = elements.Add();
  element.Id = 3;
  element.Caption = "Fat";
  element.DailyValue = 2000;
  element.sUnit = "<None>";
  element.bit0 = 1;
  element.bit1 = 1;
  element.flag = 3;
  // The daily value travels as a double, 2000 ending in 40 9F 40. The two flags differ in form:
  // bit0 is a four-byte integer at 524, bit1 the one-character text "1" at 528. Everything after
  // that text is expected to be zero.
  EXPECT_EQ(Written(element, kNutritionElementRecordSize, WriteNutritionElementRecord),
            Typed(kNutritionElementRecordSize, {{0, "03 00 00 00"},
                                                 {4, "03 46 61 74"},
                                                 {260, "00 00 00 00 00 40 9F 40"},
                                                 {268, "06 3C 4E 6F 6E 65 3E"},
                                                 {524, "01 00 00 00"},
                                                 {528, "01 31"}}));
}

// The first integer is the running identifier the collection gave the
// item, numbered on by a second load of the same collection; the text
// keeps its commas.
TEST(CloudTableRecords, SaleMessageRecordsNumberOnOverASecondLoad) {
  TSalesMessageItems messages;
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  // The first column is kept as text, so "000123" keeps its leading zeros and goes out with length
  // 6. The next two columns become the integers at 4 and 8.
  messages.LoadFromString("000123\t2\t4\tA,B\r\n7\t1\t1\tC\r\n", fmt);
  // The count is asserted because the items below are fetched by index.
  ASSERT_EQ(messages.Count(), 2);
  EXPECT_EQ(Written(messages.GetItem(0), kSaleMessageRecordSize, WriteSaleMessageRecord),
            Typed(kSaleMessageRecordSize, {{0, "00 00 00 00"},
                                            {4, "02 00 00 00"},
                                            {8, "04 00 00 00"},
                                            {12, "06 30 30 30 31 32 33"},
                                            {268, "03 41 2C 42"}}));
  EXPECT_EQ(Written(messages.GetItem(1), kSaleMessageRecordSize, WriteSaleMessageRecord),
            Typed(kSaleMessageRecordSize,
                  {{0, "01 00 00 00"}, {4, "01 00 00 00"}, {8, "01 00 00 00"}, {12, "01 37"}, {268, "01 43"}}));

  // Loading replaces the items but does not restart the numbering: the count drops to 1, while the
  // new item gets identifier 2 after 0 and 1.
  messages.LoadFromString("9\t1\t1\tD\r\n", fmt);
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(Written(messages.GetItem(0), kSaleMessageRecordSize, WriteSaleMessageRecord),
            Typed(kSaleMessageRecordSize,
                  {{0, "02 00 00 00"}, {4, "01 00 00 00"}, {8, "01 00 00 00"}, {12, "01 39"}, {268, "01 44"}}));

  // A message is cut to its first 255 characters like every text.
  TSalesMessageItem& long_one = messages.Add();
  // Add draws on the same numbering, hence identifier 3 below. The comma is character 255, the
  // last one kept, so "yz" is lost.
  long_one.SalesMessage = std::string(254, 'x') + ",yz";
  const auto record = Written(long_one, kSaleMessageRecordSize, WriteSaleMessageRecord);
  EXPECT_EQ(testrec::Hex(record, 0, 4), "03 00 00 00");
  EXPECT_EQ(record[268], 0xFF);
  EXPECT_EQ(std::string(record.begin() + 269, record.end()), std::string(254, 'x') + ",");
}

TEST(CloudTableRecords, TextGroupAndLineRecords) {
  TTextItems texts;
  TTextItem& text = texts.Add();
  text.TextNo = 5;
  text.Title = "Hi";
  text.SetLine(31, "End");
  // The group record holds only number and title; the line set above must leave no trace in it.
  EXPECT_EQ(Written(text, kTextGroupRecordSize, WriteTextGroupRecord),
            Typed(kTextGroupRecordSize, {{0, "05 00 00 00"}, {4, "02 48 69"}}));
  std::vector<uint8_t> line(kTextLineRecordSize, 0);
  WriteTextLineRecord(text, 31, line);
  EXPECT_EQ(line, Typed(kTextLineRecordSize, {{0, "20 00 00 00"}, {4, "05 00 00 00"}, {8, "03 45 6E 64"}}));
  WriteTextLineRecord(text, 0, line);
  EXPECT_EQ(line, Typed(kTextLineRecordSize, {{0, "01 00 00 00"}, {4, "05 00 00 00"}}));

  TTextItem& back = texts.Add();
  ReadTextGroupRecord(Typed(kTextGroupRecordSize, {{0, "FE FF FF FF"}, {4, "01 54"}}), back);
  EXPECT_EQ(back.TextNo, -2);
  EXPECT_EQ(back.Title, "T");
  // A line record comes back on its own, not inside a text: it names its text by number, and the
  // caller has to find that text. LineNo stays one-based as stored, so 3 is not turned into index
  // 2.
  const TTextLineRecord read =
      ReadTextLineRecord(Typed(kTextLineRecordSize, {{0, "03 00 00 00"}, {4, "09 00 00 00"}, {8, "02 4C 33"}}));
  EXPECT_EQ(read.LineNo, 3);
  EXPECT_EQ(read.TextNo, 9);
  EXPECT_EQ(read.Line, "L3");
}

}  // namespace
}  // namespace tovem::testing
