#include "cloud/cloud_settings.h"


#include "platform/immortal.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace tovem::cloud {

namespace {
// Never destroyed: at process exit the runtime's static destructors run
// before our unload, which still frees AppPath.
platform::NeverDestroyed<TSysInfo> g_sysinfo;
}  // namespace

TSysInfo& SysInfo = g_sysinfo.value;

void LoadCloudSettings() {
  SysInfo.AppPath = platform::JoinPath(platform::HostExeDir(), "");
  const platform::IniFile ini(platform::JoinPath(platform::HostExeDir(), "VIDazIduzured.ini"));
  SysInfo.ListenPort.store(ini.ReadInteger("HTTPServer", "ListenPort", kDefaultListenPort));
}

void FreeCloudSettings() {
  std::string().swap(SysInfo.AppPath);
}

std::string CloudUrl(const std::string& host, int32_t port) {
  return "http://" + host + ":" + std::to_string(port);
}

}  // namespace tovem::cloud
