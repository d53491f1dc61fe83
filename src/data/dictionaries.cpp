/*
 * Describes four small name tables and registers each as a data kind. Each Table() ties an item's
 * members to record bytes, host columns and export columns, and the shared options add the image
 * builder and the test for empty slots. The registrations at the end join a table to its
 * collection and to the commands that send and fetch it. Within a kind the two commands share
 * their low byte, as in 0x9816 and 0x6016 for origins.
 */
#include "data/dictionaries.h"
#include "platform/immortal.h"

#include <algorithm>

#include "data/whole_image.h"

namespace tovem {

namespace {

// A slot the scale never filled reads as all 00 or all FF.
bool HoldsEntry(std::span<const uint8_t> record) {
  // The whole record must be one value: a record mixing 00 and FF bytes still counts as an entry.
  // An empty span passes both tests and so holds no entry.
  const auto all = [&](uint8_t v) {
    return std::all_of(record.begin(), record.end(), [v](uint8_t b) { return b == v; });
  };
  return !all(0x00) && !all(0xFF);
}

// The four tables share these options, so a change here alters how each of them is read and built.
template <class Item>
constexpr TKindOptions<Item> Dictionary() {
  return {.Integers = isUnsigned, .AcceptRecord = HoldsEntry, .BuildImage = BuildWholeImage<Item>};
}

}  // namespace

const TKindTable<TOriginItem>& TOriginItem::Table() {
  using namespace kind;
  using T = TOriginItem;
  // The name takes bytes 0 to 29 of the 32; no field covers the last two.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>("origin", 32,
                                   {
                                       {"OriginName", Prop<&T::OriginName>(), Text(0, 30), In(0).Trimmed(), Out(0)},
                                   },
                                   Dictionary<T>()); });
  return *table;
}

// Slaughterhouses and cutting halls store a country's position, not its CountryNo. Moving a line
// in the country file therefore changes which country their indexes mean, even when the numbers
// stay the same.
const TKindTable<TCountryItem>& TCountryItem::Table() {
  using namespace kind;
  using T = TCountryItem;
  // The name is host column 1 but export column 0, because the number is not exported. An exported
  // line therefore does not have the column layout of a host line.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "country", 32,
      {
          {"CountryNo", Prop<&T::CountryNo>(), NoRecord(), In(0).Trimmed(), NoOut()},
          {"CountryFactname", Prop<&T::CountryFactname>(), Text(0, 32), In(1).Trimmed(), Out(0)},
      },
      Dictionary<T>()); });
  return *table;
}

// The scales read a slaughterhouse name over the whole rest of the record;
// it ends at the zero byte after its 40 bytes at the latest.
const TKindTable<TSlaughterhouse>& TSlaughterhouse::Table() {
  using namespace kind;
  using T = TSlaughterhouse;
  // Byte 0 is the country index and the name is written to bytes 1 to 40. The read length of 63
  // from offset 1 ends exactly at the 64-byte record's end, so it has to follow any change of the
  // record size.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "slaughterhouse", 64,
      {
          {"ID", Prop<&T::ID>(), NoRecord(), In(0), NoOut()},
          {"countryTblIdx", Prop<&T::countryTblIdx>(), Int(0, 1).Checked(), In(1), Out(0)},
          {"House", Prop<&T::House>(), Text(1, 40).ReadAt(1, 63), In(2).Trimmed(), Out(1)},
      },
      Dictionary<T>()); });
  return *table;
}

const TKindTable<TCuttinghallItem>& TCuttinghallItem::Table() {
  using namespace kind;
  using T = TCuttinghallItem;
  // Laid out like a slaughterhouse, but the text is read back over the same 40 bytes it is written
  // to, so bytes 41 to 63 are not part of it.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "cutting hall", 64,
      {
          {"ID", Prop<&T::ID>(), NoRecord(), In(0), NoOut()},
          {"countryTblIdx", Prop<&T::countryTblIdx>(), Int(0, 1).Checked(), In(1), Out(0)},
          {"Information", Prop<&T::Information>(), Text(1, 40), In(2).Trimmed(), Out(1)},
      },
      Dictionary<T>()); });
  return *table;
}

TOVEM_DATA_KIND(Origin) {
  // The entry keeps the table's address. That works because Table() returns the same static object
  // on each call.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "origin",
      .Tables = {&TOriginItem::Table()},
      .Collection = kind::Holds<TOriginItems>(),
      .Routes = {
          {.Task = tcDownloadOrigin, .Command = 0x9816, .Dump = "Origin.hex"},
          {.Task = tcUploadOrigin, .Direction = rdUpload, .Command = 0x6016, .Dump = "U_UploadOrigin.hex"},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(Country) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "country",
      .Tables = {&TCountryItem::Table()},
      .Collection = kind::Holds<TCountryItems>(),
      .Routes = {
          {.Task = tcDownloadCountry, .Command = 0x9819},
          {.Task = tcUploadCountry, .Direction = rdUpload, .Command = 0x6019, .Dump = "U_UploadCountry.hex"},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(Slaughterhouse) {
  // The download route sets no Direction and relies on the default; only the upload route names
  // one.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "slaughterhouse",
      .Tables = {&TSlaughterhouse::Table()},
      .Collection = kind::Holds<TSlaughterhouses>(),
      .Routes = {
          {.Task = tcDownloadSlaughterHouse, .Command = 0x981A, .Dump = "Slaughterhouses.hex"},
          {.Task = tcUploadSlaughterHouse, .Direction = rdUpload, .Command = 0x601A,
           .Dump = "U_UploadSlaughterHouse.hex"},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(Cuttinghall) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "cutting hall",
      .Tables = {&TCuttinghallItem::Table()},
      .Collection = kind::Holds<TCuttinghallItems>(),
      .Routes = {
          {.Task = tcDownloadCuttinghall, .Command = 0x981D, .Dump = "Cuttinghall.hex"},
          {.Task = tcUploadCuttinghall, .Direction = rdUpload, .Command = 0x601D,
           .Dump = "U_UploadCuttinghall.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
