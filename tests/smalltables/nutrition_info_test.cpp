// Nutrition elements against their typed 64-byte records, in two regional
// formats: the daily value in hundredths, "<None>" as six zero bytes, the
// flag byte from bit0 and bit1, the export numbered by position.
#include <gtest/gtest.h>

#include "data/nutrition_info.h"
#include "golden.h"
#include "regional_formats.h"

using namespace tovem;
using namespace smalltables;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;

namespace {

// One host line and the 64-byte record it must give; the caption starts at offset 0, the daily
// value at 40 (high byte first), the unit at 44 and the flag byte at 50.
struct DownCase {
  const char* name;
  // Picks the regional format, and with it the decimal mark the line is read with: 12,5 when true,
  // 12.5 when false.
  bool german;
  std::string line;
  Bytes record;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DownCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const DownCase& c, std::ostream* os) { *os << c.name; }

// The daily value is stored times 100: 12.5 becomes 1250, hexadecimal 04 E2. The leading number of
// the line has no place in the record. "<None>" is recognised before the unit is cut to six
// letters, so "<None>s" is stored as the literal text "<None>". After an unreadable daily value
// the unit and flags stay zero, though the caption is kept.
std::vector<DownCase> DownCases() {
  return {
      {"plain element", false, "7\tEnergy\t2000\tkcal\t1\t0",
       Record(64, {{40, "00 03 0D 40"}, {50, "01"}}, {{0, "Energy"}, {44, "kcal"}})},
      {"decimal daily value", false, "1\tSalt\t12.5\tg\t0\t1", Record(64, {{40, "00 00 04 E2"}, {50, "02"}}, {{0, "Salt"}, {44, "g"}})},
      {"decimal daily value, comma", true, "1\tSalt\t12,5\tg\t0\t1", Record(64, {{40, "00 00 04 E2"}, {50, "02"}}, {{0, "Salt"}, {44, "g"}})},
      {"no unit", false, "2\tFat\t70\t<None>\t1\t1", Record(64, {{40, "00 00 1B 58"}, {50, "03"}}, {{0, "Fat"}})},
      {"bit0 goes in unmasked", false, "3\tX\t0\tg\t3\t0", Record(64, {{50, "03"}}, {{0, "X"}, {44, "g"}})},
      {"only a bit1 of 1 counts", false, "3\tX\t0\tg\t0\t2", Record(64, {}, {{0, "X"}, {44, "g"}})},
      {"six-letter unit without terminator", false, "4\tX\t0\tgramme\t0\t0", Record(64, {}, {{0, "X"}, {44, "gramme"}})},
      {"unit longer than six is cut", false, "4\tX\t0\t<None>s\t0\t0", Record(64, {}, {{0, "X"}, {44, "<None>"}})},
      {"caption of 40 without terminator", false, "5\t" + Repeat('c', 45) + "\t1\tg\t0\t0",
       Record(64, {{40, "00 00 00 64"}}, {{0, Repeat('c', 40)}, {44, "g"}})},
      {"a bad daily value ends the line", false, "6\tY\tmuch\tg\t1\t1", Record(64, {}, {{0, "Y"}})},
  };
}

class NutritionInfoDown : public ::testing::TestWithParam<DownCase> {};

// The case's line gets its CR LF here; BuildRecords must succeed before Stream is compared.
TEST_P(NutritionInfoDown, HostLineGivesTheRecord) {
  const DownCase& c = GetParam();
  TNutritionInfoItems elements;
  elements.LoadFromString(c.line + "\r\n", c.german ? GermanFormat() : IsoFormat());
  ASSERT_TRUE(elements.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(elements.Stream, c.record), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, NutritionInfoDown, ::testing::ValuesIn(DownCases()));

struct UpCase {
  const char* name;
  bool german;
  Bytes image;
  // One entry for each 64-byte record of the image, without line ends.
  std::vector<std::string> lines;
};

void PrintTo(const UpCase& c, std::ostream* os) { *os << c.name; }

// The way back is not an exact mirror: six zero unit bytes come out as an empty field, not
// "<None>", and FC gives 0 and 0 because its two lowest bits are clear.
std::vector<UpCase> UpCases() {
  return {
      {"numbered by position", false,
       Concat({Record(64, {{40, "00 03 0D 40"}, {50, "01"}}, {{0, "Energy"}, {44, "kcal"}}),
               Record(64, {{40, "00 00 04 E2"}, {50, "02"}}, {{0, "Salt"}, {44, "g"}})}),
       {"1\tEnergy\t2000\tkcal\t1\t0", "2\tSalt\t12.5\tg\t0\t1"}},
      {"comma", true, Record(64, {{40, "00 00 04 E2"}, {50, "03"}}, {{0, "Salt"}}), {"1\tSalt\t12,5\t\t1\t1"}},
      {"flag bits above 1 are not read", false, Record(64, {{50, "FC"}}, {{0, "Z"}}), {"1\tZ\t0\t\t0\t0"}},
      {"all zero", false, Record(64, {}), {"1\t\t0\t\t0\t0"}},
      {"six-letter unit and 40-letter caption", false, Record(64, {}, {{0, Repeat('c', 40)}, {44, "gramme"}}),
       {"1\t" + Repeat('c', 40) + "\t0\tgramme\t0\t0"}},
  };
}

class NutritionInfoUp : public ::testing::TestWithParam<UpCase> {};

TEST_P(NutritionInfoUp, RecordsGiveTheExportLines) {
  const UpCase& c = GetParam();
  TNutritionInfoItems elements;
  elements.LoadRecords(c.image);
  elements.FillLines(c.german ? GermanFormat() : IsoFormat());
  EXPECT_EQ(elements.Lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Golden, NutritionInfoUp, ::testing::ValuesIn(UpCases()));

}  // namespace
