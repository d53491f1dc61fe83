/*
 * Maps two system calls with opposite success codes onto one bool that is true on success.
 */
#include "process_environment.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace tovem::platform {

bool SetProcessEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  return SetEnvironmentVariableA(name.c_str(), value.c_str()) != 0;
#else
  // The 1 replaces an existing value.
  return setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
}

}  // namespace tovem::platform
