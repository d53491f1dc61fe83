#include "platform/tuning.h"
#include "platform/immortal.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovem::platform {

namespace {

std::string Environment(const char* name) {
#ifdef _WIN32
  // The process environment itself, not a C runtime's copy of it: the host
  // and the library may use different runtimes.
  char value[256];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
#else
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
#endif
}

void ApplyEnvironment(Tuning& t) {
  std::string percent = Environment("TOVEM_TEST_WAIT_PERCENT");
  if (!percent.empty()) {
    char* end = nullptr;
    long value = std::strtol(percent.c_str(), &end, 10);
    if (end && *end == '\0' && value > 0 && value <= 100000) t.set_wait_percent(static_cast<int>(value));
  }
  std::string local = Environment("TOVEM_TEST_LOCAL_ADDRESS");
  if (!local.empty()) t.set_local_address(local);
}

}  // namespace

Tuning& tuning() {
  // Function-local so that no global with a constructor runs at load time.
  static Immortal<Tuning> instance;
  [[maybe_unused]] static const bool from_environment = (ApplyEnvironment(*instance), true);
  return *instance;
}

}  // namespace tovem::platform
