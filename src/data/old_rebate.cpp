/*
 * Builds the older scales' time discount table from host lines. The manager holds a fixed set of
 * periods that Reset creates; loading fills them in place instead of adding items, and isUse tells
 * a filled period from a free one. BuildStream encodes them through the table, whose computed
 * fields derive times, discount and flag, while its hooks blank free periods and refuse the table
 * if a period fails. Position carries the meaning, so no step may drop or reorder a period.
 */
#include "data/old_rebate.h"

#include <algorithm>
#include <exception>

#include "data/datakind_route.h"
#include "platform/immortal.h"

namespace tovem {

namespace {

// Set in each period in use, whatever its Flag, so such a record is not all zeros.
constexpr uint8_t kFlagMark = 0x80;

// Gives the time as hour times 100 plus minute: 14:05 becomes 1405, and seconds are dropped. On
// failure out keeps its value.
bool HourMinute(TDateTime value, int32_t& out) {
  TDateTimeParts p;
  if (!DecodeDateTime(value.Days, p)) return false;
  out = p.Hour * 100 + p.Minute;
  return true;
}

// The scale takes a discount of d percent as the 100 - d percent to pay.
int32_t PercentToPay(int32_t d) { return d >= 1 && d <= 100 ? 100 - d : (d & 0xFF); }

// A computed field has no way to report failure here, so a time that does not decode yields 0 and
// ZeroUnusedPeriod rejects the record afterwards.
TFieldValue StartTime(const TRebateDisItem& p) {
  int32_t v = 0;
  HourMinute(p.STime, v);
  return TFieldValue(v);
}

TFieldValue EndTime(const TRebateDisItem& p) {
  int32_t v = 0;
  HourMinute(p.ETime, v);
  return TFieldValue(v);
}

// A discount of 20 goes out as 80; a value outside 1 to 100 goes out as its low 8 bits.
TFieldValue DiscountByte(const TRebateDisItem& p) { return TFieldValue(PercentToPay(p.Discount)); }

TFieldValue FlagByte(const TRebateDisItem& p) { return TFieldValue((p.Flag & 0xFF) | kFlagMark); }

// A period not in use is all zeros; one in use needs both its times.
bool ZeroUnusedPeriod(TRebateDisItem& p, std::span<uint8_t> record) {
  // The fields are already written by now, the flag mark among them, so the whole record is
  // cleared. Returning true keeps the blank record in its place.
  if (!p.isUse) {
    std::fill(record.begin(), record.end(), 0);
    return true;
  }
  int32_t v = 0;
  return HourMinute(p.STime, v) && HourMinute(p.ETime, v);
}

// Encodes each period into a scratch buffer first, purely to find a failure before the image is
// built. A record left out during building would shift the later periods to wrong places.
bool BuildDiscountTable(TKindCollection<TRebateDisItem>& periods, const TDeviceInformation& info) {
  std::vector<uint8_t> record;
  for (int32_t i = 0; i < periods.Count(); ++i) {
    if (!periods.GetItem(i).EncodeRecord(record)) {
      periods.Stream.clear();
      return false;
    }
  }
  // The qualified name calls the engine's own builder directly, bypassing any override in the
  // table type.
  return TRebateDisItem::Table().TKindEngine::BuildImage(periods, info);
}

}  // namespace

// The fields cover bytes 0 to 17 of the 24; bytes 18 to 23 have none.
const TKindTable<TRebateDisItem>& TRebateDisItem::Table() {
  using namespace kind;
  using T = TRebateDisItem;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "older time discount", kRecordSize,
      {
          {"SDate", Prop<&T::SDate>(), Field(0, 4, fcDate), NoIn(), NoOut()},
          {"STime", Computed<StartTime>(), Bcd(4, 2).Checked(), NoIn(), NoOut()},
          {"EDate", Prop<&T::EDate>(), Field(6, 4, fcDate), NoIn(), NoOut()},
          {"ETime", Computed<EndTime>(), Bcd(10, 2).Checked(), NoIn(), NoOut()},
          {"Discount", Computed<DiscountByte>(), Int(12, 1), NoIn(), NoOut()},
          // Rounded half to even like every scaled field; a negative amount
          // or one of more than 8 digits fails.
          {"DisAmt", Prop<&T::DisAmt>(), Scaled(13, 4, dsAmt).Checked(), NoIn(), NoOut()},
          {"Flag", Computed<FlagByte>(), Int(17, 1), NoIn(), NoOut()},
      },
      {.Shape = {.Head = {.Size = TRebateManager::kHeadSize, .Tag = "TIMEDISCTBL"}, .BindsDevice = false},
       .AfterEncode = ZeroUnusedPeriod,
       .BuildImage = BuildDiscountTable}); });
  return *table;
}

