#pragma once
// The most memory the calling process has held in RAM so far, for the
// benchmarks' per-phase figures.
#include <cstddef>

namespace tovem::platform {

// Peak resident set (working set on Windows) in bytes; 0 when it cannot be
// told.
size_t PeakResidentBytes();

}  // namespace tovem::platform
