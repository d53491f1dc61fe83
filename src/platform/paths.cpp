/*
 * Finds the host executable's folder and offers small path and file helpers around it. HostExeDir
 * prefers the test override, then a value read once and kept; DebugDir builds on that result at
 * each call. The override text is used only under its mutex, while the version counter is read
 * without it.
 */
#include "platform/paths.h"
#include "platform/immortal.h"

#include <atomic>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovem::platform {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}

// Callers hold OverrideMutex for as long as they use the reference.
std::string& OverrideDir() {
  static Immortal<std::string> dir;
  return *dir;
}

std::atomic<uint64_t> g_host_dir_version{0};

std::string ReadExeDir() {
#ifdef _WIN32
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  // A full buffer means the path was cut short; it is then taken as unknown and the result is ".".
  std::string path(buf, n < sizeof buf ? n : 0);
  auto cut = path.find_last_of("\\/");
#else
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminator, so its result sets the length; "/opt/app/host" ends as
  // "/opt/app".
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  auto cut = path.find_last_of('/');
#endif
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut);
}

}  // namespace

std::string HostExeDir() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (!OverrideDir().empty()) return OverrideDir();
  }
  static const Immortal<std::string> dir(ReadExeDir());
  return *dir;
}

void SetHostDirForTests(std::string dir) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  OverrideDir() = std::move(dir);
  // Raised after the new text is in place, so whoever sees the new number no longer gets the
  // folder it replaced.
  g_host_dir_version.fetch_add(1, std::memory_order_release);
}

uint64_t HostDirVersion() { return g_host_dir_version.load(std::memory_order_acquire); }

std::string DebugDir() { return JoinPath(HostExeDir(), "Debug"); }

std::string JoinPath(std::string_view dir, std::string_view name) {
#ifdef _WIN32
  constexpr char sep = '\\';
#else
  constexpr char sep = '/';
#endif
  std::string out(dir);
  // Either slash counts as a separator on both platforms, and an empty dir gives the bare name.
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out.push_back(sep);
  out.append(name);
  return out;
}

// Creating first and checking afterwards also succeeds when another process makes the folder at
// the same moment. A missing parent gives false.
bool EnsureDir(const std::string& dir) {
#ifdef _WIN32
  if (CreateDirectoryA(dir.c_str(), nullptr)) return true;
  DWORD attr = GetFileAttributesA(dir.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
#else
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

bool FileExists(const std::string& path) {
#ifdef _WIN32
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  return stat(path.c_str(), &st) == 0;
#endif
}

bool RemoveFile(const std::string& path) {
#ifdef _WIN32
  return DeleteFileA(path.c_str()) != 0;
#else
  return unlink(path.c_str()) == 0;
#endif
}

}  // namespace tovem::platform
