// Origins, countries, slaughterhouses and cutting halls both ways against
// records and lines typed from their layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_bytes.h"
#include "data/dictionaries.h"
#include "regional_formats.h"

using namespace tovem;
using testrec::Bytes;
using testrec::FirstDifference;
using testrec::Put;
using testrec::PutText;
using tovem::testing::IsoFormat;

namespace {

template <class C>
std::vector<uint8_t> Build(const std::string& text, bool* built = nullptr) {
  C table;
  table.LoadFromString(text, IsoFormat());
  const bool ok = table.BuildRecords(TDeviceInformation());
  if (built) *built = ok;
  return table.Stream;
}

template <class C>
std::vector<std::string> Upload(const std::vector<uint8_t>& image) {
  C table;
  table.LoadRecords(image);
  table.FillLines(IsoFormat());
  return table.Lines;
}

std::vector<uint8_t> Record(size_t size, size_t at, const std::string& text) {
  std::vector<uint8_t> r(size, 0);
  PutText(r, at, text);
  return r;
}

const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
const std::string k40 = k30 + "456789abcd";
const std::string k35 = k30 + "45678";

// ------------------------------------------------------------ origins

TEST(Origins, HostLinesToRecords) {
  EXPECT_EQ(FirstDifference(Build<TOriginItems>(" Spain \r\n"), Record(32, 0, "Spain")), "same");
  // Thirty characters or more fill bytes 0-29 without a terminator.
  EXPECT_EQ(FirstDifference(Build<TOriginItems>(k30 + "XYZ\r\n"), Record(32, 0, k30)), "same");
  // An empty line is an origin without a name: an empty slot, which an
  // upload then leaves out.
  const std::vector<uint8_t> image = Build<TOriginItems>("A\r\n\r\nB\r\n");
  ASSERT_EQ(image.size(), 96u);
  EXPECT_EQ(FirstDifference(std::vector<uint8_t>(image.begin() + 32, image.begin() + 64), Record(32, 0, "")),
            "same");
  EXPECT_EQ(Upload<TOriginItems>(image), (std::vector<std::string>{"A", "B"}));
}

TEST(Origins, RecordsToExportLines) {
  std::vector<uint8_t> image = Record(32, 0, "Spain");
  const std::vector<uint8_t> full = Record(32, 0, k30);
  image.insert(image.end(), full.begin(), full.end());
  image.resize(image.size() + 32, 0x00);  // an empty slot
  image.resize(image.size() + 32, 0xFF);  // another
  EXPECT_EQ(Upload<TOriginItems>(image), (std::vector<std::string>{"Spain", k30}));
}

// ------------------------------------------------------------ countries

TEST(Countries, HostLinesToRecords) {
  EXPECT_EQ(FirstDifference(Build<TCountryItems>(" 7 \t Germany \r\n"), Record(32, 0, "Germany")), "same");
  EXPECT_EQ(FirstDifference(Build<TCountryItems>("1\t" + k30 + "xyz\r\n"), Record(32, 0, k30 + "xy")), "same");
  // The number is not sent: a number that does not convert leaves an
  // empty country in its place.
  EXPECT_EQ(FirstDifference(Build<TCountryItems>("x\tFrance\r\n"), Record(32, 0, "")), "same");
}

TEST(Countries, RecordsToExportLinesWithoutNumbers) {
  EXPECT_EQ(Upload<TCountryItems>(Record(32, 0, k30 + "xy")), std::vector<std::string>{k30 + "xy"});
  EXPECT_EQ(Upload<TCountryItems>(Record(32, 0, "Italy")), std::vector<std::string>{"Italy"});
}

// ------------------------------------------------------------ slaughterhouses and cutting halls

TEST(Slaughterhouses, HostLinesToRecords) {
  std::vector<uint8_t> want(64, 0);
  Put(want, 0, "05");
  PutText(want, 1, "House A");
  EXPECT_EQ(FirstDifference(Build<TSlaughterhouses>("12\t5\t House A \r\n"), want), "same");
  std::vector<uint8_t> full(64, 0);
  Put(full, 0, "C8");
  PutText(full, 1, k40);
  EXPECT_EQ(FirstDifference(Build<TSlaughterhouses>("1\t200\t" + k40 + "xyz\r\n"), full), "same");
}

TEST(Slaughterhouses, RecordsToExportLines) {
  std::vector<uint8_t> image(64, 0);
  Put(image, 0, "C8");
  PutText(image, 1, k40);
  std::vector<uint8_t> nameless(64, 0);
  Put(nameless, 0, "05");
  image.insert(image.end(), nameless.begin(), nameless.end());
  image.resize(image.size() + 64, 0xFF);
  // The index reads back unsigned; a nameless house is still an entry.
  EXPECT_EQ(Upload<TSlaughterhouses>(image), (std::vector<std::string>{"200\t" + k40, "5\t"}));
  // The reader takes the name over the rest of the record.
  std::vector<uint8_t> long_name(64, 'x');
  Put(long_name, 0, "01");
  EXPECT_EQ(Upload<TSlaughterhouses>(long_name), std::vector<std::string>{"1\t" + std::string(63, 'x')});
}

TEST(CuttingHalls, NamesAreWrittenAndReadFortyWide) {
  std::vector<uint8_t> want(64, 0);
  Put(want, 0, "03");
  PutText(want, 1, k35);
  EXPECT_EQ(FirstDifference(Build<TCuttinghallItems>("9\t3\t" + k35 + "\r\n"), want), "same");
  EXPECT_EQ(Upload<TCuttinghallItems>(want), std::vector<std::string>{"3\t" + k35});
  std::vector<uint8_t> full(64, 'y');
  Put(full, 0, "FF");
  EXPECT_EQ(Upload<TCuttinghallItems>(full), std::vector<std::string>{"255\t" + std::string(40, 'y')});
}

// An index the byte cannot hold fails the whole table: a left-out entry
// would move every later one into its neighbour's place.
TEST(CountryIndexes, OutsideTheByteFailTheWholeTable) {
  for (const char* index : {"256", "-1", "70000"}) {
    SCOPED_TRACE(index);
    const std::string text = std::string("1\t1\tA\r\n2\t") + index + "\tB\r\n3\t2\tC\r\n";
    bool built = true;
    EXPECT_TRUE(Build<TSlaughterhouses>(text, &built).empty());
    EXPECT_FALSE(built);
    EXPECT_TRUE(Build<TCuttinghallItems>(text, &built).empty());
    EXPECT_FALSE(built);
  }
  bool built = false;
  EXPECT_EQ(Build<TSlaughterhouses>("1\t255\tA\r\n2\t0\tB\r\n", &built).size(), 128u);
  EXPECT_TRUE(built);
}

TEST(Dictionaries, MissingColumns) {
  // A missing name is the text NULL; a missing index ends the line with
  // the number read.
  std::vector<uint8_t> want(64, 0);
  Put(want, 0, "04");
  PutText(want, 1, "NULL");
  EXPECT_EQ(FirstDifference(Build<TSlaughterhouses>("1\t4\r\n"), want), "same");
  EXPECT_EQ(FirstDifference(Build<TSlaughterhouses>("1\r\n"), std::vector<uint8_t>(64, 0)), "same");
  EXPECT_EQ(FirstDifference(Build<TCountryItems>("1\r\n"), Record(32, 0, "NULL")), "same");
}

}  // namespace
