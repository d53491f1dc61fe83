// Scale lists: the scale's list in, the host file out, and the transfer
// files against bytes typed from the header layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/scale_list.h"
#include "record_bytes.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::IsoFormat;
using testrec::FirstDifference;
using testrec::Put;
using testrec::PutText;

namespace {

// The view carries its length, so zero bytes inside a reply reach the parser.
std::vector<uint8_t> Of(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// An entry needs three fields, and further ones are ignored. The literal with 0x01 is split in two
// because a hex escape takes in every hex digit after it, and the 1 would become part of it.
TEST(ScaleList, EntriesBecomeHostLines) {
  const struct {
    const char* what;
    // One reply has zeros inside and is built with its length, 26; without that the constructor
    // would stop at the first zero and keep only the first entry.
    std::string reply;
    std::vector<std::string> lines;
  } cases[] = {
      {"two entries", "A,9600,1;B,115200,2;", {"A\t9600\t1", "B\t115200\t2"}},
      {"short and blank entries skipped", "A,9600;   ;B,115200,2,extra;;", {"B\t115200\t2"}},
      {"each entry cut at its own zero", std::string("A,9600,1\0\0\0\0;B,115200,2\0\0;", 26),
       {"A\t9600\t1", "B\t115200\t2"}},
      {"0x01 reads as a blank", "A\x01" "1,9600,1;", {"A 1\t9600\t1"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRX4_Items items;
    items.ParseScaleList(Of(c.reply));
    items.FillLines(IsoFormat());
    EXPECT_EQ(items.Lines, c.lines);
  }
}

// Bytes 0 to 3 are the body length, big-endian, byte 4 is the sum of the body, and the file name
// starts at 5. The body follows at 69.
std::vector<uint8_t> Header(const std::string& length_sum, const std::string& name) {
  std::vector<uint8_t> h(69, 0);
  Put(h, 0, length_sum);
  PutText(h, 5, name);
  return h;
}

TEST(ScaleList, TransferFilesOfTheThreeModes) {
  TRX4_Items items;
  items.LoadFromString(" Scale \tignored\r\nRX4\r\n", IsoFormat());
  ASSERT_TRUE(items.BuildTransfer(1));
  // The body is 12 bytes, 0C. Its bytes add up to 756, and the low 8 bits of that, 756 - 512 =
  // 244, are F4. The second column of the list is not part of it.
  std::vector<uint8_t> want = Header("00 00 00 0C F4", "/scale_conflict.dat");
  PutText(want, 69, "Scale\r\nRX4\r\n");
  EXPECT_EQ(items.Stream.size(), 81u);
  EXPECT_EQ(FirstDifference(items.Stream, want), "same");

  ASSERT_TRUE(items.BuildTransfer(3));
  want = Header("00 00 00 0C F4", "/scale_config.dat");
  PutText(want, 69, "Scale\r\nRX4\r\n");
  EXPECT_EQ(FirstDifference(items.Stream, want), "same");

  TRX4_Items none;
  // Mode 2 builds from an empty list, which modes 1 and 3 refuse, and gives a header with length
  // and sum of zero.
  ASSERT_TRUE(none.BuildTransfer(2));
  EXPECT_EQ(FirstDifference(none.Stream, Header("00 00 00 00 00", "/scale_conflict.log")), "same");
  EXPECT_TRUE(none.IsHeaderOnly());
}

TEST(ScaleList, AnEmptyListOrOneOverTheBodyIsRefused) {
  TRX4_Items items;
  items.LoadFromString("", IsoFormat());
  EXPECT_FALSE(items.BuildTransfer(1));
  EXPECT_FALSE(items.BuildTransfer(3));
  EXPECT_TRUE(items.Stream.empty());

  // 25 names of 8 characters and their line ends are 250 bytes; one more
  // name of 4 is 256, one of 5 too many.
  std::string text;
  // Counting from 100 keeps each name at eight characters, which the sum of 250 bytes depends on.
  for (int i = 0; i < 25; ++i) text += "SCALE" + std::to_string(100 + i) + "\r\n";
  items.LoadFromString(text + "ABCD\r\n", IsoFormat());
  ASSERT_TRUE(items.BuildTransfer(1));
  // 256 is the first length to need the third byte, so this also checks the byte order.
  EXPECT_EQ(testrec::Hex(items.Stream, 0, 4), "00 00 01 00");
  items.LoadFromString(text + "ABCDE\r\n", IsoFormat());
  EXPECT_FALSE(items.BuildTransfer(1));
  EXPECT_TRUE(items.Stream.empty());
}

TEST(ScaleList, AReadBackOfAtMost69BytesHasNoConflicts) {
  TRX4_Items items;
  for (const size_t size : {size_t{0}, size_t{69}, size_t{70}}) {
    // Stream is filled directly with zeros, so the answer can come from the size alone: 69 is a
    // header without a body, and 70 has one byte of body.
    items.Stream.assign(size, 0);
    EXPECT_EQ(items.IsHeaderOnly(), size <= 69) << size;
  }
}

}  // namespace
