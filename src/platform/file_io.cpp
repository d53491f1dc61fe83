/*
 * Writes a whole buffer under an exclusive hold: share mode 0 on Windows, a non-blocking advisory
 * flock elsewhere, so a second caller fails at once instead of waiting. A write that fails midway
 * leaves a partial file.
 */
#include "platform/file_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tovem::platform {

#ifdef _WIN32

bool WriteFileExclusive(const std::string& path, const uint8_t* data, size_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && size > 0) {
    // WriteFile takes a 32-bit length, so data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // three writes.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    ok = WriteFile(file, data, chunk, &written, nullptr) && written == chunk;
    data += chunk;
    size -= chunk;
  }
  return CloseHandle(file) && ok;
}

#else

bool WriteFileExclusive(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Truncate only once the lock is ours, so a writer that loses the race
  // leaves the other's file alone.
  bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0;
  while (ok && size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) {
      ok = false;
      break;
    }
    // write may accept fewer bytes than asked; the loop goes on from where it stopped.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return close(fd) == 0 && ok;
}

#endif

}  // namespace tovem::platform
