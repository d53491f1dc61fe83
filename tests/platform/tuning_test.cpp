/*
 * Checks that a wait shrinks to the set percentage, that 10% of 5 ms still gives 1, and that a
 * reset restores full waits.
 */
#include "platform/tuning.h"

#include <gtest/gtest.h>

using tovem::platform::scaled;
using tovem::platform::tuning;

TEST(Tuning, ScalesWaitsAndNeverReachesZero) {
  tuning().set_wait_percent(10);
  EXPECT_EQ(scaled(std::chrono::milliseconds(1000)).count(), 100);
  EXPECT_EQ(scaled(std::chrono::milliseconds(5)).count(), 1);
  tuning().reset();
  EXPECT_EQ(scaled(std::chrono::milliseconds(1000)).count(), 1000);
}
