#include "sim_process.h"

#include <filesystem>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace scalesim {

namespace {

std::string UniqueName() {
  std::random_device rd;
  return "scale-sim-ready-" + std::to_string(rd()) + "-" + std::to_string(rd());
}

}  // namespace

SimProcess::SimProcess(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds timeout) {
  // The file lives in the native /tmp; under wine that is Z:\tmp.
  std::string native_ready = "/tmp/" + UniqueName();
  args.push_back("--ready-file");
  args.push_back(native_ready);
#ifdef _WIN32
  ready_file_ = "Z:" + native_ready;
  std::string cmd = "Z:" + program;
  for (char& c : cmd)
    if (c == '/') c = '\\';
  for (const auto& a : args) cmd += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
  CloseHandle(pi.hThread);
  handle_ = pi.hProcess;
#else
  ready_file_ = native_ready;
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  pid_ = pid;
#endif
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    if (std::filesystem::exists(ready_file_, ec)) {
      ready_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

SimProcess::~SimProcess() {
#ifdef _WIN32
  if (handle_) {
    // The program ends by itself after its lifetime. Wine may signal the
    // handle of a native process early, so tests give every such scale an
    // address of its own.
    WaitForSingleObject(static_cast<HANDLE>(handle_), 30000);
    CloseHandle(static_cast<HANDLE>(handle_));
  }
#else
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
#endif
  std::error_code ec;
  std::filesystem::remove(ready_file_, ec);
}

}  // namespace scalesim
