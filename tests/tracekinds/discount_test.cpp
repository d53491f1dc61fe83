// Time discount images and host lines against bytes typed from the head
// block, record and page layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/discount.h"
#include "record_bytes.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;
using testrec::FirstDifference;
using testrec::Put;
using testrec::PutText;
using testrec::SavedText;

namespace {

// Both numbers are counts of decimal places: with Scale(2, 3) the amount 12.34 is written as the
// digits 1234 and the quantity 0.5 as 500.
TDeviceInformation Scale(int amt, int qty) {
  TDeviceInformation info;
  info.AmtRP = amt;
  info.QtyRP = qty;
  return info;
}

// The head carries no count of rules, so a reader has to find the records from the length and
// content of what follows.
std::vector<uint8_t> Head() {
  std::vector<uint8_t> h(128, 0);
  PutText(h, 0, "TIMEDISCTBL");
  return h;
}

// Rule `type`, whose line is Line(type): the type also sits in the day of
// its start so rules tell apart.
std::string Line(int type, bool german = false) {
  // The day must stay in two digits and before the end date of the 18th, which holds for the types
  // 1 to 6 used here.
  const std::string day = std::to_string(10 + type);
  if (german) {
    return std::to_string(type) + "\t" + day + ".05.2024 13:45:30\t18.05.2024 08:00:00\t0,5\t2\t12,34\t100\t10\t1,5\t200\t7";
  }
  return std::to_string(type) + "\t2024-05-" + day + " 13:45:30\t2024-05-18 08:00:00\t0.5\t2\t12.34\t100\t10\t1.5\t200\t7";
}

// The last text column, 7, has no place in the 42 bytes, which is why an upload exports 0 there.
// Weights and amounts are BCD digits, while type, discount and flag are plain binary bytes.
std::vector<uint8_t> Record(int type) {
  std::vector<uint8_t> r(42, 0);
  r[0] = static_cast<uint8_t>(type);
  Put(r, 1, "20 24 05 00 13 45");       // seconds dropped
  // This has to follow the Put above, which writes 00 over the day. Type 6 gives 0x16; from type
  // 10 on the sum would no longer be BCD.
  r[4] = static_cast<uint8_t>(0x10 + type);  // the day, 10 + type in BCD
  Put(r, 7, "20 24 05 18 08 00");
  Put(r, 13, "00 00 05 00");            // 0.5 at 3 places
  Put(r, 17, "00 00 20 00");            // 2
  Put(r, 21, "00 00 00 00 12 34");      // 12.34 at 2 places
  Put(r, 27, "00 00 00 01 00 00");      // 100
  Put(r, 33, "0A");                     // discount
  Put(r, 34, "00 00 00 00 01 50");      // 1.5
  Put(r, 40, "C8");                     // flag 200
  return r;
}

// Three records of 42 bytes and two zeros make a page of 128. A last page that is not full gets no
// padding. With paged false the records follow each other without a gap.
std::vector<uint8_t> Image(int rules, bool paged = true) {
  std::vector<uint8_t> img = Head();
  for (int k = 1; k <= rules; ++k) {
    const std::vector<uint8_t> r = Record(k);
    img.insert(img.end(), r.begin(), r.end());
    if (paged && k % 3 == 0) img.insert(img.end(), {0, 0});
  }
  return img;
}

std::string Lines(int rules) {
  std::string text;
  for (int k = 1; k <= rules; ++k) text += Line(k) + "\r\n";
  return text;
}

// The sizes follow from the head and the pages: one rule is 128 + 42 = 170, three are 128 + 126 +
// 2 = 256, and four are 256 + 42 = 298, as the open page is not filled up.
TEST(DiscountImage, ZeroOneThreeFourAndSixRules) {
  const struct {
    int rules;
    size_t size;
  } cases[] = {{0, 128}, {1, 170}, {3, 256}, {4, 298}, {6, 384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    TDiscountItems items;
    items.LoadFromString(Lines(c.rules), IsoFormat());
    ASSERT_TRUE(items.BuildRecords(Scale(2, 3)));
    EXPECT_EQ(items.Stream.size(), c.size);
    EXPECT_EQ(FirstDifference(items.Stream, Image(c.rules)), "same");
  }
}

TEST(DiscountImage, GermanLinesGiveTheSameBytes) {
  std::string text;
  for (int k = 1; k <= 4; ++k) text += Line(k, true) + "\r\n";
  TDiscountItems items;
  items.LoadFromString(text, GermanFormat());
  ASSERT_TRUE(items.BuildRecords(Scale(2, 3)));
  EXPECT_EQ(FirstDifference(items.Stream, Image(4)), "same");
}

TEST(DiscountImage, ARuleLeftOutKeepsThePagesWhole) {
  // A negative weight cannot be written as digits: the second rule is left
  // out, and the padding follows the third record that is in the image.
  TDiscountItems items;
  items.LoadFromString(Line(1) + "\r\n1\t2024-05-12 13:45\t2024-05-18\t-1\r\n" + Line(2) + "\r\n" + Line(3) +
                           "\r\n" + Line(4) + "\r\n",
                       IsoFormat());
  ASSERT_TRUE(items.BuildRecords(Scale(2, 3)));
  std::vector<uint8_t> want = Head();
  for (int k : {1, 2, 3}) {
    const auto r = Record(k);
    want.insert(want.end(), r.begin(), r.end());
  }
  // Rule 3 is the fourth line but the third record. Counting lines instead of records written
  // would put these two bytes after rule 2, and every later record would be off its page.
  want.insert(want.end(), {0, 0});
  const auto r4 = Record(4);
  want.insert(want.end(), r4.begin(), r4.end());
  EXPECT_EQ(FirstDifference(items.Stream, want), "same");
}

// Below three rules the two forms are the same bytes; from three on the reader must notice by
// itself whether the two padding bytes are there.
TEST(DiscountUpload, PagedAndUnpagedImagesReadWhole) {
  for (bool paged : {true, false}) {
    for (int rules : {0, 1, 3, 4, 6}) {
      SCOPED_TRACE(::testing::Message() << (paged ? "paged " : "unpaged ") << rules);
      TDiscountItems items;
      ASSERT_TRUE(items.LoadRecords(Image(rules, paged)));
      ASSERT_EQ(items.Count(), rules);
      for (int k = 0; k < rules; ++k) {
        // The type is the first byte of a record, so a reader that missed the padding or skipped
        // two bytes too many would show a wrong type here.
        EXPECT_EQ(items.GetItem(k).itype, k + 1);
        EXPECT_EQ(items.GetItem(k).id, 0);
      }
    }
  }
}

TEST(DiscountUpload, AllZeroRecordsAndPartialOnesAreDropped) {
  // Rule 1, an empty slot, rule 2, the page's padding, rule 3, then part
  // of a record.
  std::vector<uint8_t> img = Head();
  // The empty slot still takes its 42 bytes of the page, so the padding falls after rule 2 as in a
  // full page. The tail is 0x55 and not zero, so it is dropped for being short, not for being
  // empty.
  for (const std::vector<uint8_t>& part :
       {Record(1), std::vector<uint8_t>(42, 0), Record(2), std::vector<uint8_t>(2, 0), Record(3),
        std::vector<uint8_t>(20, 0x55)}) {
    img.insert(img.end(), part.begin(), part.end());
  }
  TDiscountItems items;
  ASSERT_TRUE(items.LoadRecords(img));
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.GetItem(0).itype, 1);
  EXPECT_EQ(items.GetItem(1).itype, 2);
  EXPECT_EQ(items.GetItem(2).itype, 3);
}

// The input had 45:30, but the record stops at the minute, so the seconds come back as 00.
TEST(DiscountUpload, HostLinesOfBothFormatsAtTheMinute) {
  const struct {
    TRegionalFormat fmt;
    const char* text;
  } cases[] = {
      {IsoFormat(), "1\t2024-05-11 13:45:00\t2024-05-18 08:00:00\t0.5\t2\t12.34\t100\t10\t1.5\t200\t0\r\n"},
      {GermanFormat(), "1\t11.05.2024 13:45:00\t18.05.2024 08:00:00\t0,5\t2\t12,34\t100\t10\t1,5\t200\t0\r\n"},
  };
  for (const auto& c : cases) {
    TDiscountItems items;
    // One image serves both cases, as the regional format matters only when the lines are written.
    ASSERT_TRUE(items.LoadRecords(Image(1)));
    EXPECT_EQ(SavedText(items, testrec::TempPath("tracekinds", "discount-up.txt"), c.fmt), c.text);
  }
}

// Read as signed bytes, FF, 80 and C8 would give -1, -128 and -56 instead of 255, 128 and 200.
TEST(DiscountUpload, TypesDiscountsAndFlagsReadUnsigned) {
  std::vector<uint8_t> r = Record(1);
  Put(r, 0, "FF");
  Put(r, 33, "80");
  TDiscountItems items;
  std::vector<uint8_t> img = Head();
  img.insert(img.end(), r.begin(), r.end());
  ASSERT_TRUE(items.LoadRecords(img));
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.GetItem(0).itype, 255);
  EXPECT_EQ(items.GetItem(0).discount, 128);
  EXPECT_EQ(items.GetItem(0).flag, 200);
}

}  // namespace
