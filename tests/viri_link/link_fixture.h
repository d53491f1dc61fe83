#pragma once
// What the link tests share: a link whose error events are recorded with
// the thread that raised them, the lines "Debug.log" gained during a test,
// and fault rules of the simulated scale's VIRI side.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "scale_comm/viri_link.h"
#include "in_process_scales.h"
#include "sim_viri.h"

namespace tovem::testing {

// The commands the link tests exchange, each of another kind.
constexpr uint16_t kPluDown = 0x982E;   // ifDownload, blocks of 512
constexpr uint16_t kPluUp = 0x602E;     // ifUpload, replies of 10 bytes or more kept
constexpr uint16_t kClearPlu = 0x9830;  // ifConnection

// A "Debug.log" line of frame bytes: the prefix, then each byte and a blank.
inline std::string Hex(const std::string& prefix, const std::vector<uint8_t>& bytes) {
  std::string s = prefix;
  for (uint8_t b : bytes) {
    platform::AppendHex(s, b);
    s += ' ';
  }
  return s;
}

// The lines appended to "Debug.log" since construction.
class LogWatch {
 public:
  LogWatch() : start_(Size()) {}
  std::vector<std::string> Lines() const {
    platform::FlushDebugLog();
    std::ifstream in(platform::DebugLogPath(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    if (all.size() <= start_) return out;
    std::string text = all.substr(start_);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return out;
  }
  std::vector<std::string> StartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

 private:
  static size_t Size() {
    platform::FlushDebugLog();
    std::ifstream in(platform::DebugLogPath(), std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
  }
  size_t start_;
};

struct RecordedError {
  int32_t code;
  std::thread::id thread;
};

// A link whose error events are kept.
class RecordingLink {
 public:
  RecordingLink() {
    link.OnError.Set([this](TViriLink&, int32_t code) {
      std::lock_guard<std::mutex> lock(mutex_);
      errors_.push_back({code, std::this_thread::get_id()});
    });
  }
  std::vector<int32_t> Codes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int32_t> out;
    for (auto& e : errors_) out.push_back(e.code);
    return out;
  }
  std::vector<RecordedError> Errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  void ClearCodes() {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.clear();
  }

  // One exchange of the catalogue row with this ID.
  bool Exchange(int32_t id, std::vector<uint8_t>& data, uint16_t address = 0, uint8_t para = 0) {
    const TccViriCommand* row = link.FindCommand(id);
    EXPECT_NE(row, nullptr) << id;
    if (!row) return false;
    const uint8_t params[6] = {para, 0, 0, 0, 0, 0};
    return link.ExecuteCommand(*row, data, params, address, static_cast<int32_t>(data.size()));
  }
  bool Exchange(int32_t id) {
    std::vector<uint8_t> none;
    return Exchange(id, none);
  }

  TViriLink link;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedError> errors_;
};

inline std::vector<int32_t> Repeat(int32_t code, int n) { return std::vector<int32_t>(static_cast<size_t>(n), code); }

inline std::vector<int32_t> Concat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tovem::testing
