/*
 * Runs a child program under a time limit and counts the threads and descriptors of the calling
 * process, once with the Windows API and once with POSIX calls and /proc. RunProcess fills its
 * result step by step, so an early return leaves the defaults: not started, exit code -1. The
 * functions share no state.
 */
#include "child_process.h"

#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace tovem::platform {

#ifdef _WIN32

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound) {
  ProcessResult result;
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  std::string dir = program;
  // "C:\t\a.exe" gives the folder "C:\t"; a bare "a.exe" has no separator and gives ".".
  auto cut = dir.find_last_of("\\/");
  dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
    return result;
  result.started = true;
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(pi.hProcess, 99);
    // TerminateProcess only starts the ending. Without this wait the exit code could be read while
    // the process still counts as running; a killed program normally reports 99.
    WaitForSingleObject(pi.hProcess, 5000);
  }
  DWORD code = 0;
  if (GetExitCodeProcess(pi.hProcess, &code)) result.exit_code = static_cast<int>(code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

int ThreadCount() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  // Thread32First fails unless dwSize is set beforehand.
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  int count = 0;
  DWORD self = GetCurrentProcessId();
  // The snapshot holds the threads of the whole system, hence the comparison with the own process
  // id.
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
    if (te.th32OwnerProcessID == self) ++count;
  }
  CloseHandle(snap);
  return count;
}

OpenHandles CountOpenHandles() { return {}; }

#else

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound) {
  ProcessResult result;
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so `all` must be complete before this loop and stay
  // unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return result;
  result.started = true;
  auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  // waitpid has no timeout, so the child is polled every 10 ms. Its state is checked before the
  // deadline, so a child that has already ended is not reported as timed out, even with a bound of
  // 0.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal, the SIGKILL above included, has no exit status and keeps -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

int ThreadCount() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  int count = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

OpenHandles CountOpenHandles() {
  OpenHandles out;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return out;
  // Listing the folder opens a descriptor of its own, which must not be counted.
  const int own = dirfd(dir);
  out.sockets = 0;
  out.others = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd == own) continue;
    const std::string path = std::string("/proc/self/fd/") + e->d_name;
    char target[256];
    // readlink writes no terminator, so the text is built from n. A socket's link reads like
    // "socket:[12345]", and a cut at 255 bytes leaves that prefix intact.
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;  // closed since the listing
    if (std::string(target, static_cast<size_t>(n)).rfind("socket:", 0) == 0) ++out.sockets;
    else ++out.others;
  }
  closedir(dir);
  return out;
}

#endif

}  // namespace tovem::platform
