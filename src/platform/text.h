#pragma once
// The text helpers every layer shares: trimming as the host's run-time
// trims, and bytes written as hexadecimal digits.
#include <cstdint>
#include <string>
#include <string_view>

namespace tovem::platform {

// Without the leading and trailing blanks and control characters.
inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Upper-case hexadecimal digits by value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// One byte as two upper-case hexadecimal digits.
inline void AppendHex(std::string& out, uint8_t b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0x0F];
}

// The value of a hexadecimal digit of either case; -1 for any other
// character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace tovem::platform
