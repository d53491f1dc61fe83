#pragma once
// Firmware files built by the tests, and a recorder of status records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "scale_comm/firmware_download.h"
#include "scale_comm/firmware_status.h"
#include "scratch_dir.h"
#include "skips.h"

namespace tovem::fwtest {

using Bytes = std::vector<uint8_t>;

// A plain image of `pages` 256-byte pages whose page count (at 8192) and
// image sum (its last two bytes) check out.
inline Bytes Image(int pages, uint8_t seed = 1) {
  Bytes b(static_cast<size_t>(pages) * 256);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  if (b.size() >= 8194) {
    b[8192] = static_cast<uint8_t>(pages >> 8);
    b[8193] = static_cast<uint8_t>(pages);
    uint32_t sum = 0;
    for (size_t i = 8192; i < b.size() - 2; ++i) sum += b[i];
    b[b.size() - 2] = static_cast<uint8_t>(sum);
    b[b.size() - 1] = static_cast<uint8_t>(sum >> 8);
  }
  return b;
}

// Plain bytes, no image structure.
inline Bytes Pattern(size_t size, uint8_t seed = 3) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
  return b;
}

// The 256-byte "UPDATE8K" header in front of part 1 and part 2.
inline Bytes UpdateFile(const Bytes& part1, const Bytes& part2, const std::string& name = "UPDATE8K") {
  Bytes f(256 + part1.size() + part2.size(), 0);
  std::copy(name.begin(), name.end(), f.begin());
  const auto l = static_cast<uint32_t>(part1.size());
  f[18] = static_cast<uint8_t>(l >> 24);
  f[19] = static_cast<uint8_t>(l >> 16);
  f[20] = static_cast<uint8_t>(l >> 8);
  f[21] = static_cast<uint8_t>(l);
  std::copy(part1.begin(), part1.end(), f.begin() + 256);
  std::copy(part2.begin(), part2.end(), f.begin() + 256 + static_cast<long>(part1.size()));
  return f;
}

inline uint32_t Sum(const Bytes& b, size_t from = 0) {
  uint32_t s = 0;
  for (size_t i = from; i < b.size(); ++i) s += b[i];
  return s;
}

inline std::string Write(const tovem::testing::ScratchDir& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir / name;
  tovem::testing::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

struct Rec {
  std::string msg;
  int32_t status = 0;
  int32_t total = 0;
  int32_t position = 0;
  bool operator==(const Rec& o) const {
    return msg == o.msg && status == o.status && total == o.total && position == o.position;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << "{\"" << r.msg << "\", " << r.status << ", " << r.total << ", " << r.position << "}";
}

inline Rec Progress(int32_t total, int32_t position) { return {uprogramme_text::kProgress, 2, total, position}; }

// Every status record of one download, in order. `on_record` runs in the
// downloading thread after the record is kept.
class Recorder {
 public:
  TUProgramme::StatusHandler Handler() {
    return [this](const TUProgrammeEventAge& e) {
      const Rec r{e.Msg, e.Status, e.Total, e.Position};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(r);
      }
      if (on_record) on_record(r);
    };
  }
  std::vector<Rec> records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  size_t Count(int32_t status) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Rec& r : records_)
      if (r.status == status) ++n;
    return n;
  }
  std::function<void(const Rec&)> on_record;

 private:
  mutable std::mutex mutex_;
  std::vector<Rec> records_;
};

// What a UDP download of a good plain image of `pages` pages reports when
// nothing goes wrong, but for `starts` start frames.
inline std::vector<Rec> UdpRecords(int32_t pages, int starts = 1) {
  std::vector<Rec> r;
  for (int i = 0; i < starts; ++i) r.push_back(Progress(pages, 0));
  for (int32_t b = 32; b < pages; ++b) r.push_back(Progress(pages, b + 1));
  r.push_back(Rec{uprogramme_text::kComplete, 1, pages, pages});
  return r;
}

}  // namespace tovem::fwtest
