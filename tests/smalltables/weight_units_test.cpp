// Weight units (16 bytes) and advertising lines (103 bytes): the marker
// AA 55 and one text each, against typed bytes.
#include <gtest/gtest.h>

#include "data/weight_units.h"
#include "golden.h"
#include "regional_formats.h"

using namespace tovem;
using namespace smalltables;
using tovem::testing::IsoFormat;

namespace {

// The caption starts after the two marker bytes and has room for 14. A caption of blanks alone
// loses the marker too and leaves 16 zeros, but blanks around a letter are sent: " g " gives 20 67
// 20. A line without a caption column is not the same as a blank caption, since it sends the word
// NULL.
std::vector<HostTextCase> UnitCases() {
  return {
      {"two letters", HostText({"1\tkg\tKilogram"}), Record(16, {{0, "AA 55 6B 67"}})},
      {"a blank caption is 16 zeros and keeps its place", HostText({"1\tkg", "2\t  ", "3\tlb"}),
       Concat({Record(16, {{0, "AA 55 6B 67"}}), Record(16, {}), Record(16, {{0, "AA 55 6C 62"}})})},
      {"caption sent untrimmed", HostText({"1\t g "}), Record(16, {{0, "AA 55 20 67 20"}})},
      {"14 letters or more, no terminator", HostText({"1\tabcdefghijklmnop"}), Record(16, {{0, "AA 55"}}, {{2, "abcdefghijklmn"}})},
      {"a missing caption sends NULL", HostText({"4"}), Record(16, {{0, "AA 55"}}, {{2, "NULL"}})},
  };
}

class WeightUnitDown : public ::testing::TestWithParam<HostTextCase> {};

// The unit number from the host line appears in no expected record; a unit is known by its place
// alone, which is why the blank one must not be left out.
TEST_P(WeightUnitDown, HostTextGivesTheRecords) {
  TWeightUnits units;
  units.LoadFromString(GetParam().text, IsoFormat());
  ASSERT_TRUE(units.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(units.Stream, GetParam().image), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, WeightUnitDown, ::testing::ValuesIn(UnitCases()));

TEST(WeightUnit, RecordsGiveTheExportLines) {
  TWeightUnits units;
  // The third record holds "lb" behind AB 55, so its text must be ignored. It still gives a line,
  // as the zero record does, and the units after it keep their places.
  units.LoadRecords(Concat({Record(16, {{0, "AA 55 6B 67"}}), Record(16, {}), Record(16, {{0, "AB 55 6C 62"}}),
                            Record(16, {{0, "AA 55"}}, {{2, "abcdefghijklmn"}})}));
  units.FillLines(IsoFormat());
  // The unit number is not in the record.
  EXPECT_EQ(units.Lines, (std::vector<std::string>{"0\tkg", "0\t", "0\t", "0\tabcdefghijklmn"}));
}

// A record is 2 marker bytes, 100 of text and one last zero. Unlike a blank weight unit, an empty
// line keeps its marker. Records follow without padding, at 0, 103 and 206.
std::vector<HostTextCase> AdCases() {
  return {
      {"a line", HostText({"Fresh fish"}), Record(103, {{0, "AA 55"}}, {{2, "Fresh fish"}})},
      {"the marker also for an empty line", HostText({""}), Record(103, {{0, "AA 55"}})},
      {"100 letters fill the text, byte 102 stays 0", HostText({Repeat('w', 101)}),
       Record(103, {{0, "AA 55"}}, {{2, Repeat('w', 100)}})},
      {"cut at a tab", HostText({"one\ttwo"}), Record(103, {{0, "AA 55"}}, {{2, "one"}})},
      {"three records straddle the blocks", HostText({"a", "b", "c"}),
       Concat({Record(103, {{0, "AA 55"}}, {{2, "a"}}), Record(103, {{0, "AA 55"}}, {{2, "b"}}),
               Record(103, {{0, "AA 55"}}, {{2, "c"}})})},
  };
}

class AdvertisingDown : public ::testing::TestWithParam<HostTextCase> {};

// Comparing the whole stream also checks where each 103-byte record starts, not just its text.
TEST_P(AdvertisingDown, HostTextGivesTheRecords) {
  TAdvertisings ads;
  ads.LoadFromString(GetParam().text, IsoFormat());
  ASSERT_TRUE(ads.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(ads.Stream, GetParam().image), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, AdvertisingDown, ::testing::ValuesIn(AdCases()));

TEST(Advertising, RecordsGiveTheExportLinesWithoutLookingAtTheMarker) {
  TAdvertisings ads;
  // The second record has zeros where the marker belongs and its text must still be read, where a
  // weight unit would come back empty. The third fills all 100 text bytes and must end there.
  ads.LoadRecords(Concat({Record(103, {{0, "AA 55"}}, {{2, "Fresh"}}), Record(103, {}, {{2, "no marker"}}),
                          Record(103, {{0, "AA 55"}}, {{2, Repeat('w', 100)}})}));
  ads.FillLines(IsoFormat());
  EXPECT_EQ(ads.Lines, (std::vector<std::string>{"Fresh", "no marker", Repeat('w', 100)}));
}

}  // namespace
