#pragma once
// Sales-log records typed from the layouts that more than one test program
// serves or decodes: one receipt (a total and a sale line, each with its
// barcode) and a second one whose sale line and payment carry the awkward
// bytes (three decimals, a folded unit, a receipt number above 2^31, a TAB
// and a CR LF in texts).
#include <cstdint>
#include <vector>

#include "sale_slots.h"

namespace saleslots {

// Receipt total, two decimals.
inline std::vector<uint8_t> AnnaTotal() {
  return Slot({{0, "'E'"},
               {1, "00 00 12 34"},
               {5, "00 00 00 2A"},
               {9, "00 00 01 23 45"},
               {14, "03"},
               {15, "12 25 14 30 23"},
               {20, "12 26 00 00 23"},
               {25, "01"},
               {26, "'ANNA' 00 00 00 00"},
               {34, "02"}});
}

// The total's barcode.
inline std::vector<uint8_t> ApplesBarcode() {
  return Slot({{0, "'B'"}, {1, "00 00 12 34"}, {5, "00 00 00 2A"}, {9, "'2100012001234'"},
               {35, "12 25 14 30 23"}, {40, "'Apples'"}});
}

// Sale line 'C', unit 6 (1500 as 1.5), an 8-character clerk.
inline std::vector<uint8_t> BeatriceLine() {
  return Slot({{0, "'C'"},
               {1, "00 00 12 34"},
               {5, "00 00 00 2A"},
               {9, "00 01 23"},
               {12, "00 00 12 34"},
               {16, "00 00 00 18 51"},
               {21, "00 00 00 00"},
               {25, "06"},
               {26, "00 00 15 00"},
               {30, "12 25 14 30 23"},
               {35, "12 26 09 05 23"},
               {40, "'BEATRICE'"},
               {48, "02"}});
}

// The sale line's barcode, 'Y'; a 01 in the name reads as a blank.
inline std::vector<uint8_t> PearsBarcode() {
  return Slot({{0, "'Y'"}, {1, "00 00 12 34"}, {5, "00 00 00 2A"}, {9, "'2200123001851'"},
               {35, "12 25 14 30 23"}, {40, "'Pears' 01 '1kg'"}});
}

// Sale line 'R', three decimals, unit 4 folded to unit 1, a receipt number
// above 2^31, a TAB in the clerk.
inline std::vector<uint8_t> ClerkTabLine() {
  return Slot({{0, "'R'"},
               {1, "00 00 00 07"},
               {5, "FF FF FF FE"},
               {9, "00 00 07"},
               {12, "00 01 23 45"},
               {16, "00 00 00 92 59"},
               {21, "00 00 00 01"},
               {25, "04"},
               {26, "00 00 07 50"},
               {30, "01 02 08 00 24"},
               {35, "01 02 08 01 24"},
               {40, "'CL' 09 'RK'"},
               {48, "03"}});
}

// Its payment, CR LF in the name.
inline std::vector<uint8_t> CashPayment() {
  return Slot({{0, "'P'"},
               {1, "00 00 00 07"},
               {5, "FF FF FF FE"},
               {9, "'CASH' 0D 0A 'EUR'"},
               {25, "01"},
               {26, "02"},
               {27, "00 00 00 92 59"},
               {32, "01 02 08 01 24"},
               {37, "03"}});
}

}  // namespace saleslots
