#pragma once
// CPU time that the calling thread has used so far (user and system), for
// the benchmarks' per-block figures.
#include <chrono>

namespace tovem::platform {

std::chrono::nanoseconds ThreadCpuTime();

// CPU time of the whole process so far, every thread's (user and system).
std::chrono::nanoseconds ProcessCpuTime();

}  // namespace tovem::platform
