#include "data/nutrition.h"
#include "platform/immortal.h"

#include <algorithm>
#include <optional>

#include "data/datakind_route.h"
#include "platform/text.h"

namespace tovem {

namespace {

// The bytes of a row that carry something: element, value, percent, link.
constexpr size_t kRowUsed = 7;

using T = TNutritionItem;
using TItems = TKindCollection<T>;

bool BuildBlocks(TItems& items, const TDeviceInformation&) {
  return static_cast<TNutritionItems&>(items).BuildNutritionImage();
}

// The kind has no upload form: nothing is kept, and an upload reports it.
bool NoRecords(TItems& items, std::span<const uint8_t>) {
  items.Clear();
  return false;
}

}  // namespace

const TKindTable<TNutritionItem>& TNutritionItem::Table() {
  using namespace kind;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "nutrition", 100,
      {
          {"PLUNo", Prop<&T::PLUNo>(), Bcd(0, 3).Checked(), In(0), NoOut()},
          {"des", Prop<&T::des>(), Text(3, 40), In(1), NoOut()},
          {"servingsize", Prop<&T::servingsize>(), Text(43, 20), In(2), NoOut()},
          {"servingper", Prop<&T::servingper>(), Text(63, 20), In(3), NoOut()},
          // Written as the host gave it, whatever the number of rows.
          {"EleCount", Prop<&T::EleCount>(), Int(83, 1).Unsigned(), In(4), NoOut()},
          {"ElementID", Prop<&T::ElementID>(), Int(84, 1).Unsigned(), In(5), NoOut()},
          {"Value", Prop<&T::Value>(), Int(85, 4, 2).Checked(), In(6), NoOut()},
          {"per", Prop<&T::per>(), Int(89, 1).Unsigned(), In(7), NoOut()},
          {"NextTblIdx", Prop<&T::NextTblIdx>(), Int(90, 1).Unsigned(), In(8), NoOut()},
          // Read for the cloud bridge; not in the scale's file.
          {"sUnit", Prop<&T::sUnit>(), NoRecord(), In(9), NoOut()},
          {"sCaption", Prop<&T::sCaption>(), NoRecord(), In(10), NoOut()},
          {"nMainID", Prop<&T::nMainID>(), NoRecord(), In(11).ZeroOnError(), NoOut()},
      },
      {.BuildImage = BuildBlocks, .ReadImage = NoRecords}); });
  return *table;
}

bool TNutritionItem::EncodeRecord(std::vector<uint8_t>& Buffer) {
  Buffer.assign(static_cast<size_t>(BufferLength), 0);
  return false;
}

bool TNutritionItem::DecodeRecord(std::span<uint8_t> Buffer) { return false; }

bool TNutritionItems::BuildNutritionImage() {
  Stream.clear();
  if (Count() == 0) return true;
  std::vector<uint8_t> block(kBlockSize, 0);
  std::vector<uint8_t> row;
  // No previous PLU before the first row: the first block always has a
  // head, also for a blank PLU number.
  std::optional<std::string> previous;
  size_t cursor = 0;
  int32_t rows = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TNutritionItem& item = GetItem(i);
    if (!TNutritionItem::Table().Encode(item, row)) {
      Stream.clear();
      return false;
    }
    const std::string plu(platform::Trim(item.PLUNo));
    if (!previous || *previous != plu) {
      if (previous) Stream.insert(Stream.end(), block.begin(), block.end());
      std::fill(block.begin(), block.end(), 0);
      std::copy_n(row.begin(), kHeadSize, block.begin());
      cursor = kHeadSize;
      rows = 0;
      previous = plu;
    }
    if (++rows > kMaxRows) {
      Stream.clear();
      return false;
    }
    std::copy_n(row.begin() + kHeadSize, kRowUsed, block.begin() + static_cast<std::ptrdiff_t>(cursor));
    cursor += kRowSize;
  }
  Stream.insert(Stream.end(), block.begin(), block.end());
  return true;
}

bool TNutritionItems::SaveToText(const std::string& FileName, const TRegionalFormat& fmt) {
  Lines.clear();
  return true;
}

TOVEM_DATA_KIND(Nutrition) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "nutrition",
      .Tables = {&TNutritionItem::Table()},
      .Collection = kind::Holds<TNutritionItems>(),
      .Routes = {
          // A PLU whose rows do not all fit is refused in the build, before
          // the clear, so the scale keeps its old tables rather than half of
          // the new ones.
          {.Task = tcDownloadNutrition, .Direction = rdDownload, .Command = 0x9825, .Dump = "Nutrition.hex",
           .Clear = 0x9824},
          {.Task = tcUploadNutrition, .Direction = rdUpload, .Command = 0x6023, .Dump = "u_Nutrition.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
