#pragma once
// Runs an independent reader (Python, unzip) over a file a test wrote. Only
// the native builds have them; under wine the tests skip these checks.
#ifndef _WIN32
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace tovem::testing {

struct CommandResult {
  int status = -1;  // the command's exit code, -1 when it did not run
  std::string output;  // its standard output and error
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  std::FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int raw = pclose(p);
  r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  return r;
}

// A Python 3 that can import the module: the system's own first (where the
// distribution's packages are), then whatever python3 the PATH offers.
// Empty when there is none.
inline std::string PythonWith(const std::string& module) {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(candidate) + " -c 'import " + module + "'";
    if (RunCommand(probe).status == 0) return candidate;
  }
  return {};
}

// Writes the script to path and runs it with the arguments.
inline CommandResult RunPython(const std::string& python, const std::string& path,
                               const std::string& script, const std::string& args) {
  {
    std::ofstream out(path, std::ios::binary);
    out << script;
  }
  return RunCommand(python + " '" + path + "' " + args);
}

}  // namespace tovem::testing
#endif
