/*
 * Saves byte streams to files in the debug folder when the ini switch is on; the switch is read
 * once, when the object is constructed.
 */
#include "host_api/debug_dumps.h"

#include "platform/file_io.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace tovem {
namespace {

std::atomic<TDebug*> g_debug{nullptr};

}  // namespace

TDebug* GlobalDebug() { return g_debug.load(); }
void SetGlobalDebug(TDebug* debug) { g_debug.store(debug); }

TDebug::TDebug() {
  platform::IniFile ini(platform::JoinPath(platform::HostExeDir(), "system.ini"));
  // Only the value 1 turns the dumps on; 0, 2 or -1 leave them off.
  FEnabled.store(ini.ReadInteger("debug", "open", 0) == 1);
}

bool TDebug::Dump(const uint8_t* data, size_t size, const std::string& name) noexcept {
  if (!FEnabled.load()) return false;
  try {
    std::string dir = platform::DebugDir();
    if (!platform::EnsureDir(dir)) return false;
    return platform::WriteFileExclusive(platform::JoinPath(dir, name), data, size);
  } catch (...) {
    return false;
  }
}

}  // namespace tovem
