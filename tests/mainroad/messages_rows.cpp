// Typed host files and images of the sale-message, ingredient, tare,
// receipt-text, nutrition-element, weight-unit, advertising and
// system-parameter tasks.
#include "../smalltables/golden.h"
#include "typed_rows.h"

namespace tovem::testing {
namespace {

using smalltables::Concat;
using smalltables::Record;

// System parameter lines for the image with 03 at 9 and 12 34 at 27.
std::string SystemExport() {
  std::string text;
  for (int adr = 7; adr <= 253;) {
    const bool wide = adr == 27 || adr == 29 || adr == 31 || adr == 33 || adr == 42 || adr == 55;
    text += std::to_string(adr) + "\t" + (adr == 9 ? "2" : adr == 27 ? "1234" : "0") + "\r\n";
    adr += wide ? 2 : 1;
  }
  return text;
}

std::vector<TypedRow> Make() {
  const auto head = Record(256, {{0, "41 0D 0A 42 43"}});
  const auto foot = Record(256, {}, {{0, "Thanks"}});
  const auto labads = Concat({Record(64, {}, {{0, "Fresh"}}), Record(64, {}, {{0, "Sale"}})});
  const auto sale = Record(1024, {{1, "00 00 12"}, {4, "02"}, {5, "00 04"}, {7, "41 0D 0A 42"}});
  const auto ingredients = Record(1024, {{1, "00 00 04"}, {4, "01"}, {5, "00 05"}}, {{7, "Sugar"}});
  const auto nutrition = Record(64, {{40, "00 03 0D 40"}, {50, "01"}}, {{0, "Energy"}, {44, "kcal"}});
  const auto system = Record(256, {{9, "03"}, {27, "12 34"}});
  return {
      {5, "Fresh\r\nSale\r\n", labads, 0x603E},
      {6, "A\r\nBC\r\n", head, 0x603F},
      {7, "Thanks\r\n", foot, 0x6040},
      // Weights with the scale's 2 decimals.
      {12, "1\tBox\t3\t12.6\t1.5\r\n2\tTray\t1\t0\t0.25\r\n",
       Concat({Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 01 50"}}, {{0, "Box"}}),
               Record(32, {{20, "00 01"}, {23, "00 00 00 25"}}, {{0, "Tray"}})}),
       0x6010},
      {13, "12\t2\t4\tA,B\r\n", sale, 0x6029},
      {16, "4\t1\t5\tSugar\r\n", ingredients, 0x6021},
      {18, "0\t9\t2\t1\r\n0\t27\t1234\t2\r\n", system, 0x6028},
      {22, "7\tEnergy\t2000\tkcal\t1\t0\r\n", nutrition, 0x6032},
      {23, "1\tkg\r\n2\t\r\n3\tlb\r\n",
       Concat({Record(16, {{0, "AA 55 6B 67"}}), Record(16, {}), Record(16, {{0, "AA 55 6C 62"}})}), 0x6022},
      // 309 bytes: the third record straddles the two blocks.
      {24, "Fresh fish\r\nOpen daily\r\nClosed on Sunday\r\n",
       Concat({Record(103, {{0, "AA 55"}}, {{2, "Fresh fish"}}), Record(103, {{0, "AA 55"}}, {{2, "Open daily"}}),
               Record(103, {{0, "AA 55"}}, {{2, "Closed on Sunday"}})}),
       0},
      {26, SystemExport(), system, 0x6028},
      {28, "000004\t1\t5\tSugar\r\n", ingredients, 0x6021},
      {31, "000012\t2\t4\tA,B\r\n", sale, 0x6029},
      // Read with the default 3 weight decimals.
      {32, "Box\t3\t13\t1.5\r\n", Record(32, {{20, "00 03"}, {22, "0D"}, {23, "00 00 15 00"}}, {{0, "Box"}}), 0x6010},
      {43, "1\tEnergy\t2000\tkcal\t1\t0\r\n", nutrition, 0x6032},
      {46, "Fresh\r\nSale\r\n", labads, 0x603E},
      {47, "A\r\nBC\r\n", head, 0x603F},
      {48, "Thanks\r\n", foot, 0x6040},
  };
}

const AddTypedRows add(Make);

}  // namespace
}  // namespace tovem::testing
