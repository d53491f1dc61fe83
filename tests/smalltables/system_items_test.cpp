// System parameters: the 256-byte image built from host lines of number,
// address, value and width, and the 241 address and value lines of an
// uploaded image, with the offsets of addresses 9, 12, 19 and 36.
#include <gtest/gtest.h>

#include "data/system_items.h"
#include "golden.h"
#include "regional_formats.h"

using namespace tovem;
using namespace smalltables;
using tovem::testing::IsoFormat;

namespace {

// The address is the byte's offset in the image. Addresses 9 and 19 store the value plus 1.
// Address 36 stores 0 and 1 as 1 and 2, but values from 2 on plus 3, so 2 gives 5 and 252 gives
// FF. Width 2 packs four decimal digits, so 12 at address 60 is 00 12, and the later 5 at 61
// replaces only the second byte. A line of another width writes nothing and is no error, even at
// address 300.
std::vector<HostTextCase> DownCases() {
  return {
      {"address 9 counts from 1", HostText({"0\t9\t2\t1"}), Record(256, {{9, "03"}})},
      {"address 19 counts from 1", HostText({"0\t19\t0\t1"}), Record(256, {{19, "01"}})},
      {"address 36", HostText({"0\t36\t0\t1", "0\t37\t1\t1"}), Record(256, {{36, "01"}, {37, "01"}})},
      {"address 36, value 1", HostText({"0\t36\t1\t1"}), Record(256, {{36, "02"}})},
      {"address 36, value 2", HostText({"0\t36\t2\t1"}), Record(256, {{36, "05"}})},
      {"address 36, value 3", HostText({"0\t36\t3\t1"}), Record(256, {{36, "06"}})},
      {"address 12 as given", HostText({"0\t12\t4\t1"}), Record(256, {{12, "04"}})},
      {"two bytes of four digits", HostText({"0\t27\t1234\t2"}), Record(256, {{27, "12 34"}})},
      {"no lines give 256 zeros", "", Record(256, {})},
      {"the last write wins", HostText({"1\t50\t1\t1", "2\t50\t7\t1", "3\t60\t12\t2", "4\t61\t5\t1"}),
       Record(256, {{50, "07"}, {60, "00"}, {61, "05"}})},
      {"other widths are ignored", HostText({"0\t50\t9\t3", "0\t51\t9\t0", "0\t300\t9\t4"}), Record(256, {})},
      {"edges of the image", HostText({"0\t0\t255\t1", "0\t254\t9999\t2", "0\t9\t254\t1", "0\t36\t252\t1"}),
       Record(256, {{0, "FF"}, {9, "FF"}, {36, "FF"}, {254, "99 99"}})},
      {"a line that does not convert keeps what it read", HostText({"0\t70\t5\tx"}), Record(256, {})},
  };
}

class SystemDown : public ::testing::TestWithParam<HostTextCase> {};

// Lines are written into one image in file order, so a case may hold several lines and still
// expects a single 256-byte block.
TEST_P(SystemDown, HostLinesGiveTheImage) {
  TSystemitems system;
  system.LoadFromString(GetParam().text, IsoFormat());
  ASSERT_TRUE(system.BuildSystemImage());
  EXPECT_EQ(FirstDifference(system.Stream, GetParam().image), "same");
}

INSTANTIATE_TEST_SUITE_P(Golden, SystemDown, ::testing::ValuesIn(DownCases()));

// A value that wraps in its bytes, or a parameter with no place in the
// image, would set the scale to something the host never asked for.
TEST(System, AParameterThatDoesNotFitFailsTheImage) {
  // The range applies to the byte as stored, not to the value typed: 255 at address 9 and 253 at
  // address 36 would both become 256. With 2147483647 the added 1 does not even fit an int. A
  // two-byte parameter at 255 would need byte 256, and 10000 has five digits where four fit.
  for (const char* bad : {"0\t50\t256\t1", "0\t50\t-1\t1", "0\t9\t255\t1", "0\t9\t2147483647\t1",
                          "0\t19\t-2\t1", "0\t36\t253\t1", "0\t256\t1\t1", "0\t-1\t1\t1", "0\t255\t1\t2",
                          "0\t27\t10000\t2", "0\t27\t-1\t2", "0\t-1\t1\t2"}) {
    SCOPED_TRACE(bad);
    TSystemitems system;
    // The sound line at address 7 comes first, so an image begun before the bad line must be
    // thrown away too.
    system.LoadFromString(HostText({"0\t7\t1\t1", bad}), IsoFormat());
    EXPECT_FALSE(system.BuildSystemImage());
    EXPECT_TRUE(system.Stream.empty());
  }
}

// Code that treats this collection like the others calls BuildRecords, and it must get the same
// bytes as from BuildSystemImage, the added 1 at address 9 included.
TEST(System, TheGenericBuilderIsTheImage) {
  TSystemitems system;
  system.LoadFromString(HostText({"0\t9\t2\t1"}), IsoFormat());
  ASSERT_TRUE(system.BuildRecords(TDeviceInformation()));
  EXPECT_EQ(FirstDifference(system.Stream, Record(256, {{9, "03"}})), "same");
}

// The address and value lines an image must give, typed address by address.
std::vector<std::string> ExpectedLines(const std::vector<std::pair<int, std::string>>& values) {
  std::vector<std::string> lines;
  // An address that is not listed is expected to be 0, so a case names only what differs from an
  // empty image.
  auto value_at = [&](int adr) {
    for (const auto& [a, v] : values)
      if (a == adr) return v;
    return std::string("0");
  };
  // The step depends on the width, so the loop header has none. There are 247 addresses from 7 to
  // 253; the second bytes of the six wide ones get no line, which leaves 241.
  for (int adr = 7; adr <= 253;) {
    lines.push_back(std::to_string(adr) + "\t" + value_at(adr));
    const bool wide = adr == 27 || adr == 29 || adr == 31 || adr == 33 || adr == 42 || adr == 55;
    adr += wide ? 2 : 1;
  }
  return lines;
}

// The count and both ends are typed here as plain values, so a mistake in ExpectedLines cannot
// hide behind the same mistake in the class.
TEST(System, AnImageGives241LinesFrom7To253) {
  TSystemitems system;
  ASSERT_TRUE(system.ParseSystemImage(Record(256, {})));
  system.FillLines(IsoFormat());
  ASSERT_EQ(system.Lines.size(), 241u);
  EXPECT_EQ(system.Lines.front(), "7\t0");
  EXPECT_EQ(system.Lines.back(), "253\t0");
  EXPECT_EQ(system.Lines, ExpectedLines({}));
}

struct UpCase {
  const char* name;
  Bytes image;
  std::vector<std::pair<int, std::string>> values;
};

void PrintTo(const UpCase& c, std::ostream* os) { *os << c.name; }

// Reading undoes the shifts of 9, 19 and 36, but a zero byte stays 0 and does not become -1.
// Address 12 also loses 1 here although sending writes it as given, so 4 comes back as 3. Bytes
// from 128 up must not turn negative: C8 is 200.
std::vector<UpCase> UpCases() {
  return {
      {"address 9", Record(256, {{9, "03"}}), {{9, "2"}}},
      {"address 12 taken down on upload", Record(256, {{12, "04"}}), {{12, "3"}}},
      {"address 19", Record(256, {{19, "01"}}), {{19, "0"}}},
      {"address 36, byte 1", Record(256, {{36, "01"}}), {{36, "0"}}},
      {"address 36, byte 2", Record(256, {{36, "02"}}), {{36, "1"}}},
      {"address 36, byte 5", Record(256, {{36, "05"}}), {{36, "2"}}},
      {"address 36, byte 6", Record(256, {{36, "06"}}), {{36, "3"}}},
      {"zero stays zero", Record(256, {{9, "00"}, {12, "00"}, {19, "00"}, {36, "00"}}), {}},
      {"bytes read unsigned", Record(256, {{50, "C8"}, {9, "FF"}}), {{50, "200"}, {9, "254"}}},
      {"two-byte parameters", Record(256, {{27, "12 34"}, {29, "00 01"}, {31, "99 99"}, {33, "00 10"}, {42, "05 00"}, {55, "42 00"}}),
       {{27, "1234"}, {29, "1"}, {31, "9999"}, {33, "10"}, {42, "500"}, {55, "4200"}}},
      {"addresses outside the table are not read", Record(256, {{0, "FF FF FF FF FF FF FF"}, {254, "FF FF"}}), {}},
      {"254 bytes reach the last", Record(254, {{253, "05"}}), {{253, "5"}}},
  };
}

class SystemUp : public ::testing::TestWithParam<UpCase> {};

// All 241 lines are compared, so a value that lands on a neighbouring address also fails the case.
TEST_P(SystemUp, ImageGivesTheLines) {
  TSystemitems system;
  ASSERT_TRUE(system.ParseSystemImage(GetParam().image));
  system.FillLines(IsoFormat());
  EXPECT_EQ(system.Lines, ExpectedLines(GetParam().values));
}

INSTANTIATE_TEST_SUITE_P(Golden, SystemUp, ::testing::ValuesIn(UpCases()));

// The last address read is 253, which needs 254 bytes, so 253 are one too few. The line loaded
// beforehand must be gone as well; otherwise old parameters could pass for uploaded ones.
TEST(System, AShortImageFailsWithNothingRead) {
  TSystemitems system;
  system.LoadFromString(HostText({"0\t9\t2\t1"}), IsoFormat());
  EXPECT_FALSE(system.LoadRecords(Record(253, {})));
  EXPECT_EQ(system.Count(), 0);
}

TEST(System, ATwoByteParameterOfOtherThanDigitsFailsKeepingThoseBefore) {
  TSystemitems system;
  // The A in 1A is no decimal digit, so address 29 cannot be read. With 28 being the second byte
  // of 27, the items kept are 27 - 7 + 1 = 21.
  EXPECT_FALSE(system.ParseSystemImage(Record(256, {{29, "1A 34"}})));
  // Addresses 7 to 27 came before.
  EXPECT_EQ(system.Count(), 21);
}

TEST(System, AnUploadedImageSendsBackAsItCame) {
  // Every byte set here lies between 7 and 253. Bytes outside that range are not exported and
  // would come back as zero.
  const Bytes image = Record(256, {{9, "03"}, {19, "07"}, {36, "06"}, {27, "12 34"}, {100, "FE"}, {200, "01"}});
  TSystemitems up;
  ASSERT_TRUE(up.ParseSystemImage(image));
  up.FillLines(IsoFormat());
  // The export has address and value; a host adds the number and width.
  std::string text;
  for (const std::string& line : up.Lines) {
    const auto tab = line.find('\t');
    const int adr = std::stoi(line.substr(0, tab));
    // These must be the same six addresses as in ExpectedLines. With width 1 the value 1234 at 27
    // would not fit its byte and the whole image would fail.
    const bool wide = adr == 27 || adr == 29 || adr == 31 || adr == 33 || adr == 42 || adr == 55;
    text += "0\t" + line + (wide ? "\t2\r\n" : "\t1\r\n");
  }
  TSystemitems down;
  down.LoadFromString(text, IsoFormat());
  ASSERT_TRUE(down.BuildSystemImage());
  EXPECT_EQ(FirstDifference(down.Stream, image), "same");
}

}  // namespace
