#pragma once
// The cloud bridge's one setting: the TCP port of a cloud-served scale's
// HTTP service, read once at load from "VIDazIduzured.ini" beside the host
// executable (section "HTTPServer", key "ListenPort", 5003 by default).
// Every task of the cloud-served scales' dispatcher stores 5003 back, so the
// configured port reaches only the label-file tasks that run before the
// first such task.
#include <atomic>
#include <cstdint>
#include <string>

namespace tovem::cloud {

constexpr int32_t kDefaultListenPort = 5003;

struct TSysInfo {
  // The host executable's folder with its trailing separator.
  std::string AppPath;
  // Read and written by any task thread; every write stores 5003.
  std::atomic<int32_t> ListenPort{kDefaultListenPort};
};

extern TSysInfo& SysInfo;

// Start-up: reads the settings file (first among the library's modules).
void LoadCloudSettings();
// Unload: releases the texts.
void FreeCloudSettings();

// The scale's address as the cloud libraries take it: "http://host:port".
std::string CloudUrl(const std::string& host, int32_t port);

}  // namespace tovem::cloud
