/*
 * Covers the two ends of replacing a file: a caller takes a temporary name, fills that file
 * itself, then commits it by a rename over the target. The temporary name only adds a suffix to
 * the target, so both lie in one folder. SameFile stands apart and compares file identity, not
 * spelling.
 */
#include "platform/file_commit.h"

#include <atomic>
#include <cstdio>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovem::platform {

std::string TempPathFor(const std::string& target) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  unsigned long pid = GetCurrentProcessId();
#else
  unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  char suffix[48];
  // The process id keeps processes apart and the counter keeps calls apart: with id 0x1234, the
  // first call for "a.dat" gives "a.dat.~1234.1.tmp".
  std::snprintf(suffix, sizeof suffix, ".~%lx.%u.tmp", pid, counter.fetch_add(1) + 1);
  return target + suffix;
}

bool CommitTempFile(const std::string& temp, const std::string& target) {
#ifdef _WIN32
  bool moved = MoveFileExA(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  bool moved = std::rename(temp.c_str(), target.c_str()) == 0;
#endif
  if (!moved) RemoveFile(temp);
  return moved;
}

bool SameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
  auto open = [](const std::string& path) {
    // Access 0 asks for attributes only; the backup flag lets a folder be opened too.
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  };
  HANDLE ha = open(a);
  if (ha == INVALID_HANDLE_VALUE) return false;
  HANDLE hb = open(b);
  if (hb == INVALID_HANDLE_VALUE) {
    CloseHandle(ha);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  bool same = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
              ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
              ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  CloseHandle(ha);
  CloseHandle(hb);
  return same;
#else
  struct stat sa, sb;
  // An inode number is unique only within its device, so both must match.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
#endif
}

}  // namespace tovem::platform
