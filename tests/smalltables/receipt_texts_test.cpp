// Label advertisements (64-byte texts) and the receipt head or foot block
// (lines joined by CR LF into 256 bytes) against typed bytes.
#include <gtest/gtest.h>

#include "data/receipt_texts.h"
#include "golden.h"
#include "regional_formats.h"

using namespace tovem;
using namespace smalltables;
using tovem::testing::IsoFormat;

namespace {

// Each case pairs the host's text with the whole image it must give, one 64-byte record per line.
// Of 70 characters the first 64 are kept and no terminator follows, and blanks around the first
// column go while a second column is dropped. The two-line case puts a full record before a short
// one, so a text running into its neighbour would show.
std::vector<HostTextCase> LabAdCases() {
  return {
      {"short text and zeros", HostText({"Fresh"}), Record(64, {}, {{0, "Fresh"}})},
      {"trimmed first column only", HostText({"  Sale \tignored"}), Record(64, {}, {{0, "Sale"}})},
      {"64 characters fill the record", HostText({Repeat('a', 70)}), Record(64, {}, {{0, Repeat('a', 64)}})},
      {"a long text then a short one", HostText({Repeat('L', 64), "S"}),
       Concat({Record(64, {}, {{0, Repeat('L', 64)}}), Record(64, {}, {{0, "S"}})})},
      {"an empty line is an empty record", HostText({"A", "", "B"}),
       Concat({Record(64, {}, {{0, "A"}}), Record(64, {}), Record(64, {}, {{0, "B"}})})},
  };
}

class LabAdDown : public ::testing::TestWithParam<HostTextCase> {};

// The path under test is text to items to Stream. The build is asserted first because the
// comparison means nothing after a failed one.
TEST_P(LabAdDown, HostTextGivesTheRecords) {
  TLabAdItems ads;
  ads.LoadFromString(GetParam().text, IsoFormat());
  ASSERT_TRUE(ads.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(ads.Stream, GetParam().image), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, LabAdDown, ::testing::ValuesIn(LabAdCases()));

// The way back reads each record at its full width of 64, so a text without terminator must not
// run into the next record. A zero record still gives a line, which keeps later texts in their
// places. The TAB inside a text becomes a blank, since a TAB in a host line would end the column
// there.
TEST(LabAd, RecordsGiveOneLineEach) {
  TLabAdItems ads;
  ads.LoadRecords(Concat({Record(64, {}, {{0, Repeat('L', 64)}}), Record(64, {}), Record(64, {}, {{0, "a\tb"}})}));
  ads.FillLines(IsoFormat());
  EXPECT_EQ(ads.Lines, (std::vector<std::string>{Repeat('L', 64), "", "a b"}));
}

// Unlike the label texts, all lines here share one block. CR LF stands between lines and not after
// the last: "A" and "BC" give 41 0D 0A 42 43. The breaks count towards the 256 bytes, so two lines
// of 127 fill it exactly (127 + 2 + 127) and the second starts at 129.
std::vector<HostTextCase> HeadCases() {
  return {
      {"two lines", HostText({"A", "BC"}), Record(256, {{0, "41 0D 0A 42 43"}})},
      {"no lines give 256 zeros", "", Record(256, {})},
      {"one line of 256 fills the block", HostText({Repeat('h', 256)}), Record(256, {}, {{0, Repeat('h', 256)}})},
      {"lines of exactly 256 with their breaks", HostText({Repeat('a', 127), Repeat('b', 127)}),
       Record(256, {{127, "0D 0A"}}, {{0, Repeat('a', 127)}, {129, Repeat('b', 127)}})},
      {"an empty line between two", HostText({"A", "", "B"}), Record(256, {{0, "41 0D 0A 0D 0A 42"}})},
      {"trimmed, first column only", HostText({"  Thanks \tx", "Bye"}), Record(256, {}, {{0, "Thanks\r\nBye"}})},
  };
}

class HeadDown : public ::testing::TestWithParam<HostTextCase> {};

TEST_P(HeadDown, HostTextGivesTheBlock) {
  THeadFootItems head;
  head.LoadFromString(GetParam().text, IsoFormat());
  ASSERT_TRUE(head.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(head.Stream, GetParam().image), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, HeadDown, ::testing::ValuesIn(HeadCases()));

// A receipt text cut short would print without anyone noticing.
TEST(Head, TextsOverTheBlockFailWithNoImage) {
  // Each text is one byte too long: 257, then 127 + 2 + 128, then 255 + 2 + 0. The last shows that
  // an empty last line still costs its break.
  for (const std::string& text : {HostText({Repeat('a', 257)}), HostText({Repeat('a', 127), Repeat('b', 128)}),
                                  HostText({Repeat('a', 255), ""})}) {
    // A new collection for each text, so no line of the one before counts towards the limit.
    THeadFootItems head;
    head.LoadFromString(text, IsoFormat());
    EXPECT_FALSE(head.BuildRecords(TDeviceInformation()));
    EXPECT_TRUE(head.Stream.empty());
  }
}

struct UpCase {
  const char* name;
  Bytes image;
  std::vector<std::string> lines;
};

// GoogleTest calls this to name a failing case; without it the report would show the raw bytes of
// the struct.
void PrintTo(const UpCase& c, std::ostream* os) { *os << c.name; }

// Only the pair CR LF ends a line. In "d\r\r\ne" the first CR stands alone and becomes a blank,
// and the second belongs to the pair, hence "d " and then "e". Several blocks are read one after
// another into a single list of lines.
std::vector<UpCase> HeadUpCases() {
  return {
      {"pairs become lines", Record(256, {{0, "41 0D 0A 42 43"}}), {"A", "BC"}},
      {"all zero is one empty line", Record(256, {}), {""}},
      {"a full block reads whole", Record(256, {}, {{0, Repeat('h', 256)}}), {Repeat('h', 256)}},
      {"TAB, lone CR and lone LF become blanks", Record(256, {}, {{0, "a\tb\rc\nd\r\r\ne"}}), {"a b c d ", "e"}},
      {"a break at the end gives an empty last line", Record(256, {}, {{0, "A\r\n"}}), {"A", ""}},
      {"every block", Concat({Record(256, {}, {{0, "H1\r\nH2"}}), Record(256, {}, {{0, "F"}})}), {"H1", "H2", "F"}},
  };
}

class HeadUp : public ::testing::TestWithParam<UpCase> {};

TEST_P(HeadUp, BlockGivesTheFileLines) {
  THeadFootItems head;
  head.LoadRecords(GetParam().image);
  head.FillLines(IsoFormat());
  EXPECT_EQ(head.Lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Golden, HeadUp, ::testing::ValuesIn(HeadUpCases()));

// The empty line between the two breaks must survive both ways. A second collection does the
// sending, so it knows only what the exported text carried.
TEST(Head, AnUploadedFileReadsBackIntoTheSameBlock) {
  const Bytes block = Record(256, {{0, "41 0D 0A 0D 0A 42 43"}});
  THeadFootItems up;
  up.LoadRecords(block);
  up.FillLines(IsoFormat());
  THeadFootItems down;
  down.LoadFromString(JoinHostLines(up.Lines), IsoFormat());
  ASSERT_TRUE(down.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(down.Stream, block), "same");
}

}  // namespace
