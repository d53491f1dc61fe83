/*
 * Declares four record layouts as column tables and registers each as a data kind with one
 * download route. A table ties each column to a field, its place in the fixed-size record, and its
 * input and output positions in the host line. Three kinds need nothing more. The trace kind adds
 * Sends to choose its items, BuildDatabase to limit the record count, and a second column list for
 * its map. Tables and entries are local statics, built on the first call and shared afterwards.
 */
#include "data/china_trace.h"
#include "platform/immortal.h"

#include <vector>

#include "data/datakind_route.h"
#include "platform/text.h"

namespace tovem {

namespace {

// The rate and the sales figures are held as the host's value times 100.
bool Hundredfold(std::string_view text, const TRegionalFormat& fmt, TFieldValue& value) {
  // A text that does not parse returns false and leaves value as it was. A rate of 12.5 is held as
  // 1250.
  double x = 0;
  if (!fmt.ParseFloat(text, x)) return false;
  value = TFieldValue(x * 100);
  return true;
}

// A date yyyyMMdd loses its century.
bool StockDate(std::string_view text, const TRegionalFormat& fmt, TFieldValue& value) {
  // Only the length is looked at: 20240131 becomes 240131, while a text of any other length passes
  // unchanged, so a date already in six digits survives. Nothing here checks that the text is a
  // date.
  value = TFieldValue(text.size() == 8 ? text.substr(2) : text);
  return true;
}

using C = TChinaTraceItem;

// An item goes into the database and the map when it has a group and its
// record builds, so the map numbers exactly the records of the database.
bool Sends(const C& item) {
  // A group of blanks counts as no group, and the test comes first so that such an item is never
  // encoded.
  if (platform::Trim(item.Group).empty()) return false;
  // A trial encode: the bytes are thrown away and only the verdict is used. The table holds a
  // pointer to this function and this function asks for the table, so it must not run while the
  // table is still being constructed.
  std::vector<uint8_t> scratch;
  return C::Table().Encode(const_cast<C&>(item), scratch);
}

// The head counts the records in two bytes; more are refused before
// anything reaches the scale.
bool BuildDatabase(TKindCollection<C>& items, const TDeviceInformation& info) {
  // The image must be built first, because the count below is worked out from the size of Stream.
  if (!C::Table().BuildImage(items, info)) return false;
  // Header and records are both 256 bytes, so 65535 records make 16777216 bytes and pass, and one
  // more record gives 65536 and is refused. The head and the map's record number are both two
  // bytes wide, so this limit serves both.
  if ((items.Stream.size() - 256) / 256 > 0xFFFF) {
    // Emptied so that a refused image leaves no bytes behind to be sent.
    items.Stream.clear();
    return false;
  }
  return true;
}

}  // namespace

// Record order and column order differ: input column 2 sits at byte 16, column 1 at byte 32. Bytes
// 10-15, 29-31 and 50-63 belong to no column, and the last field ends at 82 + 14 = 96, the record
// size. In and Out agree, so an exported line keeps the order the import reads.
const TKindTable<TBusEntItem>& TBusEntItem::Table() {
  using namespace kind;
  using T = TBusEntItem;
  // The host file lists the stall name before the stall record number.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "China business entity", 96,
      {
          {"CardNo", Prop<&T::CardNo>(), Text(0, 10), In(0).Trimmed(), Out(0)},
          {"StallRecNo", Prop<&T::StallRecNo>(), Text(16, 13), In(2).Trimmed(), Out(2)},
          {"StallName", Prop<&T::StallName>(), Text(32, 32), In(1).Trimmed(), Out(1)},
          {"IdNo", Prop<&T::IdNo>(), Text(64, 18), In(3).Trimmed(), Out(3)},
          {"LinkPhone", Prop<&T::LinkPhone>(), Text(82, 14), In(4).Trimmed(), Out(4)},
      }); });
  return *table;
}

// The fields lie back to back, 13 + 60 + 6 = 79, so changing one width means moving every later
// offset and the record size.
const TKindTable<TMarketItem>& TMarketItem::Table() {
  using namespace kind;
  using T = TMarketItem;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "China market", 79,
      {
          {"MarketNo", Prop<&T::MarketNo>(), Text(0, 13), In(0).Trimmed(), Out(0)},
          {"MarketName", Prop<&T::MarketName>(), Text(13, 60), In(1).Trimmed(), Out(1)},
          {"stallno", Prop<&T::stallno>(), Text(73, 6), In(2).Trimmed(), Out(2)},
      }); });
  return *table;
}

// The two fields fill bytes 0-65; the other 62 bytes of the 128-byte record belong to no column.
const TKindTable<TChinaOriinfoItem>& TChinaOriinfoItem::Table() {
  using namespace kind;
  using T = TChinaOriinfoItem;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "China origin information", 128,
      {
          {"StrIndex", Prop<&T::StrIndex>(), Text(0, 6), In(0).Trimmed(), Out(0)},
          {"Str", Prop<&T::Str>(), Text(6, 60), In(1).Trimmed(), Out(1)},
      }); });
  return *table;
}

