#pragma once
// Byte vectors written the way layouts are read: "04 D2".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testhex {

inline std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> out;
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<uint8_t>(nibble << 4 | v));
      nibble = -1;
    }
  }
  return out;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += k[bytes[i] >> 4];
    s += k[bytes[i] & 15];
  }
  return s;
}

}  // namespace testhex
