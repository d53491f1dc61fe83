// Nutrition blocks against bytes typed from the block layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/nutrition.h"
#include "record_bytes.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;
using testrec::FirstDifference;
using testrec::Put;
using testrec::PutText;

namespace {

// Row `e` of PLU `plu`: element e, value e + 0.5, percent 10 + e, link e.
std::string Row(const std::string& plu, int e, bool german = false) {
  // The last three columns of a row, the unit, the caption and the 9, are not written to the
  // block, so Block() leaves them out.
  const std::string value = std::to_string(e) + (german ? ",5" : ".5");
  return plu + "\tApple\t100 g\t2\t3\t" + std::to_string(e) + "\t" + value + "\t" + std::to_string(10 + e) + "\t" +
         std::to_string(e) + "\tg\tEnergy\t9\r\n";
}

// The head takes 84 bytes, then each row takes a step of 16, of which seven are used. Pass at most
// 27 elements: a 28th would start at 84 + 27 * 16 = 516 and write past the vector.
std::vector<uint8_t> Block(const std::string& plu_bcd, const std::vector<int>& elements) {
  std::vector<uint8_t> b(512, 0);
  Put(b, 0, plu_bcd);
  PutText(b, 3, "Apple");
  PutText(b, 43, "100 g");
  PutText(b, 63, "2");
  Put(b, 83, "03");
  size_t at = 84;
  for (int e : elements) {
    // The value is a four-byte big-endian number after the element. Its upper two bytes can stay
    // zero, as the largest value here, 27.5, is 2750 or 0ABE.
    const int hundredths = e * 100 + 50;
    b[at] = static_cast<uint8_t>(e);
    b[at + 1] = 0;
    b[at + 2] = 0;
    b[at + 3] = static_cast<uint8_t>(hundredths >> 8);
    b[at + 4] = static_cast<uint8_t>(hundredths);
    b[at + 5] = static_cast<uint8_t>(10 + e);
    b[at + 6] = static_cast<uint8_t>(e);
    at += 16;
  }
  return b;
}

// The blocks follow each other directly, with no image header and no count before them.
std::vector<uint8_t> Cat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(NutritionImage, RunsOfOnePLUMakeOneBlockEach) {
  TNutritionItems items;
  // The blanks around the second 1 are trimmed before PLUs are compared; otherwise it would open a
  // block of its own.
  items.LoadFromString(Row("1", 1) + Row(" 1 ", 2) + Row("2", 3), IsoFormat());
  ASSERT_TRUE(items.BuildNutritionImage());
  EXPECT_EQ(FirstDifference(items.Stream, Cat({Block("00 00 01", {1, 2}), Block("00 00 02", {3})})), "same");

  // A PLU that comes back after another starts a block of its own.
  items.LoadFromString(Row("1", 1, true) + Row("2", 2, true) + Row("1", 3, true), GermanFormat());
  // The second load replaced the rows of the first, so the image holds these three blocks and
  // nothing of the earlier ones.
  ASSERT_TRUE(items.BuildNutritionImage());
  EXPECT_EQ(FirstDifference(items.Stream, Cat({Block("00 00 01", {1}), Block("00 00 02", {2}), Block("00 00 01", {3})})),
            "same");
}

TEST(NutritionImage, ValueIsWrittenInHundredths) {
  TNutritionItems items;
  items.LoadFromString("7\td\ts\tp\t1\t4\t12.5\t3\t0", IsoFormat());
  ASSERT_TRUE(items.BuildNutritionImage());
  // 84 is the first row of the first block: element 4, then 12.5 as 1250, which is 04E2, percent 3
  // and link 0.
  EXPECT_EQ(testrec::Hex(items.Stream, 84, 7), "04 00 00 04 E2 03 00");
}

// The 27th row starts at 84 + 26 * 16 = 500, where 12 bytes are left. That is less than a full
// step of 16 but enough for the seven bytes a row uses.
TEST(NutritionImage, TwentySevenRowsFitTheBlockAndTwentyEightFail) {
  std::string text;
  for (int e = 1; e <= 27; ++e) text += Row("5", e);
  TNutritionItems items;
  items.LoadFromString(text, IsoFormat());
  ASSERT_TRUE(items.BuildNutritionImage());
  std::vector<int> elements;
  for (int e = 1; e <= 27; ++e) elements.push_back(e);
  EXPECT_EQ(FirstDifference(items.Stream, Block("00 00 05", elements)), "same");
  // Element 27 is 1B, 27.5 is 0ABE, percent 37 is 25 and the link is 1B again; the five bytes to
  // the end of the block stay zero.
  EXPECT_EQ(testrec::Hex(items.Stream, 500, 12), "1B 00 00 0A BE 25 1B 00 00 00 00 00");

  items.LoadFromString(text + Row("5", 28) + Row("6", 1), IsoFormat());
  EXPECT_FALSE(items.BuildNutritionImage());
  // The failed build leaves nothing behind: neither the image of the build before it nor a block
  // for PLU 6.
  EXPECT_TRUE(items.Stream.empty());
}

// An empty PLU equals an empty starting value, so a comparison with the previous PLU alone would
// see no change at the first row and write no head.
TEST(NutritionImage, ABlankFirstPLUStillGetsItsHead) {
  TNutritionItems items;
  items.LoadFromString(Row("  ", 1) + Row("", 2) + Row("3", 3), IsoFormat());
  ASSERT_TRUE(items.BuildNutritionImage());
  EXPECT_EQ(FirstDifference(items.Stream, Cat({Block("00 00 00", {1, 2}), Block("00 00 03", {3})})), "same");
}

// The last case is too wide because 50000000 in hundredths is 5000000000, and four bytes hold at
// most 4294967295. The good row in front shows that a block already begun is dropped too.
TEST(NutritionImage, ARowThatFailsFailsTheWholeBuild) {
  // A PLU number that is no number, one of seven digits, a value too wide.
  for (const std::string& bad : {Row("12a", 1), Row("1234567", 1), std::string("1\td\ts\tp\t1\t2\t50000000\t0\t0\r\n")}) {
    SCOPED_TRACE(bad);
    TNutritionItems items;
    items.LoadFromString(Row("1", 1) + bad, IsoFormat());
    EXPECT_FALSE(items.BuildNutritionImage());
    EXPECT_TRUE(items.Stream.empty());
  }
}

TEST(NutritionImage, NoRowsNoBlocksAndNoUploadForm) {
  TNutritionItems items;
  items.LoadFromString("", IsoFormat());
  ASSERT_TRUE(items.BuildNutritionImage());
  EXPECT_TRUE(items.Stream.empty());
  // The bytes are not zero and fill two whole blocks, so the refusal does not come from an empty
  // or short image.
  EXPECT_FALSE(items.LoadRecords(std::vector<uint8_t>(1024, 1)));
  EXPECT_EQ(items.Count(), 0);
  const std::string path = testrec::TempPath("tracekinds", "nutrition-none.txt");
  // The file is given known text first, so that a save which truncated it or wrote an empty export
  // would show.
  ASSERT_TRUE(WriteWholeFile(path, "kept\r\n"));
  items.SaveToText(path, IsoFormat());
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text));
  EXPECT_EQ(text, "kept\r\n");
}

TEST(NutritionImport, ColumnsNineToElevenAreReadForTheCloud) {
  TNutritionItems items;
  items.LoadFromString(Row("1", 1) + "1\td\ts\tp\t1\t2\t3\t4\t5\tmg\tSalt\tx\r\n", IsoFormat());
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.GetItem(0).sUnit, "g");
  EXPECT_EQ(items.GetItem(0).sCaption, "Energy");
  EXPECT_EQ(items.GetItem(0).nMainID, 9);
  // The x in the last column is not a number: it reads as 0 and the row is kept.
  EXPECT_EQ(items.GetItem(1).nMainID, 0);
}

}  // namespace
