// The older scales' tables against layouts typed by hand: the 64-byte PLU
// record, the 3256-byte time discount table and the 256-byte message
// layout, each from a host file, with the loaders' stops and the records
// that are left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/old_messages.h"
#include "data/old_plu.h"
#include "data/old_rebate.h"
#include "hex_bytes.h"
#include "old_fixtures.h"
#include "regional_formats.h"
#include "scratch_dir.h"

namespace tovem::testing {
namespace {

using namespace oldfix;

Bytes Zeros(size_t n) { return Bytes(n, 0); }

// Builds the stream even when LoadLines stopped early, so a test can look at what was kept. The
// load result goes out through loaded for callers that pass it.
Bytes BuildPlu(const std::string& text, bool* loaded = nullptr) {
  TPluDataSet set;
  const bool ok = set.LoadLines(text, IsoFormat());
  if (loaded) *loaded = ok;
  EXPECT_TRUE(set.BuildStream());
  return set.Stream;
}

TEST(OldPlu, FivePlusOverTwoBlocks) {
  const std::string file = FivePluFile();
  const Bytes want = FivePluStream();
  bool loaded = false;
  const Bytes got = BuildPlu(file, &loaded);
  EXPECT_TRUE(loaded);
  // Asserted before the loop, which reads up to byte 320 of got. Comparing record by record lets a
  // failure name the PLU that differs.
  ASSERT_EQ(got.size(), 5u * 64);
  for (size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(HexText(got, r * 64, 64), HexText(want, r * 64, 64)) << "record " << r;
  }
}

// A record that would not say what the host file says is left out; the
// records around it close up.
TEST(OldPlu, RecordsThatDoNotFitAreLeftOut) {
  // Each case changes one column of an otherwise good line. The limits follow from the BCD fields:
  // the price has four bytes, so 1000000.00 x 100 needs a ninth digit, and the tare has three
  // bytes, so 1000 x 1000 under unit 4 needs a seventh.
  struct Case {
    const char* what;
    PluColumns bad;
  } cases[] = {
      {"number of 7 digits", {.number = "1234567"}},
      {"negative number", {.number = "-1"}},
      {"department of 3 digits", {.department = "100"}},
      {"negative department", {.department = "-1"}},
      {"price of 9 digits", {.price = "1000000.00"}},
      {"negative price", {.price = "-0.01"}},
      {"price past every field", {.price = "1e300"}},
      {"tare of 7 digits after its factor", {.unit = "4", .tare = "1000"}},
      {"negative tare", {.tare = "-1"}},
      {"weight unit 13 has no factor", {.unit = "13"}},
      {"weight unit 16 would spill into the piece nibble", {.unit = "16"}},
      {"negative weight unit", {.unit = "-1"}},
      {"shelf life needing the sign bit", {.shelf = "32768"}},
  };
  const std::string good1 = PluLine({.number = "11", .name = "A"});
  const std::string good2 = PluLine({.number = "12", .name = "B"});
  // The expected bytes come from the builder itself, so this test shows that the bad record is
  // dropped, not that the layout is right. FivePlusOverTwoBlocks checks the layout.
  const Bytes want = BuildPlu(good1 + good2);
  ASSERT_EQ(want.size(), 128u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad line goes between the two good ones, so a gap, a blank record or a loss of the
    // second PLU would all show up here.
    EXPECT_EQ(HexText(BuildPlu(good1 + PluLine(c.bad) + good2)), HexText(want));
  }
  // The edges still fit.
  EXPECT_EQ(BuildPlu(PluLine({.number = "999999", .department = "99", .unit = "12", .price = "999999.99",
                              .shelf = "-32767", .tare = "999.999"}))
                .size(),
            64u);
}

// Reading stops at the first line that does not convert and says so; the
// PLUs before it stay.
TEST(OldPlu, ReadingStopsAtABadLine) {
  // These columns must convert. The price is not among them: FivePluFile has the price "abc",
  // which loads as 0 and does not stop the reading.
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"37 columns: the message number missing", PluLine({}, 37)},
      {"number not a number", PluLine({.number = "x"})},
      {"department not a number", PluLine({.department = "1.5"})},
      {"tare not a number", PluLine({.tare = "heavy"})},
      {"shelf life not a number", PluLine({.shelf = ""})},
      {"an empty line", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPluDataSet set;
    EXPECT_FALSE(set.LoadLines(PluLine({.number = "5"}) + c.line + PluLine({.number = "6"}), IsoFormat()));
    // Two items, not one: the line that failed had already added its PLU, which stays partly
    // filled. The line with number 6 is never read.
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.GetItem(0).LFCode, 5);
  }
}

