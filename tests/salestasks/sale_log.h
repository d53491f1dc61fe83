#pragma once
// A sales log composed record by record from the layouts, as a scale serves
// it, and the three host files it makes with a point and ISO dates.
#include <cstdint>
#include <string>
#include <vector>

#include "sale_records.h"

namespace salestasks {

// Record numbers in the comments. Six slots, 768 bytes.
inline std::vector<uint8_t> ComposedLog() {
  using namespace saleslots;
  return Concat({
      AnnaTotal(),     // 1
      ApplesBarcode(),
      BeatriceLine(),  // 2
      PearsBarcode(),
      ClerkTabLine(),  // 3
      CashPayment(),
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
