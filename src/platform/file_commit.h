#pragma once
// Writing a file so that a failure never spoils the one already there: the
// content goes to a private temporary name beside the target, which replaces
// the target only once it is complete.
#include <string>

namespace tovem::platform {

// A name beside target that no other writer in this process picks.
std::string TempPathFor(const std::string& target);

// Moves temp over target (replacing it). On failure temp is removed and the
// target is left as it was.
bool CommitTempFile(const std::string& temp, const std::string& target);

// True when both names reach one existing file (same folder entry, a
// different spelling of it, or a link).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tovem::platform
