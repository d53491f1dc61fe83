#include "memory_usage.h"

#ifdef _WIN32
#include <windows.h>
// The counters are read through kernel32 (K32GetProcessMemoryInfo).
#define PSAPI_VERSION 2
#include <psapi.h>
#else
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#endif

namespace tovem::platform {

size_t PeakResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
#else
  // The high-water mark of this program image: the resource usage's peak
  // is carried over from the program that ran before exec in this process.
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    size_t kb = 0;
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) {
        kb = static_cast<size_t>(std::strtoull(line + 6, nullptr, 10));
        break;
      }
    }
    std::fclose(f);
    if (kb > 0) return kb * 1024;
  }
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<size_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
#endif
}

}  // namespace tovem::platform
