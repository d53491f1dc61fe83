// Row fixtures of hotkeys, custom barcodes, the dictionaries, departments,
// groups and text messages: host files and images typed from the layouts.
#include <string>
#include <vector>

#include "hex_bytes.h"
#include "row_fixtures.h"

namespace tovem::testing {
namespace {

// Records of `size` bytes, each a text at `at` (and a byte before it when
// given), NUL-filled.
std::vector<uint8_t> Records(size_t size, const std::vector<std::string>& texts, size_t at = 0,
                             const std::vector<uint8_t>& first = {}) {
  // The image holds one record per text in list order, so two texts of size 64 give 128 bytes and
  // a text's position is its only number.
  std::vector<uint8_t> image;
  for (size_t k = 0; k < texts.size(); ++k) {
    std::vector<uint8_t> r(size, 0);
    // A list shorter than texts leaves byte 0 at zero, as for Hall A, whose host index is 0. Rows
    // that pass first also pass at = 1, or the text would overwrite this byte.
    if (k < first.size()) r[0] = first[k];
    // The copy has no bound of its own: at plus the text's length must not exceed size.
    for (size_t i = 0; i < texts[k].size(); ++i) r[at + i] = static_cast<uint8_t>(texts[k][i]);
    image.insert(image.end(), r.begin(), r.end());
  }
  return image;
}

// Fills the places from..99, counted from zero, so from is the number of names already written:
// Dots(3) gives 97 lines and brings three names to 100.
std::string Dots(int from) {
  std::string s;
  for (int i = from; i < 100; ++i) s += ".\r\n";
  return s;
}

std::vector<uint8_t> TextRecord() {
  std::vector<uint8_t> r(1024, 0);
  const std::string title = "Notice";
  const std::string line0 = "Open 8-18";
  const std::string line31 = "Bye";
  for (size_t i = 0; i < title.size(); ++i) r[i] = static_cast<uint8_t>(title[i]);
  for (size_t i = 0; i < line0.size(); ++i) r[31 + i] = static_cast<uint8_t>(line0[i]);
  for (size_t i = 0; i < line31.size(); ++i) r[992 + i] = static_cast<uint8_t>(line31[i]);
  return r;
}

std::string TextLine(const std::string& number) {
  std::string s = number + "\tNotice\tOpen 8-18";
  for (int i = 1; i < 31; ++i) s += "\t";
  return s + "\tBye\r\n";
}

std::string Zeros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\t0";
  return s;
}

// A download and its upload share an image but not always a host text. The barcode's 3 and 128 are
// joined in one byte, 0x83, which uploads whole as 131 with 0 in the fourth column. Groups
// numbered 5, 1, 9 are stored in line order. Keep codes unique, because the lookup returns the
// first match.
const std::vector<RowFixture> kFixtures = {
    // downloads
    {2, 0x6014, "1\tFruit\r\n2\tBakery\r\n", Records(64, {"Fruit", "Bakery"})},
    {3, 0x6015, "5\tMeat\r\n1\tFish\r\n9\tCheese\r\n", Records(32, {"Meat", "Fish", "Cheese"})},
    {4, 0x6019, "1\tSpain\r\n2\tFrance\r\n", Records(32, {"Spain", "France"})},
    {8, 0x601A, "1\t1\tNorth House\r\n2\t200\tSouth\r\n", Records(64, {"North House", "South"}, 1, {0x01, 0xC8})},
    {9, 0x601D, "1\t0\tHall A\r\n", Records(64, {"Hall A"}, 1)},
    {10, 0x6016, "Valencia\r\nNormandy\r\n", Records(32, {"Valencia", "Normandy"})},
    {14, 0x6017, TextLine("3"), TextRecord()},
    {17, 0x602D, "1\t3\t8\t128\t1\t2\t0\r\n", HexBytes("83 08 01 02 00 00 00 00 00 00 00 00 00 00 00 00")},
    // uploads
    {27, 0x602D, "0\t131\t8\t0\t1\t2" + Zeros(19) + "\t\r\n",
     HexBytes("83 08 01 02 00 00 00 00 00 00 00 00 00 00 00 00")},
    {29, 0x6012, "0\t000123\t0\r\n0\t\t1\r\n0\t000005\t0\r\n", HexBytes("00 01 23 00 00 00 00 AA 00 00 05 00")},
    {30, 0x6017, TextLine("0"), TextRecord()},
    {34, 0x6016, "Valencia\r\nNormandy\r\n", Records(32, {"Valencia", "Normandy"})},
    {35, 0x601D, "0\tHall A\r\n", Records(64, {"Hall A"}, 1)},
    {36, 0x601A, "1\tNorth House\r\n200\tSouth\r\n", Records(64, {"North House", "South"}, 1, {0x01, 0xC8})},
    {37, 0x6019, "Spain\r\nFrance\r\n", Records(32, {"Spain", "France"})},
    {38, 0x6015, "Meat\r\nFish\r\nCheese\r\n" + Dots(3), Records(32, {"Meat", "Fish", "Cheese"})},
    {39, 0x6014, "Fruit\r\nBakery\r\n" + Dots(2), Records(64, {"Fruit", "Bakery"})},
};

}  // namespace

// The span views a static vector, so pointers into it last until exit. The vector is filled at
// start-up; another file's static initialiser may run before that.
std::span<const RowFixture> KeyAndNameRowFixtures() { return kFixtures; }

}  // namespace tovem::testing
