// Tares against records typed from their 32-byte layout, at the scale's
// 2 and 3 weight decimals and in two regional formats; uploads read the
// weight with the default 3.
#include <gtest/gtest.h>

#include "data/tare.h"
#include "golden.h"
#include "regional_formats.h"

using namespace tovem;
using namespace smalltables;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;

namespace {

TDeviceInformation WeightDecimals(int qty) {
  TDeviceInformation info;
  info.QtyRP = qty;
  return info;
}

// The field german picks the regional format the line is read with, and qty the weight decimals of
// the scale. The line has no line end; the test adds it.
struct DownCase {
  const char* name;
  bool german;
  int qty;
  const char* line;
  Bytes record;
};

void PrintTo(const DownCase& c, std::ostream* os) { *os << c.name; }

// The columns are tare number, name, type, percent and weight; the number does not reach the
// record. Halves go to the even neighbour: 1.125 at 2 decimals is 112.5 and gives 112, and a
// percent of 254.5 gives 254. These values are exact in binary, so they are true halves. A tare
// number that does not convert leaves the whole record zero, but the record is still sent.
std::vector<DownCase> DownCases() {
  return {
      {"3 decimals", false, 3, "1\tBox\t3\t12.6\t1.5", Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 15 00"}}, {{0, "Box"}})},
      {"2 decimals", false, 2, "1\tBox\t3\t12.6\t1.5", Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 01 50"}}, {{0, "Box"}})},
      {"3 decimals, comma", true, 3, "1\tBox\t3\t12,6\t1,5", Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 15 00"}}, {{0, "Box"}})},
      {"2 decimals, comma", true, 2, "1\tBox\t3\t12,6\t1,5", Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 01 50"}}, {{0, "Box"}})},
      {"half a digit rounds to even at 2", false, 2, "2\tT\t0\t0\t1.125", Record(32, {{23, "00 00 01 12"}}, {{0, "T"}})},
      {"half a digit rounds to even at 3", false, 3, "2\tT\t0\t0\t0.0625", Record(32, {{23, "00 00 00 62"}}, {{0, "T"}})},
      {"1.125 at 3 is exact", false, 3, "2\tT\t0\t0\t1.125", Record(32, {{23, "00 00 11 25"}}, {{0, "T"}})},
      {"largest values", false, 3, "3\tT\t65535\t255\t99999.999", Record(32, {{20, "FF FF"}, {22, "FF"}, {23, "99 99 99 99"}}, {{0, "T"}})},
      {"percent rounds into range", false, 3, "3\tT\t1\t254.5\t0", Record(32, {{20, "00 01"}, {22, "FE"}}, {{0, "T"}})},
      {"name of 20 has no terminator", false, 3, "4\tABCDEFGHIJKLMNOPQRSTUV\t1\t2\t0",
       Record(32, {{20, "00 01"}, {22, "02"}}, {{0, "ABCDEFGHIJKLMNOPQRST"}})},
      {"name not trimmed", false, 3, "5\t a \t0\t0\t0", Record(32, {}, {{0, " a "}})},
      {"bad tare number leaves defaults", false, 3, "x\tBox\t3\t4\t5", Record(32, {})},
      {"missing weight keeps what came before", false, 3, "6\tBox\t3\t4", Record(32, {{20, "00 03"}, {22, "04"}}, {{0, "Box"}})},
  };
}

class TareDown : public ::testing::TestWithParam<DownCase> {};

// A line that could not be read in full must still count as one item, so the count is checked
// before the build.
TEST_P(TareDown, HostLineGivesTheRecord) {
  const DownCase& c = GetParam();
  TTareItems tares;
  tares.LoadFromString(std::string(c.line) + "\r\n", c.german ? GermanFormat() : IsoFormat());
  ASSERT_EQ(tares.Count(), 1);
  ASSERT_TRUE(tares.BuildRecords(WeightDecimals(c.qty)));
  EXPECT_EQ(FirstDifference(tares.Stream, c.record), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, TareDown, ::testing::ValuesIn(DownCases()));

// Tares are known by position: one left out would move every later one.
TEST(Tare, ARecordOutOfRangeFailsTheWholeTable) {
  // Percent is checked after rounding: 255.5 rounds to 256 and fails, as does -0.6, which rounds
  // to -1. The weight has eight digits, so at 3 decimals 99999.999 is the largest and 100000 needs
  // a ninth. The 1e30 lies beyond any integer type, so the range has to be settled before a
  // conversion.
  for (const char* bad : {"1\tT\t65536\t0\t0", "1\tT\t-1\t0\t0", "1\tT\t0\t255.5\t0", "1\tT\t0\t-0.6\t0",
                          "1\tT\t0\t256\t0", "1\tT\t0\t0\t-1.5", "1\tT\t0\t0\t100000", "1\tT\t0\t0\t1e30"}) {
    SCOPED_TRACE(bad);
    TTareItems tares;
    // The bad line stands between two good ones, so neither the records before it nor those after
    // it may reach Stream.
    tares.LoadFromString(HostText({"1\tA\t1\t1\t1", bad, "3\tC\t1\t1\t1"}), IsoFormat());
    ASSERT_EQ(tares.Count(), 3);
    EXPECT_FALSE(tares.BuildRecords(WeightDecimals(3)));
    EXPECT_TRUE(tares.Stream.empty());
  }
}

// The tare numbers 9 and 1 do not sort the records or choose their places. The empty line takes a
// record of zeros, which keeps C third, at byte 64.
TEST(Tare, EveryLineIsOneRecordInFileOrder) {
  TTareItems tares;
  tares.LoadFromString(HostText({"9\tA\t1\t0\t0", "", "1\tC\t2\t0\t0"}), IsoFormat());
  ASSERT_TRUE(tares.BuildRecords(WeightDecimals(3)));
  EXPECT_EQ(FirstDifference(tares.Stream, Concat({Record(32, {{20, "00 01"}}, {{0, "A"}}), Record(32, {}),
                                             Record(32, {{20, "00 02"}}, {{0, "C"}})})),
            "same");
}

// There is no field for decimals as in DownCase, because reading does not ask the scale for them.
struct UpCase {
  const char* name;
  bool german;
  Bytes record;
  const char* line;
};

void PrintTo(const UpCase& c, std::ostream* os) { *os << c.name; }

// An export line has name, type, percent and weight, without the tare number. The weight is always
// divided by 1000, so the 150 that a 2-decimal scale got for 1.5 reads as 0.15. Zeros at the end
// of the fraction are dropped, and the decimal sign follows the regional format. Type and percent
// must not turn negative: FF FF is 65535 and C8 is 200.
std::vector<UpCase> UpCases() {
  return {
      {"default 3 decimals", false, Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 15 00"}}, {{0, "Box"}}), "Box\t3\t13\t1.5"},
      {"default 3 decimals, comma", true, Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 15 00"}}, {{0, "Box"}}), "Box\t3\t13\t1,5"},
      {"sent at 2 decimals, read at 3", false, Record(32, {{23, "00 00 01 50"}}, {{0, "Box"}}), "Box\t0\t0\t0.15"},
      {"sent at 2 decimals, read at 3, comma", true, Record(32, {{23, "00 00 01 50"}}, {{0, "Box"}}), "Box\t0\t0\t0,15"},
      {"type and percent read unsigned", false, Record(32, {{20, "FF FF"}, {22, "C8"}, {23, "99 99 99 99"}}, {{0, "T"}}),
       "T\t65535\t200\t99999.999"},
      {"all zero", false, Record(32, {}), "\t0\t0\t0"},
      {"name of 20 read 20 wide", false, Record(32, {{20, "00 01"}}, {{0, "ABCDEFGHIJKLMNOPQRST"}}), "ABCDEFGHIJKLMNOPQRST\t1\t0\t0"},
      {"bytes after the weight are not read", false, Record(32, {{27, "FF FF FF FF FF"}}, {{0, "Z"}}), "Z\t0\t0\t0"},
  };
}

class TareUp : public ::testing::TestWithParam<UpCase> {};

// The format is given only to FillLines; the record's bytes are the same in both formats, as the
// paired cases show.
TEST_P(TareUp, RecordGivesTheExportLine) {
  const UpCase& c = GetParam();
  TTareItems tares;
  tares.LoadRecords(c.record);
  tares.FillLines(c.german ? GermanFormat() : IsoFormat());
  EXPECT_EQ(tares.Lines, std::vector<std::string>{c.line});
}

INSTANTIATE_TEST_SUITE_P(Golden, TareUp, ::testing::ValuesIn(UpCases()));

// A weight field that is no decimal number is no tare the host could send.
TEST(Tare, AWeightOfOtherThanDigitsIsDropped) {
  // The A in 1A is no decimal digit. The bad record leaves no line, not even an empty one, and the
  // reading goes on with the next, so "good" comes first.
  TTareItems tares;
  tares.LoadRecords(Concat({Record(32, {{23, "00 00 1A 00"}}, {{0, "bad"}}), Record(32, {}, {{0, "good"}})}));
  tares.FillLines(IsoFormat());
  EXPECT_EQ(tares.Lines, std::vector<std::string>{"good\t0\t0\t0"});
}

}  // namespace
