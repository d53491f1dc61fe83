#include "data/nutrition_info.h"

#include <algorithm>

namespace tovem {

namespace {

constexpr int32_t kUnitAt = 44;
constexpr int32_t kUnitLen = 6;

// bit0 goes in as the host gives it; only a bit1 of 1 adds its bit.
void MakeFlag(TBaseobject& base) {
  auto& item = static_cast<TNutritionInfoItem&>(base);
  item.flag = item.bit0;
  if (item.bit1 == 1) item.flag |= 2;
}

bool BlankNoUnit(TBaseobject& base, std::span<uint8_t> record) {
  const auto& item = static_cast<const TNutritionInfoItem&>(base);
  if (item.sUnit == TNutritionInfoItem::kNoUnit) {
    std::fill_n(record.begin() + kUnitAt, kUnitLen, uint8_t{0});
  }
  return true;
}

void SplitFlag(TBaseobject& base, std::span<const uint8_t> record) {
  auto& item = static_cast<TNutritionInfoItem&>(base);
  item.bit0 = (item.flag & 1) != 0 ? 1 : 0;
  item.bit1 = (item.flag & 2) != 0 ? 1 : 0;
}

}  // namespace

const TKindTable& TNutritionInfoItem::Table() {
  using namespace kind;
  using T = TNutritionInfoItem;
  // Export columns follow the position that FillLines writes first.
  static const TKindTable table(
      "nutrition element", 64,
      {
          {"Id", Prop<&T::Id>(), NoRecord(), In(0), NoOut()},
          {"Caption", Prop<&T::Caption>(), Text(0, 40), In(1), Out(0)},
          {"DailyValue", Prop<&T::DailyValue>(), Int(40, 4, 2), In(2), Out(1)},
          {"sUnit", Prop<&T::sUnit>(), Text(kUnitAt, kUnitLen), In(3), Out(2)},
          {"bit0", Prop<&T::bit0>(), NoRecord(), In(4), Out(3)},
          {"bit1", Prop<&T::bit1>(), NoRecord(), In(5), Out(4)},
          // The low 8 bits of the flag; read back unsigned.
          {"flag", Prop<&T::flag>(), Int(50, 1).Unsigned(), NoIn(), NoOut()},
      },
      {.BeforeEncode = MakeFlag, .AfterEncode = BlankNoUnit, .AfterDecode = SplitFlag});
  return table;
}

void TNutritionInfoItems::FillLines(const TRegionalFormat& fmt) {
  Lines.clear();
  Lines.reserve(static_cast<size_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) {
    std::string line = TRegionalFormat::FormatInt(i + 1);
    line += '\t';
    TNutritionInfoItem::Table().Export(GetItem(i), fmt, line);
    Lines.push_back(std::move(line));
  }
}

}  // namespace tovem
