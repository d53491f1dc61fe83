// Custom barcode layouts both ways against records and lines typed from the
// layout: segment i packs c OR a into byte 2i and b into byte 2i+1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_bytes.h"
#include "data/custombarcode.h"
#include "regional_formats.h"

using namespace tovem;
using testrec::Bytes;
using testrec::Hex;
using tovem::testing::IsoFormat;

namespace {

std::vector<uint8_t> Build(const std::string& text) {
  TCustombarcodeitems layouts;
  layouts.LoadFromString(text, IsoFormat());
  EXPECT_TRUE(layouts.BuildRecords(TDeviceInformation()));
  return layouts.Stream;
}

std::vector<std::string> Upload(const std::vector<uint8_t>& image) {
  TCustombarcodeitems layouts;
  layouts.LoadRecords(image);
  layouts.FillLines(IsoFormat());
  return layouts.Lines;
}

TEST(CustomBarcode, HostLinesToRecords) {
  struct Case {
    const char* line;
    const char* record;
  } cases[] = {
      {"1\t3\t8\t128", "83 08 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"1\t260\t0\t0", "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"1\t0\t511\t0", "00 FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"1", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"2\t1\t2\t16\t3\t4\t32\t5\t6\t0\t7\t8\t0\t9\t10\t0\t11\t12\t0\t13\t14\t0\t15\t16\t64",
       "11 02 23 04 05 06 07 08 09 0A 0B 0C 0D 0E 4F 10"},
      // The export's own trailing TAB is an empty 26th column, ignored.
      {"2\t1\t2\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t",
       "01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      // A column that does not convert ends the line; what was read stays.
      {"1\t5\t6\tx\t9\t9\t9", "05 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Hex(Build(std::string(c.line) + "\r\n")), c.record);
  }
}

TEST(CustomBarcode, EveryLayoutTakesItsSixteenBytes) {
  EXPECT_TRUE(Build("").empty());
  EXPECT_EQ(Build("1\t1\r\n\r\n3\t3\r\n").size(), 48u);
}

TEST(CustomBarcode, RecordsToExportLinesKeepTheSecondByteAndEndWithATab) {
  auto line = [](std::vector<std::string> v) { return testrec::Join(v) + "\t"; };
  std::vector<std::string> first = {"0", "131", "8", "0"};
  first.insert(first.end(), 21, "0");
  std::vector<std::string> last = {"0"};
  last.insert(last.end(), 21, "0");
  last.insert(last.end(), {"255", "1", "0"});
  const std::vector<std::string> lines = Upload(Bytes("83 08 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF 01"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], line(first));
  EXPECT_EQ(lines[1], line(last));
  TSplitterTab split;
  split.Split(lines[0]);
  EXPECT_EQ(split.Count(), 26);
  EXPECT_EQ(split.Fields.back(), "");
}

TEST(CustomBarcode, AnEmptyUploadWritesNothing) { EXPECT_TRUE(Upload({}).empty()); }

}  // namespace