TEST(OldPlu, AFileThatCannotBeReadLeavesTheTableAsItWas) {
  ScratchDir dir("oldplu");
  WriteBytes(dir / "plu.txt", PluLine({.number = "8"}));
  TPluDataSet set;
  ASSERT_TRUE(set.LoadFromFile(dir / "plu.txt", IsoFormat()));
  // The failed load must not clear the table first, so PLU 8 from the load before is still there.
  EXPECT_FALSE(set.LoadFromFile(dir / "missing.txt", IsoFormat()));
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.GetItem(0).LFCode, 8);
}

TEST(OldPlu, RegionalDecimalSeparator) {
  TPluDataSet set;
  // The comma is the decimal separator here. Unit 4 scales the tare by 1000, which keeps its
  // decimals: 0.25 becomes 250 and is sent as 00 02 50, while the price 12.5 x 100 becomes 00 00
  // 12 50.
  ASSERT_TRUE(set.LoadLines(PluLine({.unit = "4", .price = "12,5", .tare = "0,25"}), GermanFormat()));
  ASSERT_TRUE(set.BuildStream());
  EXPECT_EQ(HexText(set.Stream, 43, 4), "00 00 12 50");
  EXPECT_EQ(HexText(set.Stream, 56, 3), "00 02 50");
}

// What the loader never sets still has its place in the record.
TEST(OldPlu, PropertiesTheLoaderLeavesAlone) {
  TPluDataSet set;
  // p refers to the item inside the set, so the changes made to it further down reach the second
  // BuildStream.
  TPluData& p = set.Add();
  p.Name = "Q";
  p.LFCode = 3;
  p.Code = "3";
  p.Rebate = -5;
  p.IsLock = true;
  p.BarCode = 2;
  p.PCSType = 1;
  p.WeightUnit = 6;
  p.FixUnit = 1;
  p.Tolerance = 3;
  p.FixWeight = 0.5;
  p.Tare = 0.25;
  ASSERT_TRUE(set.BuildStream());
  ASSERT_EQ(set.Stream.size(), 64u);
  // The sign of the rebate is the high bit over its magnitude: -5 gives 0x80 + 5 = 0x85.
  EXPECT_EQ(HexText(set.Stream, 40, 1), "85");
  // The lock shares the barcode's byte as its high bit, so barcode 2 becomes 0x82.
  EXPECT_EQ(HexText(set.Stream, 42, 1), "82");
  // The piece type is the high nibble and the weight unit the low one: 1 and 6 give 0x16. This is
  // why a weight unit of 16 cannot be sent.
  EXPECT_EQ(HexText(set.Stream, 47, 1), "16");
  // Bytes 52 to 54 are the fixed weight, 0.5 x 1000 = 500. Byte 55 joins the fixed unit and the
  // tolerance, 0x40 + 3 = 0x43. Bytes 56 to 58 are the tare, 0.25 x 1000 = 250.
  EXPECT_EQ(HexText(set.Stream, 52, 7), "00 05 00 43 00 02 50");
  // A production date takes the fixed weight's place as YYMMDD; the tare
  // stays the tare.
  p.IsUseDateTime = true;
  p.ProudDate.Days = 45429;  // 2024-05-17
  ASSERT_TRUE(set.BuildStream());
  // FixWeight is still 0.5 but no longer sent. Byte 55 keeps 0x43, so the date replaces the three
  // weight bytes alone. Reading at offset 52 also shows that the second build starts the stream
  // over.
  EXPECT_EQ(HexText(set.Stream, 52, 7), "24 05 17 43 00 02 50");
}

// ---------------------------------------------------------------- discount

Bytes BuildDiscount(const std::string& text, bool* loaded = nullptr) {
  TRebateManager m;
  const bool ok = m.LoadLines(text, IsoFormat());
  if (loaded) *loaded = ok;
  // A failed build comes back as an empty vector, so the size checks in the tests catch it. A load
  // that stopped early is still built.
  if (!m.BuildStream()) return {};
  return m.Stream;
}

TEST(OldDiscount, EmptyFileGivesTheHeadAndEmptyPeriods) {
  bool loaded = false;
  const Bytes got = BuildDiscount("", &loaded);
  EXPECT_TRUE(loaded);
  // The table has a fixed size whatever the file holds: 16 bytes of head and 135 periods of 24
  // bytes make 3256.
  EXPECT_EQ(got, Cat({kDiscountHead, Zeros(135 * 24)}));
}

