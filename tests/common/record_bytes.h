#pragma once
// Records written the way layouts are read: a zero-filled record and the
// bytes of each field put at its offset ("00 12 34" at 0).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/datakind.h"
#include "hex_bytes.h"
#include "scratch_dir.h"

namespace testrec {

inline std::vector<uint8_t> Bytes(std::string_view hex) { return tovem::testing::HexBytes(hex); }

inline void Put(std::vector<uint8_t>& rec, size_t offset, std::string_view hex) {
  const std::vector<uint8_t> b = Bytes(hex);
  if (rec.size() < offset + b.size()) rec.resize(offset + b.size(), 0);
  for (size_t i = 0; i < b.size(); ++i) rec[offset + i] = b[i];
}

inline void PutText(std::vector<uint8_t>& rec, size_t offset, std::string_view text) {
  if (rec.size() < offset + text.size()) rec.resize(offset + text.size(), 0);
  for (size_t i = 0; i < text.size(); ++i) rec[offset + i] = static_cast<uint8_t>(text[i]);
}

inline std::string Hex(const std::vector<uint8_t>& bytes, size_t from = 0, size_t n = SIZE_MAX) {
  return tovem::testing::HexText(bytes, from, n);
}

// The first offset where two records differ, with both bytes, or "same".
inline std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) {
    return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
  }
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "offset " + std::to_string(i) + ": " + Hex(got, i, 1) + " instead of " + Hex(want, i, 1);
    }
  }
  return "same";
}

inline std::string Join(const std::vector<std::string>& columns, char sep = '\t') {
  std::string s;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) s += sep;
    s += columns[i];
  }
  return s;
}

// A file name in a folder of this test program's own run, removed with
// everything in it when the program ends.
inline std::string TempPath(const std::string& program, const std::string& name) {
  static const tovem::testing::ScratchDir dir(program + "-tests");
  return dir / name;
}

// The host file that `items` save at `path` in the format given, read
// back; a save that fails fails the test.
template <class Items>
std::string SavedText(Items& items, const std::string& path, const tovem::TRegionalFormat& fmt) {
  EXPECT_TRUE(items.SaveToText(path, fmt)) << path;
  return tovem::testing::ReadBytes(path);
}

}  // namespace testrec