// In and Out differ for the first two columns, so an exported line does not read back unchanged.
// In the map, Group takes bytes 0-2 of an entry and the record number bytes 3-4. Group is coded
// there exactly as in the record, and the two definitions must stay alike for a group to be found
// under the same key.
const TKindTable<TChinaTraceItem>& TChinaTraceItem::Table() {
  using namespace kind;
  using T = TChinaTraceItem;
  // The export puts the business entity code before the group.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "China trace", 256,
      {
          {"Group", Prop<&T::Group>(), Bcd(0, 3).Checked(), In(0).Trimmed(), Out(1)},
          {"BusentCode", Prop<&T::BusentCode>(), Text(3, 13), In(1).Trimmed(), Out(0)},
          {"traceCode", Prop<&T::traceCode>(), Text(16, 20), In(2).Trimmed(), Out(2)},
          {"pcode", Prop<&T::pcode>(), Text(36, 16), In(3).Trimmed(), Out(3)},
          {"intoStock", Prop<&T::intoStock>(), Int(52, 4, 2).Checked(), In(4).Trimmed(), Out(4)},
          {"intoDate", Prop<&T::intoDate>(), Bcd(56, 3), In(5).Trimmed().Via(StockDate), Out(5)},
          {"useful_life", Prop<&T::useful_life>(), Int(59, 2).Unsigned(), In(6).Trimmed(), Out(6)},
          {"ProducingArea", Prop<&T::ProducingArea>(), Bcd(61, 3), In(7).Trimmed(), Out(7)},
          {"describe", Prop<&T::describe>(), Text(64, 60), In(8).Trimmed(), Out(8)},
          // The one column read untrimmed.
          {"floatrate", Prop<&T::floatrate>(), Int(124, 1).Checked(), In(9).Via(Hundredfold), Out(9)},
          {"otherwise", Prop<&T::otherwise>(), Text(125, 42), In(10).Trimmed(), Out(10)},
          // Bytes 167-239 stay zero.
          {"saleWeight", Prop<&T::saleWeight>(), Int(240, 4, 2).Checked(), In(11).Trimmed().Via(Hundredfold),
           Out(11)},
          {"saleCount", Prop<&T::saleCount>(), Int(244, 4), In(12).Trimmed(), Out(12)},
          {"saleAmt", Prop<&T::saleAmt>(), Int(248, 8, 2).Checked(), In(13).Trimmed().Via(Hundredfold), Out(13)},
      },
      {.Shape = {.Head = {.Size = 256, .Tag = "CHINESE TRACE V1", .TagAt = 0, .CountAt = 16, .CountLen = 2},
                 .Map = {.HeadSize = 8,
                         .Lead = std::string_view("\xA5\x00", 2),
                         .CountAt = 2,
                         .CountLen = 2,
                         .EntrySize = 8,
                         .Number = mnUsed}},
       .Sends = Sends,
       .BuildImage = BuildDatabase},
      {
          {"Group", Prop<&T::Group>(), Bcd(0, 3).Checked(), NoIn(), NoOut()},
          {"record", EntryNumber(), Int(3, 2), NoIn(), NoOut()},
      }); });
  return *table;
}

// The database has to go out before the map is built, because the second image replaces the first
// in the collection's Stream.
TOVEM_DATA_KIND(ChinaTrace) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "China trace",
      .Tables = {&TChinaTraceItem::Table()},
      .Collection = kind::Holds<TChinaTraceItems>(),
      .Routes = {
          // The sender clears the map and the data first; the map goes only
          // over a database that arrived.
          {.Task = tcDownloadChTrace, .Direction = rdDownload, .Command = 0x983B, .Dump = "Ch_TraceDb.hex",
           .ThenCommand = 0x983A, .ThenDump = "Ch_TraceMap.hex"},
      }}; });
  return *entry;
}

// A single image is sent, so the route names no second command.
TOVEM_DATA_KIND(ChinaOrigin) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "China origin information",
      .Tables = {&TChinaOriinfoItem::Table()},
      .Collection = kind::Holds<TChinaOriInfoItems>(),
      .Routes = {{.Task = tcDownloadChOrigin, .Direction = rdDownload, .Command = 0x9835, .Dump = "ch_OriInfo.hex"}}}; });
  return *entry;
}

// The table and the collection both rest on TBusEntItem and have to be changed together.
TOVEM_DATA_KIND(ChinaBusinessEntity) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "China business entity",
      .Tables = {&TBusEntItem::Table()},
      .Collection = kind::Holds<TBusEntItems>(),
      .Routes = {{.Task = tcDownloadChBusent, .Direction = rdDownload, .Command = 0x9837, .Dump = "ch_BusEnt.hex"}}}; });
  return *entry;
}

// As with the other directories, one command carries the whole image.
TOVEM_DATA_KIND(ChinaMarket) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "China market",
      .Tables = {&TMarketItem::Table()},
      .Collection = kind::Holds<TMarketItems>(),
      .Routes = {{.Task = tcDownloadChMarket, .Direction = rdDownload, .Command = 0x9838, .Dump = "ch_Market.hex"}}}; });
  return *entry;
}

}  // namespace tovem