TEST(OldDiscount, PeriodFields) {
  std::string file;
  // The discount is sent as what remains of 100, in binary: 20 becomes 80, or 0x50. The last byte
  // before the six zeros is 0x81 for type 2 and 0x80 for types 0, 1 and 3. The id, 7 here, does
  // not appear in the period.
  file += DiscountLine("2", "2024-05-17 08:30", "2024-12-31 23:59", "20", "1.5", "7");
  // A date without a time means midnight. A discount of 0 stays 0 and does not become 100.
  file += DiscountLine("1", "2024-01-02", "2024-01-03 00:01", "0", "0", "1");
  // A discount above 100 is sent unchanged: 150 is 0x96. The amount 0.125 x 100 = 12.5 is a tie
  // and goes to the even 12. The end year 2100 takes both of its BCD bytes, 21 00.
  file += DiscountLine("0", "2099-09-09 12:00", "2100-01-01", "150", "0.125", "45");
  // The upper edges: a discount of 100 leaves 0, and 999999.99 fills all eight digits of the
  // amount.
  file += DiscountLine("3", "2024-05-17", "2024-05-18", "100", "999999.99", "2");
  // A discount of 1 leaves 99, or 0x63. The amount 37.5 is a tie again, this time rounded up to
  // the even 38, so cutting off the decimals would fail here.
  file += DiscountLine("2", "2024-05-17", "2024-05-18", "1", "0.375", "2");
  const Bytes got = BuildDiscount(file);
  ASSERT_EQ(got.size(), 3256u);
  EXPECT_EQ(HexText(got, 0, 16), HexText(kDiscountHead));
  //          start date   time  end date     time  d  amount      fl
  const char* want[] = {
      "20 24 05 17 08 30 20 24 12 31 23 59 50 00 00 01 50 81 00 00 00 00 00 00",
      "20 24 01 02 00 00 20 24 01 03 00 01 00 00 00 00 00 80 00 00 00 00 00 00",
      "20 99 09 09 12 00 21 00 01 01 00 00 96 00 00 00 12 80 00 00 00 00 00 00",
      "20 24 05 17 00 00 20 24 05 18 00 00 00 99 99 99 99 80 00 00 00 00 00 00",
      "20 24 05 17 00 00 20 24 05 18 00 00 63 00 00 00 38 81 00 00 00 00 00 00",
  };
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(HexText(got, 16 + i * 24, 24), want[i]) << "period " << i;
  EXPECT_EQ(Bytes(got.begin() + 16 + 5 * 24, got.end()), Zeros(130 * 24));
}

// Periods are known by their place: a file of 200 lines fills all 135 and
// the last one ends the twelfth block's data.
TEST(OldDiscount, PeriodsAcrossBlockEdges) {
  std::string file;
  for (int i = 0; i < 200; ++i) {
    // The days run from 10 to 27, so they have two digits and exist in both March and April.
    const std::string day = std::to_string(10 + i % 18);
    // The ids from 1000 up match no place in the table, so a loader that placed periods by id
    // would fail.
    file += DiscountLine(i % 2 ? "2" : "1", "2024-03-" + day + " 10:15", "2024-04-" + day + " 18:45",
                         std::to_string(i % 90), std::to_string(i) + ".5", std::to_string(i + 1000));
  }
  const Bytes got = BuildDiscount(file);
  ASSERT_EQ(got.size(), 3256u);
  // Period 10: block 1, offset 0.
  EXPECT_EQ(HexText(got, 256, 24), "20 24 03 20 10 15 20 24 04 20 18 45 5A 00 00 10 50 80 00 00 00 00 00 00");
  // Period 134: block 12, offsets 160 to 183, the end of the table.
  EXPECT_EQ(HexText(got, 12 * 256 + 160, 24),
            "20 24 03 18 10 15 20 24 04 18 18 45 38 00 01 34 50 80 00 00 00 00 00 00");
}

