// Departments and groups both ways against records and lines typed from
// their layouts: the positional export with "." places padded to 100.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_bytes.h"
#include "data/departments.h"
#include "regional_formats.h"

using namespace tovem;
using testrec::FirstDifference;
using testrec::PutText;
using tovem::testing::IsoFormat;

namespace {

template <class C>
std::vector<uint8_t> Build(const std::string& text) {
  // Loading only parses the text; BuildRecords then fills Stream. A failed build is reported but
  // does not stop the helper, so the caller still compares whatever Stream holds.
  C table;
  table.LoadFromString(text, IsoFormat());
  EXPECT_TRUE(table.BuildRecords(TDeviceInformation()));
  return table.Stream;
}

template <class C>
std::vector<std::string> Upload(const std::vector<uint8_t>& image) {
  // The reverse path: records are parsed first, then FillLines writes the export lines from them.
  C table;
  table.LoadRecords(image);
  table.FillLines(IsoFormat());
  return table.Lines;
}

// Each name starts at byte 0 of its own record, and an empty name gives a record of zeros only.
std::vector<uint8_t> Names(size_t size, const std::vector<std::string>& names) {
  std::vector<uint8_t> image;
  for (const std::string& n : names) {
    std::vector<uint8_t> r(size, 0);
    PutText(r, 0, n);
    image.insert(image.end(), r.begin(), r.end());
  }
  return image;
}

std::vector<std::string> Padded(std::vector<std::string> lines) {
  // The resize would also cut a longer list down to 100, so lists above that are compared without
  // this helper.
  lines.resize(100, ".");
  return lines;
}

// 26 letters and 4 digits make exactly 30 characters, the longest name a record takes from a host
// line here.
const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

TEST(Departments, HostLinesToRecordsInLineOrder) {
  std::vector<uint8_t> want = Names(64, {"Fruit", "Bakery", k30});
  // The numbers 3, 1, 2 neither sort the records nor appear in them. Blanks around Fruit are
  // trimmed, and the xyz past the thirtieth character is dropped.
  EXPECT_EQ(FirstDifference(Build<TDepartmentItems>("3\t Fruit \r\n1\tBakery\r\n2\t" + k30 + "xyz\r\n"), want),
            "same");
  // A number that does not convert leaves an empty department in place.
  EXPECT_EQ(FirstDifference(Build<TDepartmentItems>("x\tFruit\r\n"), std::vector<uint8_t>(64, 0)), "same");
  // A line without a name column stores the text NULL, not an empty name.
  EXPECT_EQ(FirstDifference(Build<TDepartmentItems>("1\r\n"), Names(64, {"NULL"})), "same");
}

TEST(Groups, HostLinesToRecords) {
  // The second name has 31 characters, so its final 4 is cut although the record has 32 bytes.
  EXPECT_EQ(FirstDifference(Build<TGroupItems>("1\t Meat \r\n2\t" + k30 + "4\r\n"), Names(32, {"Meat", k30})),
            "same");
}

TEST(Departments, RecordsToPaddedExportLines) {
  // An empty name in the middle must keep its line, or Bakery would move from place 3 to place 2.
  EXPECT_EQ(Upload<TDepartmentItems>(Names(64, {"Fruit", "", "Bakery"})), Padded({"Fruit", ".", "Bakery"}));
  // Departments are trimmed on export, so a name of blanks only counts as empty.
  EXPECT_EQ(Upload<TDepartmentItems>(Names(64, {"  Fish  ", "   "})), Padded({"Fish", "."}));
  // An image without records still exports 100 lines, all of them dots.
  EXPECT_EQ(Upload<TDepartmentItems>({}), Padded({}));
  EXPECT_EQ(Upload<TDepartmentItems>(Names(64, {k30})), Padded({k30}));
}

TEST(Groups, RecordsToPaddedExportLinesKeepTheirBlanks) {
  // Unlike departments, groups keep leading and trailing blanks, yet a name of nothing but blanks
  // still becomes a dot.
  EXPECT_EQ(Upload<TGroupItems>(Names(32, {"Meat  ", "  ", " Veg"})), Padded({"Meat  ", ".", " Veg"}));
  // No record is an empty slot to these readers: all FF is a name.
  EXPECT_EQ(Upload<TGroupItems>(std::vector<uint8_t>(32, 0xFF)), Padded({std::string(30, '\xFF')}));
}

TEST(Groups, MoreThanAHundredAreNotPadded) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) names.push_back(std::string("G").append(std::to_string(i)));
  // 120 names come back as 120 lines: 100 is a minimum for the export, not a limit, in both
  // tables.
  EXPECT_EQ(Upload<TGroupItems>(Names(32, names)), names);
  EXPECT_EQ(Upload<TDepartmentItems>(Names(64, names)), names);
}

}  // namespace
