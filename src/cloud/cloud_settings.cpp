#include "cloud/cloud_settings.h"


#include "platform/ini_file.h"
#include "platform/paths.h"

namespace tovem::cloud {

// Trivially destructible but for AppPath, which nothing reads after unload.
TSysInfo SysInfo;

void LoadCloudSettings() {
  SysInfo.AppPath = platform::JoinPath(platform::HostExeDir(), "");
  const platform::IniFile ini(platform::JoinPath(platform::HostExeDir(), "VIDazIduzured.ini"));
  SysInfo.ListenPort.store(ini.ReadInteger("HTTPServer", "ListenPort", kDefaultListenPort));
}

void FreeCloudSettings() { SysInfo.AppPath.clear(); }

std::string CloudUrl(const std::string& host, int32_t port) {
  return "http://" + host + ":" + std::to_string(port);
}

}  // namespace tovem::cloud
