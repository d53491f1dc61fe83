#pragma once
// Sets a variable of the process environment itself (not a C runtime's copy
// of it), for test programs that hand the library's test knobs to a copy of
// the library they load as a host program does (see tuning.h). Takes effect
// for a library loaded afterwards.
#include <string>

namespace tovem::platform {

bool SetProcessEnvironment(const std::string& name, const std::string& value);

}  // namespace tovem::platform
