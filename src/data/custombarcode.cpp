#include "data/custombarcode.h"

#include <vector>

namespace tovem {

namespace {

// The first byte of a segment carries a and c together.
bool PackSegments(TBaseobject& item, std::span<uint8_t> record) {
  const auto& layout = static_cast<const TCustombarcodeitem&>(item);
  for (size_t i = 0; i < TCustombarcodeitem::kSegments; ++i) {
    record[2 * i] = static_cast<uint8_t>(static_cast<uint32_t>(layout.c[i] | layout.a[i]));
    record[2 * i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(layout.b[i]));
  }
  return true;
}

}  // namespace

const TKindTable& TCustombarcodeitem::Table() {
  using namespace kind;
  using T = TCustombarcodeitem;
  static const TKindTable table = [] {
    std::vector<TKindField> fields = {{"id", Prop<&T::id>(), NoRecord(), In(0), Out(0)}};
    for (int32_t i = 0; i < kSegments; ++i) {
      fields.emplace_back("a", Element<&T::a>(i), Int(2 * i, 1), In(3 * i + 1), Out(3 * i + 1));
      fields.emplace_back("b", Element<&T::b>(i), Int(2 * i + 1, 1), In(3 * i + 2), Out(3 * i + 2));
      fields.emplace_back("c", Element<&T::c>(i), NoRecord(), In(3 * i + 3), Out(3 * i + 3));
    }
    return TKindTable("custom barcode", 16, std::move(fields),
                      {.UnsignedIntegers = true, .AfterEncode = PackSegments});
  }();
  return table;
}

void TCustombarcodeitems::FillLines(const TRegionalFormat& fmt) {
  TWholeImageCollection<TCustombarcodeitem>::FillLines(fmt);
  for (std::string& line : Lines) line += '\t';
}

}  // namespace tovem
