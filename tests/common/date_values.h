#pragma once
// Date-time values from their calendar parts, for tests that compare the
// day numbers the library reads and writes.
#include <gtest/gtest.h>

#include "data/regional.h"

namespace tovem::testing {

// The day number of a date and time; a date that does not exist fails the
// test that asked for it.
inline double Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTimeParts p{y, mo, d, h, mi, s, ms};
  double v = 0;
  EXPECT_TRUE(EncodeDateTime(p, v)) << y << "-" << mo << "-" << d;
  return v;
}

}  // namespace tovem::testing
