#pragma once
// What the PLU benchmarks send: a host file of PLUs with every column
// given, and the VIRI frames a bare client sends for its records.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scale_comm/viri_frame.h"

namespace tovem::bench {

inline constexpr uint16_t kPluDown = 0x982E;
inline constexpr size_t kPluRecord = 512;

inline std::string PluHostText(int plus) {
  std::string text;
  for (int i = 1; i <= plus; ++i) {
    const std::string n = std::to_string(i);
    const std::string cents = std::to_string(i % 100 + 100).substr(1);
    text += n + "\t" + std::to_string(i % 99) + "\t" + std::to_string(i % 50) + "\t0" + n + "\tProduct name " + n +
            "\tSecond line\tThird line " + n + "\t1\t2\t3\t" + std::to_string(i % 3) + "\t" +
            std::to_string(i % 1000) + "." + cents + "\t7\t1\t2\t0.25" +
            "\t1\t2\t3\t4\t5\t6\t7\t8\t9\t2024-05-17 13:45\t1\t2\t3\t1\t4\t5\t12.5\t0.01\t6\t10\t20\t0" +
            "\t11\t12\t13\t14\t30\t19.99\t000" + std::to_string(i % 1000) + "\t7\t" + std::to_string(i % 100) +
            ".5\r\n";
  }
  return text;
}

// The frames the library sends for the records, packed beforehand.
inline std::vector<std::vector<uint8_t>> PluFrames(const std::vector<uint8_t>& image, const std::string& machineid) {
  THecrprotocol packer;
  packer.machineid = machineid;
  packer.command = kPluDown;
  const uint8_t para[1] = {0};
  std::vector<std::vector<uint8_t>> frames(image.size() / kPluRecord);
  for (size_t k = 0; k < frames.size(); ++k) {
    packer.Address = static_cast<uint16_t>(k);
    packer.ALength = static_cast<int32_t>(kPluRecord);
    packer.Pack(std::span<const uint8_t>(image.data() + k * kPluRecord, kPluRecord), para, frames[k]);
  }
  return frames;
}

}  // namespace tovem::bench
