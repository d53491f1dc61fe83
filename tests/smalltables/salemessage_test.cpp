// Sale messages and ingredients against records typed from their 1024-byte
// layout: the code, lines and length as the host gives them, the text from
// offset 7 with each "," as CR LF, and the same offsets read back.
#include <gtest/gtest.h>

#include "data/salemessage.h"
#include "golden.h"
#include "regional_formats.h"

using namespace tovem;
using namespace smalltables;
using tovem::testing::IsoFormat;

namespace {

// The columns are code, lines, totallen and text. The code is packed as two decimal digits to a
// byte at 1 to 3, lines is one byte at 4, and totallen is two bytes at 5, high byte first (1017 is
// 03 F9). Totallen goes out as given: "A,B" takes 4 bytes, yet the 9 stays. From offset 7 there is
// room for 1017 bytes, which 1015 letters and one comma fill. A missing text column sends NULL,
// while one that is there but empty leaves zeros.
std::vector<HostTextCase> DownCases() {
  return {
      {"comma becomes CR LF whatever totallen says", "12\t2\t9\tA,B",
       Record(1024, {{1, "00 00 12"}, {4, "02"}, {5, "00 09"}, {7, "41 0D 0A 42"}})},
      {"largest code, lines and length", "123456\t255\t65535\tx",
       Record(1024, {{1, "12 34 56"}, {4, "FF"}, {5, "FF FF"}}, {{7, "x"}})},
      {"code with leading zeros", "0000042\t1\t2\tHi", Record(1024, {{1, "00 00 42"}, {4, "01"}, {5, "00 02"}}, {{7, "Hi"}})},
      {"message trimmed", "5\t1\t2\t  Hi \t", Record(1024, {{1, "00 00 05"}, {4, "01"}, {5, "00 02"}}, {{7, "Hi"}})},
      {"missing message sends NULL", "7\t1\t4", Record(1024, {{1, "00 00 07"}, {4, "01"}, {5, "00 04"}}, {{7, "NULL"}})},
      {"empty message writes nothing from 7", "8\t0\t0\t", Record(1024, {{1, "00 00 08"}})},
      {"lines that do not convert end the line", "9\tx\t3\tHi", Record(1024, {{1, "00 00 09"}})},
      {"1017 bytes fill the record", "3\t1\t1017\t" + Repeat('X', 1015) + ",",
       Record(1024, {{1, "00 00 03"}, {4, "01"}, {5, "03 F9"}, {1022, "0D 0A"}}, {{7, Repeat('X', 1015)}})},
  };
}

class SaleMessageDown : public ::testing::TestWithParam<HostTextCase> {};

// The cases hold bare lines, so the line end is added here.
TEST_P(SaleMessageDown, HostLineGivesTheRecord) {
  const HostTextCase& c = GetParam();
  TSalesMessageItems messages;
  messages.LoadFromString(c.text + "\r\n", IsoFormat());
  ASSERT_TRUE(messages.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(messages.Stream, c.image), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, SaleMessageDown, ::testing::ValuesIn(DownCases()));

// A record that breaks a range would leave the table a record short (every
// later code one place off) or reach the scale wrapped: the whole table
// fails and nothing is built.
TEST(SaleMessage, ARecordOutOfRangeFailsTheWholeTable) {
  // The good line goes in before and after the bad one, so a build that only skipped or stopped at
  // the bad record would leave something in Stream.
  const std::string good = "1\t1\t2\tok";
  // The limits are a code of six digits, one byte for lines, two bytes for totallen and 1017 bytes
  // of text. The text is measured after each comma has become two bytes: 1016 letters and a comma
  // are 1017 characters but 1018 bytes. It is the value of the code that counts, not its length,
  // since "0000042" is accepted above.
  for (const std::string& bad : std::vector<std::string>{"1234567\t1\t2\tx", "12a\t1\t2\tx", "-1\t1\t2\tx", "1\t256\t2\tx", "1\t-1\t2\tx", "1\t1\t65536\tx",
        "1\t1\t-1\tx", "1\t1\t1018\t" + Repeat('X', 1016) + ",", "1\t1\t1018\t" + Repeat('Y', 1018)}) {
    SCOPED_TRACE(bad);
    TSalesMessageItems messages;
    messages.LoadFromString(HostText({good, bad, good}), IsoFormat());
    // All three lines load, the bad one too; it is the build that refuses them.
    ASSERT_EQ(messages.Count(), 3);
    EXPECT_FALSE(messages.BuildRecords(TDeviceInformation()));
    EXPECT_TRUE(messages.Stream.empty());
  }
}

// The two records must follow each other without a gap, the second starting at byte 1024 with the
// same offsets inside it.
TEST(SaleMessage, IngredientsShareTheLayout) {
  TIngredientsItems ingredients;
  ingredients.LoadFromString("12\t2\t9\tA,B\r\n4\t1\t1\tZ\r\n", IsoFormat());
  ASSERT_TRUE(ingredients.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(ingredients.Stream,
                       Concat({Record(1024, {{1, "00 00 12"}, {4, "02"}, {5, "00 09"}, {7, "41 0D 0A 42"}}),
                               Record(1024, {{1, "00 00 04"}, {4, "01"}, {5, "00 01"}}, {{7, "Z"}})})),
            "same");
}

struct UpCase {
  const char* name;
  Bytes record;
  std::string line;
};

void PrintTo(const UpCase& c, std::ostream* os) { *os << c.name; }

// The export writes the code with six digits, because the three packed bytes cannot tell how many
// leading zeros the host typed. Here totallen does decide how much text is read: 2 cuts "ABCD" to
// "AB". A totallen beyond the record is clipped to the 1017 bytes from offset 7, so 65535 gives
// 1016 times Q and the Z at byte 1023, while the exported number stays 65535.
std::vector<UpCase> UpCases() {
  return {
      {"the writer's offsets", Record(1024, {{1, "00 00 12"}, {4, "02"}, {5, "00 04"}, {7, "41 0D 0A 42"}}),
       "000012\t2\t4\tA,B"},
      {"all zero", Record(1024, {}), "000000\t0\t0\t"},
      {"counts read unsigned", Record(1024, {{1, "99 99 99"}, {4, "C8"}, {5, "9C 40"}}, {{7, "Hi"}}),
       "999999\t200\t40000\tHi"},
      {"text cut at totallen", Record(1024, {{1, "00 00 01"}, {4, "01"}, {5, "00 02"}}, {{7, "ABCD"}}),
       "000001\t1\t2\tAB"},
      {"text clipped to the record", Record(1024, {{1, "00 00 01"}, {5, "FF FF"}, {1023, "5A"}}, {{7, Repeat('Q', 1016)}}),
       "000001\t0\t65535\t" + Repeat('Q', 1016) + "Z"},
      {"lone CR, LF and TAB become blanks", Record(1024, {{1, "00 00 02"}, {5, "00 07"}}, {{7, "A\rB\nC\tD"}}),
       "000002\t0\t7\tA B C D"},
      {"byte 0 is not read", Record(1024, {{0, "7F"}, {1, "00 00 03"}, {5, "00 01"}}, {{7, "q"}}),
       "000003\t0\t1\tq"},
  };
}

class SaleMessageUp : public ::testing::TestWithParam<UpCase> {};

// One record must give exactly one line, so the whole list is compared and not just its first
// entry.
TEST_P(SaleMessageUp, RecordGivesTheExportLine) {
  const UpCase& c = GetParam();
  TSalesMessageItems messages;
  messages.LoadRecords(c.record);
  messages.FillLines(IsoFormat());
  EXPECT_EQ(messages.Lines, std::vector<std::string>{c.line});
}

INSTANTIATE_TEST_SUITE_P(Golden, SaleMessageUp, ::testing::ValuesIn(UpCases()));

TEST(SaleMessage, WhatIsSentReadsBackAsTheHostWroteIt) {
  // The text comes back unchanged only because the codes already have six digits and each totallen
  // covers its message. "one,two,x" needs 3 + 2 + 3 + 2 + 1 = 11 bytes, just what it states. "A,B"
  // needs 4, and the zeros after it up to 9 add nothing to the line.
  const std::string text = HostText({"000012\t2\t9\tA,B", "000345\t3\t11\tone,two,x"});
  TSalesMessageItems down;
  down.LoadFromString(text, IsoFormat());
  ASSERT_TRUE(down.BuildRecords(TDeviceInformation()));
  TSalesMessageItems up;
  up.LoadRecords(down.Stream);
  up.FillLines(IsoFormat());
  EXPECT_EQ(JoinHostLines(up.Lines), text);
}

TEST(SaleMessage, APartialRecordAtTheEndIsIgnored) {
  // One whole record of 1024 bytes and 500 bytes of a second.
  Bytes stream = Record(1524, {{1, "00 00 01"}, {5, "00 01"}}, {{7, "a"}});
  TSalesMessageItems messages;
  messages.LoadRecords(stream);
  EXPECT_EQ(messages.Count(), 1);
}

}  // namespace
