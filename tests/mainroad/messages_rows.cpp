// Typed host files and images of the sale-message, ingredient, tare,
// receipt-text, nutrition-element, weight-unit, advertising and
// system-parameter tasks.
#include "../smalltables/golden.h"
#include "row_fixtures.h"

namespace tovem::testing {
namespace {

using smalltables::Concat;
using smalltables::Record;

// System parameter lines for the image with 03 at 9 and 12 34 at 27.
std::string SystemExport() {
  std::string text;
  for (int adr = 7; adr <= 253;) {
    // A wide value fills two addresses, so the step below passes over the second one: after 27
    // comes 29, and 28 gets no line.
    const bool wide = adr == 27 || adr == 29 || adr == 31 || adr == 33 || adr == 42 || adr == 55;
    // Address 9 reads one lower than its byte, 03 as 2, while 12 34 at 27 reads as the digits
    // 1234.
    text += std::to_string(adr) + "\t" + (adr == 9 ? "2" : adr == 27 ? "1234" : "0") + "\r\n";
    adr += wide ? 2 : 1;
  }
  return text;
}

std::vector<RowFixture> Make() {
  // Images used by both a download row and an upload row are built once here, so the two
  // directions cannot drift apart. Lines are parted by 0D 0A, with none after the last.
  const auto head = Record(256, {{0, "41 0D 0A 42 43"}});
  const auto foot = Record(256, {}, {{0, "Thanks"}});
  const auto labads = Concat({Record(64, {}, {{0, "Fresh"}}), Record(64, {}, {{0, "Sale"}})});
  // The comma in the typed text becomes a line break. The 00 04 at 5 is the line's third column,
  // high byte first.
  const auto sale = Record(1024, {{1, "00 00 12"}, {4, "02"}, {5, "00 04"}, {7, "41 0D 0A 42"}});
  const auto ingredients = Record(1024, {{1, "00 00 04"}, {4, "01"}, {5, "00 05"}}, {{7, "Sugar"}});
  // 2000 is stored in hundredths: 200000 is 0x00030D40. The typed number 7 is not in the image, so
  // row 43 reads it back as 1.
  const auto nutrition = Record(64, {{40, "00 03 0D 40"}, {50, "01"}}, {{0, "Energy"}, {44, "kcal"}});
  const auto system = Record(256, {{9, "03"}, {27, "12 34"}});
  // The tare rows 12 and 32 need separate images: going down, 1.5 becomes the digits 01 50 and
  // 12.6 rounds to 0D, while the upload reads 15 00 as 1.5.
  return {
      {5, 0x603E, "Fresh\r\nSale\r\n",
       labads},
      {6, 0x603F, "A\r\nBC\r\n",
       head},
      {7, 0x6040, "Thanks\r\n",
       foot},
      {12, 0x6010, "1\tBox\t3\t12.6\t1.5\r\n2\tTray\t1\t0\t0.25\r\n",
       Concat({Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 01 50"}}, {{0, "Box"}}),
               Record(32, {{20, "00 01"}, {23, "00 00 00 25"}}, {{0, "Tray"}})})},
      {13, 0x6029, "12\t2\t4\tA,B\r\n",
       sale},
      {16, 0x6021, "4\t1\t5\tSugar\r\n",
       ingredients},
      {18, 0x6028, "0\t9\t2\t1\r\n0\t27\t1234\t2\r\n",
       system},
      {22, 0x6032, "7\tEnergy\t2000\tkcal\t1\t0\r\n",
       nutrition},
      {23, 0x6022, "1\tkg\r\n2\t\r\n3\tlb\r\n",
       Concat({Record(16, {{0, "AA 55 6B 67"}}), Record(16, {}), Record(16, {{0, "AA 55 6C 62"}})})},
      {24, 0, "Fresh fish\r\nOpen daily\r\nClosed on Sunday\r\n",
       Concat({Record(103, {{0, "AA 55"}}, {{2, "Fresh fish"}}), Record(103, {{0, "AA 55"}}, {{2, "Open daily"}}),
               Record(103, {{0, "AA 55"}}, {{2, "Closed on Sunday"}})})},
      {26, 0x6028, SystemExport(),
       system},
      {28, 0x6021, "000004\t1\t5\tSugar\r\n",
       ingredients},
      {31, 0x6029, "000012\t2\t4\tA,B\r\n",
       sale},
      {32, 0x6010, "Box\t3\t13\t1.5\r\n",
       Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 15 00"}}, {{0, "Box"}})},
      {43, 0x6032, "1\tEnergy\t2000\tkcal\t1\t0\r\n",
       nutrition},
      {46, 0x603E, "Fresh\r\nSale\r\n",
       labads},
      {47, 0x603F, "A\r\nBC\r\n",
       head},
      {48, 0x6040, "Thanks\r\n",
       foot},
  };
}


}  // namespace

std::span<const RowFixture> MessageAndParameterRowFixtures() {
  // Built on the first call and kept until the program ends, so the returned span stays valid for
  // its callers.
  static const std::vector<RowFixture> fixtures = Make();
  return fixtures;
}

}  // namespace tovem::testing
