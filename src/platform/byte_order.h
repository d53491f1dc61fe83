#pragma once
// Multi-byte numbers at a place in a byte buffer. The VIRI frames and the
// scale records are big-endian; the P-Bus parameter, its serial sum, the
// firmware block numbers and sums, the zip archive and the spreadsheet file
// are little-endian.
#include <cstdint>
#include <vector>

namespace tovem::platform {

inline void StoreBe16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

inline void StoreLe16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreLe32(uint8_t* at, uint32_t v) {
  StoreLe16(at, v & 0xFFFF);
  StoreLe16(at + 2, v >> 16);
}

inline uint16_t LoadBe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

inline uint16_t LoadLe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint32_t LoadBe32(const uint8_t* at) {
  return static_cast<uint32_t>(LoadBe16(at)) << 16 | LoadBe16(at + 2);
}

inline void AppendLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  AppendLe16(out, v & 0xFFFF);
  AppendLe16(out, v >> 16);
}

}  // namespace tovem::platform