TEST(OldDiscount, EveryLoadStartsFromEmptyPeriods) {
  ScratchDir dir("olddiscount");
  std::string ten, three;
  for (int i = 0; i < 10; ++i) ten += DiscountLine("1", "2024-05-17", "2024-05-18", "10", "1", "1");
  for (int i = 0; i < 3; ++i) three += DiscountLine("2", "2024-06-17", "2024-06-18", "20", "2", "1");
  WriteBytes(dir / "ten.txt", ten);
  WriteBytes(dir / "three.txt", three);
  TRebateManager m;
  // The longer file goes first, so periods 3 to 9 would keep old data if the second load did not
  // empty them.
  ASSERT_TRUE(m.LoadFromFile(dir / "ten.txt", IsoFormat()));
  ASSERT_TRUE(m.LoadFromFile(dir / "three.txt", IsoFormat()));
  ASSERT_TRUE(m.BuildStream());
  const Bytes after_three = m.Stream;
  EXPECT_EQ(Bytes(after_three.begin() + 16 + 3 * 24, after_three.end()), Zeros(132 * 24));
  // Byte 17 of a period is its type flag, after two 6-byte times, the discount and the 4-byte
  // amount. Here 0x81 shows that the third period came from the second file, whose lines are of
  // type 2.
  EXPECT_EQ(HexText(after_three, 16 + 2 * 24 + 17, 1), "81");
  // A file that cannot be read leaves the periods of the last load.
  EXPECT_FALSE(m.LoadFromFile(dir / "missing.txt", IsoFormat()));
  ASSERT_TRUE(m.BuildStream());
  EXPECT_EQ(m.Stream, after_three);
}

TEST(OldDiscount, ReadingStopsAtABadLine) {
  // The last case has ten columns, so its type, dates, discount and amount all convert and the
  // missing id alone stops the reading. The id is required though it is not sent.
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"type not a number", DiscountLine("x", "2024-05-17", "2024-05-18", "1", "1", "1")},
      {"start not a date", DiscountLine("1", "17/05/2024", "2024-05-18", "1", "1", "1")},
      {"discount not a number", DiscountLine("1", "2024-05-17", "2024-05-18", "1.5", "1", "1")},
      {"amount not a number", DiscountLine("1", "2024-05-17", "2024-05-18", "1", "lots", "1")},
      {"id missing", "1\t2024-05-17\t2024-05-18\t1\t2\t3\t4\t5\t6\t7\r\n"},
  };
  const std::string good = DiscountLine("1", "2024-05-17", "2024-05-18", "10", "1", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool loaded = true;
    // The bad line stands between two good ones, so the result shows both what was kept before it
    // and that nothing after it was read.
    const Bytes got = BuildDiscount(good + c.line + good, &loaded);
    EXPECT_FALSE(loaded);
    ASSERT_EQ(got.size(), 3256u);
    // The period before the bad line stays, the rest are empty.
    EXPECT_NE(Bytes(got.begin() + 16, got.begin() + 40), Zeros(24));
    // The bad line leaves no trace in its period, even where most of its columns converted. This
    // differs from the PLU loader, which keeps the partly filled item.
    EXPECT_EQ(Bytes(got.begin() + 40, got.end()), Zeros(134 * 24));
  }
}

// An amount the table cannot carry fails the whole table: leaving its
// period out would move every period after it.
TEST(OldDiscount, AnAmountThatDoesNotFitFailsTheTable) {
  // One negative amount, one that needs nine digits after the factor of 100, and one far beyond
  // the range of any integer type.
  for (const char* amount : {"-0.01", "1000000.00", "1e300"}) {
    SCOPED_TRACE(amount);
    TRebateManager m;
    // The load succeeds because these amounts are valid numbers. The range is checked in
    // BuildStream, so a caller must test both results.
    ASSERT_TRUE(m.LoadLines(DiscountLine("1", "2024-05-17", "2024-05-18", "10", "1", "1") +
                                DiscountLine("1", "2024-05-17", "2024-05-18", "10", amount, "1"),
                            IsoFormat()));
    EXPECT_FALSE(m.BuildStream());
    // Stream is left empty, so there is no partial table that could be sent by mistake.
    EXPECT_TRUE(m.Stream.empty());
  }
}

// ---------------------------------------------------------------- messages

Bytes BuildMessages(const std::string& text, bool* loaded = nullptr) {
  TMessageItems items;
  const bool ok = items.LoadLines(text, IsoFormat());
  if (loaded) *loaded = ok;
  // Building must succeed even after a load that stopped early, because the stop is reported
  // through loaded and not through the stream.
  EXPECT_TRUE(items.BuildStream());
  return items.Stream;
}

TEST(OldMessages, CommasToLines) {
  EXPECT_EQ(TMessageItems::CommasToLines("a,b"), "a\r\nb\r\n");
  EXPECT_EQ(TMessageItems::CommasToLines("ab"), "ab\r\n");
  // A line break follows each part, the last one and empty ones included: two commas make three
  // empty parts and so three breaks.
  EXPECT_EQ(TMessageItems::CommasToLines(",,"), "\r\n\r\n\r\n");
}

