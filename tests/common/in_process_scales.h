#pragma once
// For tests that run simulated scales inside the test process.
#include <gtest/gtest.h>

#include "sim_core.h"
#include "skips.h"

namespace tovem::testing {

// A fault on the P-Bus link; -1 stands for any command or parameter, and
// times = -1 for every answer.
inline scalesim::FaultRule PBusRule(scalesim::Fault f, int command = -1, int param = -1, int value = 0,
                                    int times = -1) {
  scalesim::FaultRule r;
  r.fault = f;
  r.command = command;
  r.param = param;
  r.value = value;
  r.times = times;
  return r;
}

// The same on the VIRI link, where the parameter is the block.
inline scalesim::FaultRule ViriRule(scalesim::Fault f, int command = -1, int block = -1, int value = 0,
                                    int times = -1) {
  scalesim::FaultRule r = PBusRule(f, command, block, value, times);
  r.link = "viri";
  return r;
}

}  // namespace tovem::testing
