#pragma once
// Sales-log slots typed field by field from the record layouts: each field
// is placed at its offset, the rest of the 128 bytes is zero.
//
// Field bytes are written as hexadecimal pairs ("00 00 12 34") and 'quoted'
// runs of ASCII characters ("'ANNA' 00"), so a text reads as it is stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hex_bytes.h"

namespace saleslots {

inline std::vector<uint8_t> FieldBytes(std::string_view spec) {
  std::vector<uint8_t> out;
  tovem::testing::HexDigits digits(out);
  bool quoted = false;
  for (char c : spec) {
    if (quoted) {
      if (c == '\'') quoted = false;
      else out.push_back(static_cast<uint8_t>(c));
      continue;
    }
    if (c == '\'') {
      quoted = true;
      continue;
    }
    digits.Take(c);
  }
  EXPECT_FALSE(digits.Pending()) << "odd number of hex digits in " << spec;
  EXPECT_FALSE(quoted) << "unterminated text in " << spec;
  return out;
}

using Field = std::pair<int, std::string_view>;

// One 128-byte slot; a field that overlaps another or the slot's end fails
// the test that typed it.
inline std::vector<uint8_t> Slot(std::initializer_list<Field> fields) {
  std::vector<uint8_t> slot(128, 0);
  std::vector<bool> used(128, false);
  for (const auto& [offset, spec] : fields) {
    const auto bytes = FieldBytes(spec);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const size_t at = static_cast<size_t>(offset) + i;
      if (at >= slot.size()) {
        ADD_FAILURE() << "field at " << offset << " runs past the slot";
        break;
      }
      EXPECT_FALSE(used[at]) << "fields overlap at byte " << at;
      used[at] = true;
      slot[at] = bytes[i];
    }
  }
  return slot;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace saleslots
