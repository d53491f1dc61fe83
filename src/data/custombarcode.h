#pragma once
// The scale's custom barcode layouts: eight segments of three small numbers
// a, b, c per layout, packed into 16 bytes (segment i: byte 2i the low 8
// bits of c OR a, byte 2i+1 the low 8 bits of b). The record holds no
// number: a layout is its place in the table. An upload gives per segment
// the combined byte as a, b as it is, and 0 for c.
//
// Every exported line ends with a TAB, as host programs read it.
#include <array>
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TCustombarcodeitem : public TKindItem<TCustombarcodeitem> {
 public:
  static constexpr int32_t kSegments = 8;
  static const TKindTable<TCustombarcodeitem>& Table();

  struct TSegment {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
  };

  int32_t id = 0;
  // Host programs read every layout line with a TAB at its end: an empty
  // last column, never read back.
  std::string lineend;
  std::array<int32_t, kSegments> a{};
  std::array<int32_t, kSegments> b{};
  std::array<int32_t, kSegments> c{};

  TSegment segments(int32_t Index) const {
    const auto i = static_cast<size_t>(Index);
    return {a[i], b[i], c[i]};
  }
};

class TCustombarcodeitems : public TKindCollection<TCustombarcodeitem> {};

}  // namespace tovem
