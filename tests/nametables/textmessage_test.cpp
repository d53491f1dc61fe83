// Text messages both ways against a record and lines typed from the layout:
// a title at 0 and line i at 31 + 31i, each after a zero byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_bytes.h"
#include "data/textmessage.h"
#include "regional_formats.h"

using namespace tovem;
using testrec::FirstDifference;
using testrec::PutText;
using tovem::testing::IsoFormat;

namespace {

// BuildRecords is checked with a non-fatal EXPECT, so the stream is returned even if it fails and
// the caller's byte comparison still runs.
std::vector<uint8_t> Build(const std::string& text) {
  TTextItems texts;
  texts.LoadFromString(text, IsoFormat());
  EXPECT_TRUE(texts.BuildRecords(TDeviceInformation()));
  return texts.Stream;
}

// Works in the other direction from Build: LoadRecords splits the image into messages and
// FillLines turns them into the lines a host would read.
std::vector<std::string> Upload(const std::vector<uint8_t>& image) {
  TTextItems texts;
  texts.LoadRecords(image);
  texts.FillLines(IsoFormat());
  return texts.Lines;
}

// Exactly 30 characters, the most a title or line can hold before the zero byte in its 31-byte
// step.
const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

TEST(TextMessages, AHostLineToItsRecord) {
  std::vector<std::string> cols = {"5", "Title"};
  for (int i = 0; i < 32; ++i) cols.push_back("Line " + std::to_string(i));
  cols[2 + 1] = k30 + "xyz";  // line 1 fills its 30 bytes
  std::vector<uint8_t> want(1024, 0);
  PutText(want, 0, "Title");
  for (int i = 0; i < 32; ++i) PutText(want, 31 + 31 * static_cast<size_t>(i), "Line " + std::to_string(i));
  PutText(want, 62, k30);
  EXPECT_EQ(FirstDifference(Build(testrec::Join(cols) + "\r\n"), want), "same");
}

TEST(TextMessages, MissingColumnsSendTheTextNull) {
  std::vector<uint8_t> want(1024, 0);
  PutText(want, 0, "T");
  PutText(want, 31, "one");
  for (size_t i = 1; i < 32; ++i) PutText(want, 31 + 31 * i, "NULL");
  EXPECT_EQ(FirstDifference(Build("1\tT\tone\r\n"), want), "same");
  // A number that does not convert leaves an empty message in place.
  EXPECT_EQ(FirstDifference(Build("x\tT\tone\r\n"), std::vector<uint8_t>(1024, 0)), "same");
}

TEST(TextMessages, RecordsToExportLinesNumberedZero) {
  // Two records of 1024 bytes. They hold no message number, so both export as "0".
  std::vector<uint8_t> image(2048, 0);
  PutText(image, 0, k30);
  image[30] = 'Q';  // the byte before line 0 ends nothing a reader takes
  PutText(image, 31, "first");
  PutText(image, 992, k30);
  PutText(image, 1024 + 62, "second of the next");
  std::vector<std::string> first = {"0", k30, "first"};
  first.resize(33, "");
  first.push_back(k30);
  std::vector<std::string> second = {"0", "", "", "second of the next"};
  second.resize(34, "");
  EXPECT_EQ(Upload(image), (std::vector<std::string>{testrec::Join(first), testrec::Join(second)}));
  // One byte short of a record gives no line at all.
  EXPECT_TRUE(Upload(std::vector<uint8_t>(1023, 0)).empty());
}

TEST(TextMessages, ASentMessageComesBackWithNumberZero) {
  std::vector<std::string> cols = {"17", "Hello"};
  for (int i = 0; i < 32; ++i) cols.push_back(i % 3 ? std::string() : std::string("l").append(std::to_string(i)));
  TTextItems texts;
  texts.LoadFromString(testrec::Join(cols) + "\r\n", IsoFormat());
  ASSERT_TRUE(texts.BuildRecords(TDeviceInformation()));
  cols[0] = "0";
  EXPECT_EQ(Upload(texts.Stream), std::vector<std::string>{testrec::Join(cols)});
}

TEST(TextMessages, LinesAndNumbersForTheCloudBridge) {
  TTextItems texts;
  // Number 4 occurs twice, and the lookup below returns the first of them, titled "A".
  texts.LoadFromString("4\tA\tx\r\n9\tB\ty\r\n4\tC\r\n", IsoFormat());
  ASSERT_NE(texts.FindByNumber(9), nullptr);
  EXPECT_EQ(texts.FindByNumber(9)->Title, "B");
  EXPECT_EQ(texts.FindByNumber(4)->Title, "A");
  EXPECT_EQ(texts.FindByNumber(5), nullptr);
  // FindByNumber points at the stored message, so this change is seen by the next lookup. Index 31
  // is the last line.
  texts.FindByNumber(9)->SetLine(31, "last");
  EXPECT_EQ(texts.FindByNumber(9)->GetLine(31), "last");
  EXPECT_EQ(texts.FindByNumber(9)->GetLine(0), "y");
}

}  // namespace
