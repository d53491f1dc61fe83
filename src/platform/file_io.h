#pragma once
// Whole-file writes for the debug dumps.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovem::platform {

// Replaces the file with the bytes, holding it exclusively while it writes:
// a second writer of the same file at the same moment fails instead of
// mixing its bytes in. False when the file could not be opened, locked or
// fully written.
bool WriteFileExclusive(const std::string& path, const uint8_t* data, size_t size);

}  // namespace tovem::platform
