#include "platform/debug_log.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/paths.h"
#include "platform/immortal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// One append handle for the whole process: opening and closing per line made
// the workers of a fleet queue on path look-ups. The handle is checked
// against the path before each line, so a log moved or deleted by the user
// is started afresh where the host expects it.
struct Handle {
  int fd = -1;
  std::string path;
  ~Handle() { Reset(); }
  void Reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

Handle& TheHandle() {
  // A worker may still log while the process exits.
  static Immortal<Handle> h;
  return *h;
}

bool StillThePath(const Handle& h, const std::string& path) {
  struct stat at_path, held;
  if (::stat(path.c_str(), &at_path) != 0 || ::fstat(h.fd, &held) != 0) return false;
  return at_path.st_dev == held.st_dev && at_path.st_ino == held.st_ino;
}

bool WriteOnce(const std::string& path, const std::string& line) {
  Handle& h = TheHandle();
  if (h.fd >= 0 && (h.path != path || !StillThePath(h, path))) h.Reset();
  if (h.fd < 0) {
    h.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (h.fd < 0) return false;
    h.path = path;
  }
  // Other processes appending to the same file wait for us; the line goes
  // out in one write so that even a writer without the lock cannot split it.
  ::flock(h.fd, LOCK_EX);
  size_t done = 0;
  bool ok = true;
  while (done < line.size()) {
    ssize_t n = ::write(h.fd, line.data() + done, line.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::flock(h.fd, LOCK_UN);
  if (!ok) h.Reset();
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
