#pragma once
// Starts the scale-sim program as a process of its own. Under wine this is
// how a Windows test reaches a simulated scale: wine starts the native
// program, whose sockets bind the addresses asked for (wine itself binds
// every UDP address but 127.0.0.1 as all addresses).
#include <chrono>
#include <string>
#include <vector>

namespace scalesim {

class SimProcess {
 public:
  // `program` is a native path; `args` are passed as they are. Waits up to
  // `timeout` for the program to report its ports bound.
  SimProcess(const std::string& program, std::vector<std::string> args,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~SimProcess();
  bool ready() const { return ready_; }

 private:
  std::string ready_file_;
  bool ready_ = false;
  void* handle_ = nullptr;
  int pid_ = -1;
};

}  // namespace scalesim
