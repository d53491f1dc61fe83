#pragma once
// Bytes written the way layouts are read: hexadecimal pairs ("04 D2"), with
// anything that is not a hexadecimal digit taken as a separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace tovem::testing {

// Pairs hexadecimal digits into bytes, one character at a time, so callers
// can mix in their own notations (quoted text) between the digits.
class HexDigits {
 public:
  explicit HexDigits(std::vector<uint8_t>& out) : out_(out) {}

  void Take(char c) {
    const int v = platform::HexDigitValue(c);
    if (v < 0) return;
    if (nibble_ < 0) {
      nibble_ = v;
    } else {
      out_.push_back(static_cast<uint8_t>(nibble_ << 4 | v));
      nibble_ = -1;
    }
  }

  // A digit still waiting for its partner: the text had an odd count.
  bool Pending() const { return nibble_ >= 0; }

 private:
  std::vector<uint8_t>& out_;
  int nibble_ = -1;
};

inline std::vector<uint8_t> HexBytes(std::string_view hex) {
  std::vector<uint8_t> out;
  HexDigits digits(out);
  for (char c : hex) digits.Take(c);
  return out;
}

// Up to n bytes from offset from, as "04 D2".
inline std::string HexText(const std::vector<uint8_t>& bytes, size_t from = 0, size_t n = SIZE_MAX) {
  std::string s;
  for (size_t i = from; i < bytes.size() && i - from < n; ++i) {
    if (i != from) s += ' ';
    platform::AppendHex(s, bytes[i]);
  }
  return s;
}

// The bytes as unbroken upper-case pairs, "04D2", as the simulated scales
// log them.
inline std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes) platform::AppendHex(s, b);
  return s;
}

inline std::string HexOf(std::string_view text) { return HexOf(std::vector<uint8_t>(text.begin(), text.end())); }

}  // namespace tovem::testing
