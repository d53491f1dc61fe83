#pragma once
// The process-wide writer of "Debug.log" in the "Debug" folder beside the
// host's main executable. All devices append to the one file; appends are
// serialised so that lines never interleave, and a failed append never fails
// the operation that was logging.
#include <string>
#include <string_view>

namespace tovem::platform {

// Full path of the log file.
std::string DebugLogPath();

// Appends `text` and CR LF at the end of the file, creating the file and,
// one level, its folder when missing. While another thread writes, the line
// is left to that thread, which writes it next, and the call returns true
// at once. Never throws; false when nothing could be written.
bool AppendDebugLog(std::string_view text);

}  // namespace tovem::platform
