#include "platform/debug_log.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tovem::platform {

namespace {

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

#ifdef _WIN32
bool WriteOnce(const std::string& path, const std::string& line) {
  // Another process holding the file gets a few short tries.
  for (int attempt = 0; attempt < 20; ++attempt) {
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      BOOL ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      CloseHandle(h);
      return ok && written == line.size();
    }
    DWORD err = GetLastError();
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
#else
bool WriteOnce(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Other processes appending to the same file wait for us.
  ::flock(fd, LOCK_EX);
  size_t done = 0;
  bool ok = true;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}
#endif

}  // namespace

std::string DebugLogPath() { return JoinPath(DebugDir(), "Debug.log"); }

bool AppendDebugLog(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  std::lock_guard<std::mutex> lock(LogMutex());
  std::string path = DebugLogPath();
  if (WriteOnce(path, line)) return true;
  if (!EnsureDir(DebugDir())) return false;
  return WriteOnce(path, line);
}

}  // namespace tovem::platform
