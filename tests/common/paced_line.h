#pragma once
// While one lives, the serial ports that open clock their output out at
// their line rate, so that a pseudo terminal shows what a line shows: a
// write's drain takes the bytes' time, and a rate switched before the drain
// reaches the bytes still queued.
#include "platform/tuning.h"

namespace tovem::testing {

class PacedSerialLines {
 public:
  PacedSerialLines() { platform::tuning().set_serial_line_pacing(true); }
  ~PacedSerialLines() { platform::tuning().set_serial_line_pacing(false); }
  PacedSerialLines(const PacedSerialLines&) = delete;
  PacedSerialLines& operator=(const PacedSerialLines&) = delete;
};

}  // namespace tovem::testing