TRebateDisItem::TRebateDisItem() { AmtRP = 2; }

// ---------------------------------------------------------------- manager

TRebateManager::TRebateManager() { Reset(); }

// Periods 0 to 2 get id 1, periods 3 to 5 id 2, and so on up to id 45. LoadLines relies on the
// full count when it indexes periods by line number.
void TRebateManager::Reset() {
  Clear();
  for (int32_t id = 1; id <= kPeriods / kPeriodsPerId; ++id) {
    for (int32_t k = 0; k < kPeriodsPerId; ++k) {
      TRebateDisItem& item = Add();
      item.id = id;
      item.AmtRP = 2;
      item.isUse = false;
    }
  }
}

// Fields are assigned as they parse, but isUse is set last, so a line that fails halfway leaves
// its period free and it is sent as zeros.
bool TRebateManager::ReadLine(TRebateDisItem& item, const TRegionalFormat& fmt) {
  int32_t type = 0;
  if (!TRegionalFormat::ParseInt32(Splitter.Field(0), type)) return false;
  item.Flag = type == 2 ? 1 : 0;
  double start = 0, end = 0;
  if (!fmt.ParseDateTime(Splitter.Field(1), start)) return false;
  // One host column holds both date and time; the table later takes the date from SDate and the
  // hour and minute from STime.
  item.SDate.Days = item.STime.Days = start;
  if (!fmt.ParseDateTime(Splitter.Field(2), end)) return false;
  item.EDate.Days = item.ETime.Days = end;
  if (!TRegionalFormat::ParseInt32(Splitter.Field(7), item.Discount)) return false;
  if (!fmt.ParseFloat(Splitter.Field(8), item.DisAmt)) return false;
  if (!TRegionalFormat::ParseInt32(Splitter.Field(10), item.id)) return false;
  item.isUse = true;
  return true;
}

// A line that does not convert leaves the period free for the next call. With no free period left
// the line is ignored.
void TRebateManager::convertdata(const TRegionalFormat& fmt) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (!GetItem(i).isUse) {
      ReadLine(GetItem(i), fmt);
      return;
    }
  }
}

bool TRebateManager::LoadLines(std::string_view Text, const TRegionalFormat& fmt) {
  Lines.clear();
  SplitHostLines(Text, Lines);
  // Frees the periods of an earlier load; otherwise a shorter file would leave old discounts in
  // use behind its last line.
  Reset();
  const size_t n = std::min(Lines.size(), static_cast<size_t>(kPeriods));
  for (size_t i = 0; i < n; ++i) {
    if (!Splitter.Split(Lines[i])) return false;
    if (!ReadLine(GetItem(static_cast<int32_t>(i)), fmt)) return false;
  }
  return true;
}

bool TRebateManager::LoadFromText(const std::string& FileName, const TRegionalFormat& fmt) {
  std::string text;
  // The file is read before anything is reset, so a failed read changes no period.
  if (!ReadWholeFile(FileName, text)) return false;
  return LoadLines(text, fmt);
}

bool TRebateManager::BuildStream() { return BuildRecords(TDeviceInformation{}); }

TOVEM_DATA_KIND(OldDiscount) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "older time discounts",
      .Tables = {&TRebateDisItem::Table()},
      .Collection = kind::Holds<TRebateManager>(),
      .Holders = khOldFiles,
      .Routes = {
          // The sender announces the blocks (0xB1) first.
          {.Task = tcDownloadDiscount, .Direction = rdDownload, .Command = 0xB0, .Dump = "Discount.hex",
           .Scale = rsBus},
      }}; });
  return *entry;
}

}  // namespace tovem
