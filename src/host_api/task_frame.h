#pragma once
// What the task runner's source files share beside the runner itself: the
// debug dump of a stream and the host's regional format.
#include <cstdint>
#include <vector>

#include "data/regional.h"
#include "host_api/debug_dumps.h"

namespace tovem::task_frame {

// Written under the name when debug dumps are on; nothing for no name.
inline void Dump(const std::vector<uint8_t>& stream, const char* name) {
  if (!name) return;
  if (TDebug* debug = GlobalDebug()) debug->Dump(stream, name);
}

inline const TRegionalFormat& HostFormat() { return TRegionalFormat::SystemDefault(); }

}  // namespace tovem::task_frame
