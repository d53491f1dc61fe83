#pragma once
// A sales log composed record by record from the layouts, as a scale serves
// it, and the three host files it makes with a point and ISO dates.
#include <cstdint>
#include <string>
#include <vector>

#include "sale_slots.h"

namespace salestasks {

// Record numbers in the comments. Six slots, 768 bytes.
inline std::vector<uint8_t> ComposedLog() {
  using saleslots::Slot;
  return saleslots::Concat({
      // 1: receipt total, two decimals, and its barcode.
      Slot({{0, "'E'"},
            {1, "00 00 12 34"},
            {5, "00 00 00 2A"},
            {9, "00 00 01 23 45"},
            {14, "03"},
            {15, "12 25 14 30 23"},
            {20, "12 26 00 00 23"},
            {25, "01"},
            {26, "'ANNA' 00 00 00 00"},
            {34, "02"}}),
      Slot({{0, "'B'"}, {1, "00 00 12 34"}, {5, "00 00 00 2A"}, {9, "'2100012001234'"},
            {35, "12 25 14 30 23"}, {40, "'Apples'"}}),
      // 2: sale line, unit 6, and its barcode.
      Slot({{0, "'C'"},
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
            {48, "02"}}),
      Slot({{0, "'Y'"}, {1, "00 00 12 34"}, {5, "00 00 00 2A"}, {9, "'2200123001851'"},
            {35, "12 25 14 30 23"}, {40, "'Pears' 01 '1kg'"}}),
      // 3: sale line, three decimals, unit 4 folded, a TAB in the clerk.
      Slot({{0, "'R'"},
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
            {48, "03"}}),
      // 3: its payment, CR LF in the name.
      Slot({{0, "'P'"},
            {1, "00 00 00 07"},
            {5, "FF FF FF FE"},
            {9, "'CASH' 0D 0A 'EUR'"},
            {25, "01"},
            {26, "02"},
            {27, "00 00 00 92 59"},
            {32, "01 02 08 01 24"},
            {37, "03"}}),
  });
}

inline const char* const kIsoTotals =
    "1\t00001234\t42\t123.45\t3\t2023-12-25 14:30:00\t2023-12-26\t1\tANNA\t2100012001234\tApples\r\n";
inline const char* const kIsoLines =
    "2\t00001234\t42\t123\t12.34\t18.51\t0\t6\t1.5\t2023-12-25 14:30:00\t2023-12-26 09:05:00\t"
    "BEATRICE\t2200123001851\tPears 1kg\r\n"
    "3\t00000007\t4294967294\t7\t12.345\t9.259\t0.001\t1\t750\t2024-01-02 08:00:00\t"
    "2024-01-02 08:01:00\tCL RK\t\t\r\n";
inline const char* const kIsoPayments = "3\t00000007\t4294967294\tCASH  EUR\t1\t2\t9.259\t2024-01-02 08:01:00\r\n";

// The upload blocks the scales serve: not a whole number of slots, so
// records cross block borders.
inline constexpr size_t kLogBlock = 200;

}  // namespace salestasks
