/*
 * Describes two fixed-size record kinds by tables and registers each kind with its one download
 * route. Each table row ties a property to its place in the record and to its column in the host
 * file, so encoding, decoding and file reading all follow the same rows. For weight units two
 * hooks run after the rows: one empties the record of a nameless unit, the other drops the name of
 * an unmarked record.
 */
#include "data/weight_units.h"
#include "platform/immortal.h"

#include <algorithm>

namespace tovem {

namespace {

constexpr uint8_t kMarker0 = 0xAA;
constexpr uint8_t kMarker1 = 0x55;

// An empty string counts as blank too. The cast keeps bytes from 0x80 up, such as those of UTF-8
// letters, from comparing as negative and passing for blanks.
bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// A unit without a name is no unit to the scale: no marker, no text.
bool BlankUnnamedUnit(TWeightUnit& unit, std::span<uint8_t> record) {
  // This runs after the rows have written the markers, so it wipes them as well. The record keeps
  // its length, and later units keep their positions.
  if (IsBlank(unit.caption)) std::fill(record.begin(), record.end(), uint8_t{0});
  return true;
}

bool UnmarkedUnitHasNoName(TWeightUnit& unit, std::span<const uint8_t> record) {
  if (record[0] != kMarker0 || record[1] != kMarker1) unit.caption.clear();
  return true;
}

}  // namespace

const TKindTable<TWeightUnit>& TWeightUnit::Table() {
  using namespace kind;
  using T = TWeightUnit;
  // The markers take bytes 0 and 1 and the caption bytes 2 to 15, which makes 16. The id and
  // WeightName have no place in the record.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "weight unit", 16,
      {
          {"marker0", NoProp(), Int(0, 1).Holding(kMarker0), NoIn(), NoOut()},
          {"marker1", NoProp(), Int(1, 1).Holding(kMarker1), NoIn(), NoOut()},
          {"id", Prop<&T::id>(), NoRecord(), In(0), Out(0)},
          {"caption", Prop<&T::caption>(), Text(2, 14), In(1), Out(1)},
          {"WeightName", Prop<&T::WeightName>(), NoRecord(), In(2), NoOut()},
      },
      {.Shape = {.BindsDevice = false}, .AfterEncode = BlankUnnamedUnit, .AfterDecode = UnmarkedUnitHasNoName}); });
  return *table;
}

const TKindTable<TAdvertising>& TAdvertising::Table() {
  using namespace kind;
  // The marker goes out also for an empty line; the reader does not look
  // at it.
  static const platform::Immortal<TKindTable<TAdvertising>> table(platform::kMadeBy, [] { return TKindTable<TAdvertising>(
      "advertising line", 103,
      {
          {"marker0", NoProp(), Int(0, 1).Holding(kMarker0), NoIn(), NoOut()},
          {"marker1", NoProp(), Int(1, 1).Holding(kMarker1), NoIn(), NoOut()},
          {"caption", Prop<&TAdvertising::caption>(), Text(2, 100), In(0), Out(0)},
          {"end", NoProp(), Int(102, 1), NoIn(), NoOut()},
      },
      {.Shape = {.BindsDevice = false}}); });
  return *table;
}

// Neither kind has an upload task (the weight units' table comes back only
// in a backup).
TOVEM_DATA_KIND(WeightUnits) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "weight units",
      .Tables = {&TWeightUnit::Table()},
      .Collection = kind::Holds<TWeightUnits>(),
      .Routes = {
          {.Task = tcDownloadWeightUnit, .Direction = rdDownload, .Command = 0x9823, .Dump = "WeightUnit.hex"},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(Advertising) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "advertising lines",
      .Tables = {&TAdvertising::Table()},
      .Collection = kind::Holds<TAdvertisings>(),
      .Routes = {
          {.Task = tcDownloadAdvertising, .Direction = rdDownload, .Command = 0x9917, .Dump = "Advertising.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
