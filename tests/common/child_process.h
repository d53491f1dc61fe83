#pragma once
// Process helpers for the test suites: start a program and wait for it with
// a bound, and count the calling process's threads.
#include <chrono>
#include <string>
#include <vector>

namespace tovem::platform {

struct ProcessResult {
  bool started = false;
  bool timed_out = false;  // it was killed at the bound
  int exit_code = -1;
};

// Runs the program with the arguments from its own folder and waits for it
// at most the given time; a program still running then is killed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds bound);

// Number of threads of this process now (-1 when it cannot be told).
int ThreadCount();

// What this process holds open now: sockets, and every other descriptor
// (files, pipes, devices). -1 each where it cannot be told (Windows).
struct OpenHandles {
  int sockets = -1;
  int others = -1;
};
OpenHandles CountOpenHandles();

}  // namespace tovem::platform
