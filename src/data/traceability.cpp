#include "data/traceability.h"
#include "platform/immortal.h"

#include <algorithm>

#include "data/datakind_route.h"
#include "platform/text.h"

namespace tovem {

namespace {

using T = TTraceabilityItem;
using TItems = TKindCollection<T>;

constexpr const char* kNoDate = "000000";
constexpr size_t kRecordSize = 64;

bool SixDigits(std::string_view s) {
  return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host's date column: six digits (what the export writes) as they
// stand, else a regional date-time kept as yyMMdd; anything else is no date
// and the line goes on.
bool ReadDate(std::string_view text, const TRegionalFormat& fmt, TFieldValue& value) {
  value = TFieldValue(kNoDate);
  if (text.empty()) return true;
  if (SixDigits(text)) {
    value = TFieldValue(text);
    return true;
  }
  double days = 0;
  TDateTimeParts p;
  if (!fmt.ParseDateTime(text, days) || !DecodeDateTime(days, p)) return true;
  const char digits[6] = {static_cast<char>('0' + p.Year / 10 % 10), static_cast<char>('0' + p.Year % 10),
                          static_cast<char>('0' + p.Month / 10),     static_cast<char>('0' + p.Month % 10),
                          static_cast<char>('0' + p.Day / 10),       static_cast<char>('0' + p.Day % 10)};
  value = TFieldValue(std::string(digits, 6));
  return true;
}

// An item goes into both images when it has a code and its record builds,
// so the map numbers exactly the records of the database.
bool Sends(const T& item) {
  if (platform::Trim(item.pcode).empty()) return false;
  std::vector<uint8_t> scratch;
  return T::Table().Encode(const_cast<T&>(item), scratch);
}

// The database in the table's shape; more records than the head can count
// are refused, before anything reaches the scale.
bool BuildDatabase(TItems& items, const TDeviceInformation& info) {
  if (!T::Table().BuildImage(items, info)) return false;
  const size_t records = (items.Stream.size() - TTraceabilityItems::kHeadSize) / kRecordSize;
  if (records > static_cast<size_t>(TTraceabilityItems::kMaxRecords)) {
    items.Stream.clear();
    return false;
  }
  return true;
}

bool BuildMap(TItems& items, const TDeviceInformation&) {
  return static_cast<TTraceabilityItems&>(items).BuildTraceIndex();
}

bool StartsWithDatabaseHead(std::span<const uint8_t> s) {
  if (s.size() < static_cast<size_t>(TTraceabilityItems::kHeadSize)) return false;
  if (s[254] != 'V' || s[255] != '3') return false;
  return std::all_of(s.begin(), s.begin() + 253, [](uint8_t b) { return b == 0; });
}

// Records from the first byte; an upload that starts with the database
// head has it skipped rather than read as four records.
bool ReadRecords(TItems& items, std::span<const uint8_t> source) {
  if (StartsWithDatabaseHead(source)) source = source.subspan(static_cast<size_t>(TTraceabilityItems::kHeadSize));
  return T::Table().ReadImage(items, source);
}

}  // namespace

const TKindTable<TTraceabilityItem>& TTraceabilityItem::Table() {
  using namespace kind;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "traceability", 64,
      {
          {"llfcode", Prop<&T::llfcode>(), Bcd(0, 3).Checked(), In(0).Trimmed(), Out(0)},
          {"pcode", Prop<&T::pcode>(), Text(3, 25), In(1).Trimmed(), Out(1)},
          // Byte 28 stays zero; the flag keeps its low 8 bits.
          {"flag", Prop<&T::flag>(), Int(29, 1).Unsigned(), In(2), Out(2)},
          {"pStock", Prop<&T::pStock>(), ScaledInt(30, 4, dsQty).Checked(), In(3), Out(3)},
          {"sWeight", Prop<&T::sWeight>(), ScaledInt(34, 4, dsQty).Checked(), In(4), Out(4)},
          // Amounts of this table take the scale's extra decimal places.
          {"Total", Prop<&T::Total>(), ScaledInt(38, 4, dsExtra).Checked(), In(5), Out(5)},
          {"count", Prop<&T::count>(), Int(42, 2).Unsigned(), In(6), Out(6)},
          {"Date", Prop<&T::Date>(), Bcd(44, 3), In(7).Trimmed().Via(ReadDate), Out(7)},
          {"traceBmp", Prop<&T::traceBmp>(), Int(47, 2).Unsigned(), In(8), Out(8)},
          {"BornCountryTblIdx", Prop<&T::BornCountryTblIdx>(), Int(49, 1).Unsigned(), In(9), Out(9)},
          {"BredCountryTblIdx", Prop<&T::BredCountryTblIdx>(), Int(50, 1).Unsigned(), In(10), Out(10)},
          {"SlaughterhouseTblIdx", Prop<&T::SlaughterhouseTblIdx>(), Int(51, 1).Unsigned(), In(11), Out(11)},
          {"CuttingHallTblIdx", Prop<&T::CuttingHallTblIdx>(), Int(52, 1).Unsigned(), In(12), Out(12)},
          // Bytes 53-63 stay zero.
      },
      {.Shape = {.Head = {.Size = 256, .Tag = "V3", .TagAt = 254, .CountAt = 253, .CountLen = 1}},
       .Sends = Sends,
       .BuildImage = BuildDatabase,
       .ReadImage = ReadRecords,
       .BuildSecond = BuildMap}); });
  return *table;
}

bool TTraceabilityItem::EncodeMapEntry(std::vector<uint8_t>& Entry, int32_t Number) {
  Entry.assign(8, 0);
  int32_t pos = 0;
  if (!Encoding.Encode(fcBcd, TFieldValue(llfcode), Entry, pos, 3, 0, fmChecked)) return false;
  return Encoding.Encode(fcInteger, TFieldValue(Number), Entry, pos, 2, 0, fmChecked | fmUnsigned);
}

void TTraceabilityItems::NumberItems() {
  for (int32_t i = 0; i < Count(); ++i) GetItem(i).id = i + 1;
}

bool TTraceabilityItems::BuildTraceIndex() {
  NumberItems();
  std::vector<uint8_t> body, entry;
  int32_t used = 0;
  // Every record of the database has its entry, wherever its item stands
  // among items that are not sent.
  for (int32_t i = 0; i < Count(); ++i) {
    TTraceabilityItem& item = GetItem(i);
    if (!Sends(item)) continue;
    if (used == kMapEntries || !item.EncodeMapEntry(entry, used + 1)) {
      Stream.clear();
      return false;
    }
    body.insert(body.end(), entry.begin(), entry.end());
    ++used;
  }
  body.resize(static_cast<size_t>(kMapEntries) * 8, 0xFF);
  Stream.assign({0xA0, 0x00, static_cast<uint8_t>(used >> 8), static_cast<uint8_t>(used), 0, 0, 0, 0});
  Stream.insert(Stream.end(), body.begin(), body.end());
  return true;
}

TOVEM_DATA_KIND(Traceability) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "traceability",
      .Tables = {&TTraceabilityItem::Table()},
      .Collection = kind::Holds<TTraceabilityItems>(),
      .Routes = {
          // The sender clears the table first; a map over records that did
          // not arrive would point at nothing.
          {.Task = tcDownloadTraceability, .Direction = rdDownload, .Command = 0x981B, .Dump = "tracedb.hex",
           .ThenCommand = 0x981C, .ThenDump = "tracemap.hex"},
          {.Task = tcUploadTraceability, .Direction = rdUpload, .Command = 0x601B},
      }}; });
  return *entry;
}

}  // namespace tovem
