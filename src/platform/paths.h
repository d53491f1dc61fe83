#pragma once
// Where the library finds its settings and writes its debug output: the
// folder of the host's main executable (not the library's own folder).
#include <cstdint>
#include <string>
#include <string_view>

namespace tovem::platform {

// Folder of the running main executable, without a trailing separator.
// Read once; a test override (below) takes precedence.
std::string HostExeDir();

// Tests point the host folder somewhere private so that parallel test
// programs never share "system.ini", "Debug" or "temp". Empty restores the
// real folder.
void SetHostDirForTests(std::string dir);
// Changes with every such override: a path built from the host folder can
// be kept while it stays the same.
uint64_t HostDirVersion();

// The "Debug" folder beside the host executable (not created here).
std::string DebugDir();

// Joins two path pieces with the platform's separator.
std::string JoinPath(std::string_view dir, std::string_view name);

// Creates one folder level if it is missing; true when it exists afterwards.
bool EnsureDir(const std::string& dir);

bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);

}  // namespace tovem::platform
