#include "cloud/cloud_settings.h"


#include "platform/ini_file.h"
#include "platform/paths.h"

namespace tovem::cloud {

// Trivially destructible but for AppPath, which nothing reads after unload.
TSysInfo SysInfo;

namespace {

// At process exit the module's finalisation runs after the static
// destructors, when AppPath is already gone; an unload runs it before them.
// Defined after SysInfo, so destroyed before it.
bool g_sysinfo_destroyed = false;
struct TSysInfoGuard {
  ~TSysInfoGuard() { g_sysinfo_destroyed = true; }
} g_sysinfo_guard;

}  // namespace

void LoadCloudSettings() {
  SysInfo.AppPath = platform::JoinPath(platform::HostExeDir(), "");
  const platform::IniFile ini(platform::JoinPath(platform::HostExeDir(), "VIDazIduzured.ini"));
  SysInfo.ListenPort.store(ini.ReadInteger("HTTPServer", "ListenPort", kDefaultListenPort));
}

void FreeCloudSettings() {
  if (!g_sysinfo_destroyed) std::string().swap(SysInfo.AppPath);
}

std::string CloudUrl(const std::string& host, int32_t port) {
  return "http://" + host + ":" + std::to_string(port);
}

}  // namespace tovem::cloud
