#pragma once
// What a simulated scale in a process of its own shares with the test that
// started it: a folder both reach, and the scale's log of VIRI requests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hex_bytes.h"

namespace tovem::testing {

// A folder that the native scale process and this program both reach: in
// the native /tmp, which is Z:\tmp under wine.
class SharedDir {
 public:
  explicit SharedDir(const std::string& tag) {
    std::random_device rd;
    native_ = "/tmp/tovem-" + tag + "-" + std::to_string(rd()) + "-" + std::to_string(rd());
#ifdef _WIN32
    local_ = "Z:" + native_;
#else
    local_ = native_;
#endif
    std::filesystem::create_directories(local_);
  }
  ~SharedDir() {
    std::error_code ec;
    std::filesystem::remove_all(local_, ec);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;

  // A name inside the folder as the scale process sees it, and as this
  // program does.
  std::string Native(const std::string& name) const { return native_ + "/" + name; }
  std::string Local(const std::string& name) const { return (std::filesystem::path(local_) / name).string(); }
  const std::string& local() const { return local_; }

 private:
  std::string native_, local_;
};

// One line of a scale's request log: "CODE BLOCK PARAM DATA", the code and
// the data in hexadecimal, "-" for no data.
struct LoggedRequest {
  uint16_t command = 0;
  uint16_t block = 0;
  std::vector<uint8_t> data;
};

// The requests of the log after its first `skip` lines: the scale keeps
// appending while the test reads, so the lines so far are skipped rather
// than cleared.
inline std::vector<LoggedRequest> ReadRequestLog(const std::string& path, size_t skip = 0) {
  std::vector<LoggedRequest> out;
  std::ifstream in(path);
  std::string line;
  for (size_t skipped = 0; skipped < skip && std::getline(in, line); ++skipped) {
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string code, data;
    unsigned block = 0, param = 0;
    fields >> code >> block >> param >> data;
    LoggedRequest r;
    r.command = static_cast<uint16_t>(std::strtoul(code.c_str(), nullptr, 16));
    r.block = static_cast<uint16_t>(block);
    if (data != "-") r.data = HexBytes(data);
    out.push_back(std::move(r));
  }
  return out;
}

inline size_t LineCount(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) ++n;
  return n;
}

}  // namespace tovem::testing