TEST(OldMessages, Layouts) {
  // Longer than the text can be, to reach the cut at the end of the layout.
  const std::string x300(300, 'x');
  // A layout has seven break positions, then the text from byte 7. In the text a line break is FF
  // FF, and its position is the byte after it: "AB" takes bytes 7 and 8, the mark 9 and 10, so the
  // entry is 0x0B. Unused entries are 0.
  struct Case {
    const char* what;
    std::string column3;
    Bytes want;
  } cases[] = {
      {"two parts", "AB,CD", Layout("0B 0F 00 00 00 00 00", HexBytes("41 42 FF FF 43 44 FF FF"))},
      {"trimmed first", "  AB \x01", Layout("0B 00 00 00 00 00 00", HexBytes("41 42 FF FF"))},
      {"two-byte characters as they are", "\xB0\xA1\xB0", Layout("0C 00 00 00 00 00 00", HexBytes("B0 A1 B0 FF FF"))},
      {"nine parts keep seven breaks and the eighth part", "a,b,c,d,e,f,g,h,i",
       Layout("0A 0D 10 13 16 19 1C", Ascii("a\xFF\xFF" "b\xFF\xFF" "c\xFF\xFF" "d\xFF\xFF" "e\xFF\xFF" "f\xFF\xFF"
                                          "g\xFF\xFFh"))},
      {"255 characters keep 247", x300, Layout("00 00 00 00 00 00 00", Bytes(247, 'x'))},
      {"a mark that ends at byte 253", std::string(245, 'y'), Layout("FE 00 00 00 00 00 00",
                                                                     Cat({Bytes(245, 'y'), HexBytes("FF FF")}))},
      {"a mark that would reach byte 254 ends the text", std::string(246, 'z'),
       Layout("00 00 00 00 00 00 00", Bytes(246, 'z'))},
      {"empty text: one line break", "", Layout("09 00 00 00 00 00 00", HexBytes("FF FF"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes got = BuildMessages(MessageLine(c.column3));
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(HexText(got), HexText(c.want));
    // The text may use bytes 7 to 253, which is 247 bytes. The last two stay zero even for the
    // longest text.
    EXPECT_EQ(got[254], 0);
    EXPECT_EQ(got[255], 0);
  }
}

// A text that ends at its first zero byte, laid out directly.
TEST(OldMessages, LayoutEndsAtAZeroByte) {
  // Filled with 0xEE so that a byte the layout function does not write would show.
  Bytes layout(256, 0xEE);
  // The length is given because a plain literal would end at the zero byte inside. The text has no
  // line break, so no mark follows "AB" and all seven positions are 0.
  BuildMessageLayout(std::string("AB\0CD", 5), std::span<uint8_t, 256>(layout.data(), 256));
  EXPECT_EQ(HexText(layout), HexText(Layout("00 00 00 00 00 00 00", Ascii("AB"))));
}

TEST(OldMessages, NumbersAreReadButPlacesAreSent) {
  bool loaded = false;
  // The numbers are in falling order, so sorting by number would swap the two layouts. Neither
  // number appears in them.
  const Bytes got = BuildMessages(MessageLine("B", "9") + MessageLine("A", "3"), &loaded);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(got, Cat({Layout("0A 00 00 00 00 00 00", Ascii("B\xFF\xFF")),
                      Layout("0A 00 00 00 00 00 00", Ascii("A\xFF\xFF"))}));
}

TEST(OldMessages, ReadingStopsAtABadLine) {
  // The first bad line lacks the number column and the second has a word in it. Both fail after
  // the text has been stored.
  for (const std::string& bad : {std::string("0\t0\t0\tX\r\n"), MessageLine("X", "one")}) {
    bool loaded = true;
    const Bytes got = BuildMessages(MessageLine("A") + bad + MessageLine("B"), &loaded);
    EXPECT_FALSE(loaded);
    // The bad line's text was read before its number failed.
    EXPECT_EQ(got.size(), 2u * 256);
  }
  TMessageItems items;
  ScratchDir dir("oldmessages");
  // A missing file gives false and adds no message.
  EXPECT_FALSE(items.LoadFromFile(dir / "missing.txt", IsoFormat()));
  EXPECT_EQ(items.Count(), 0);
}

}  // namespace
}  // namespace tovem::testing
