#include "data/nutrition_info.h"
#include "platform/immortal.h"

#include <algorithm>

namespace tovem {

namespace {

using T = TNutritionInfoItem;

constexpr int32_t kUnitAt = 44;
constexpr int32_t kUnitLen = 6;

// bit0 goes in as the host gives it; only a bit1 of 1 adds its bit. The
// item keeps the flag it sent.
void MakeFlag(T& item) {
  item.flag = item.bit0;
  if (item.bit1 == 1) item.flag |= 2;
}

bool BlankNoUnit(T& item, std::span<uint8_t> record) {
  if (item.sUnit == T::kNoUnit) std::fill_n(record.begin() + kUnitAt, kUnitLen, uint8_t{0});
  return true;
}

bool SplitFlag(T& item, std::span<const uint8_t> record) {
  (void)record;
  item.bit0 = (item.flag & 1) != 0 ? 1 : 0;
  item.bit1 = (item.flag & 2) != 0 ? 1 : 0;
  return true;
}

}  // namespace

const TKindTable<T>& TNutritionInfoItem::Table() {
  using namespace kind;
  // Export columns follow the position that FillLines writes first. Rows
  // refer to an element by its place, so the elements are sent in file order.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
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
      {.Shape = {.BindsDevice = false}, .BeforeEncode = MakeFlag, .AfterEncode = BlankNoUnit, .AfterDecode = SplitFlag}); });
  return *table;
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

TOVEM_DATA_KIND(NutritionInfo) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "nutrition elements",
      .Tables = {&TNutritionInfoItem::Table()},
      .Collection = kind::Holds<TNutritionInfoItems>(),
      .Routes = {
          {.Task = tcDownloadNutritionInfo, .Direction = rdDownload, .Command = 0x9834, .Dump = "NutritionInfo.hex"},
          {.Task = tcUploadNutritionInfo, .Direction = rdUpload, .Command = 0x6032},
      }}; });
  return *entry;
}

}  // namespace tovem
