#include "data/old_rebate.h"

#include <algorithm>
#include <exception>

namespace tovem {

namespace {

constexpr char kHead[] = "TIMEDISCTBL";
constexpr uint8_t kFlagMark = 0x80;

bool HourMinute(TDateTime value, int32_t& out) {
  TDateTimeParts p;
  if (!DecodeDateTime(value.Days, p)) return false;
  out = p.Hour * 100 + p.Minute;
  return true;
}

// The scale takes a discount of d percent as the 100 - d percent to pay.
int32_t PercentToPay(int32_t d) { return d >= 1 && d <= 100 ? 100 - d : (d & 0xFF); }

void WorkOutWire(TBaseobject& base) {
  auto& item = static_cast<TRebateDisItem&>(base);
  bool sound = HourMinute(item.STime, item.WireStartTime);
  sound &= HourMinute(item.ETime, item.WireEndTime);
  item.WireDiscount = PercentToPay(item.Discount);
  item.WireFlag = (item.Flag & 0xFF) | kFlagMark;
  item.WireSound = sound;
}

bool KeepSoundRecord(TBaseobject& base, std::span<uint8_t>) {
  return static_cast<TRebateDisItem&>(base).WireSound;
}

}  // namespace

const TKindTable& TRebateDisItem::Table() {
  using namespace kind;
  using T = TRebateDisItem;
  static const TKindTable table(
      "older time discount", kRecordSize,
      {
          {"SDate", Prop<&T::SDate>(), Field(0, 4, fcDate), NoIn(), NoOut()},
          {"STime", Prop<&T::WireStartTime>(), Bcd(4, 2).Checked(), NoIn(), NoOut()},
          {"EDate", Prop<&T::EDate>(), Field(6, 4, fcDate), NoIn(), NoOut()},
          {"ETime", Prop<&T::WireEndTime>(), Bcd(10, 2).Checked(), NoIn(), NoOut()},
          {"Discount", Prop<&T::WireDiscount>(), Int(12, 1), NoIn(), NoOut()},
          // Rounded half to even like every scaled field; a negative amount
          // or one of more than 8 digits fails.
          {"DisAmt", Prop<&T::DisAmt>(), Scaled(13, 4, dsAmt).Checked(), NoIn(), NoOut()},
          {"Flag", Prop<&T::WireFlag>(), Int(17, 1), NoIn(), NoOut()},
      },
      {.BeforeEncode = WorkOutWire, .AfterEncode = KeepSoundRecord});
  return table;
}

TRebateDisItem::TRebateDisItem() { AmtRP = 2; }

// ---------------------------------------------------------------- manager

TRebateManager::TRebateManager() { Reset(); }

void TRebateManager::Reset() {
  Items.Clear();
  for (int32_t id = 1; id <= kPeriods / kPeriodsPerId; ++id) {
    for (int32_t k = 0; k < kPeriodsPerId; ++k) {
      TRebateDisItem& item = Items.Add();
      item.id = id;
      item.AmtRP = 2;
      item.isUse = false;
    }
  }
}

bool TRebateManager::ReadLine(TRebateDisItem& item, const TRegionalFormat& fmt) {
  int32_t type = 0;
  if (!TRegionalFormat::ParseInt32(Splitter.Field(0), type)) return false;
  item.Flag = type == 2 ? 1 : 0;
  double start = 0, end = 0;
  if (!fmt.ParseDateTime(Splitter.Field(1), start)) return false;
  item.SDate.Days = item.STime.Days = start;
  if (!fmt.ParseDateTime(Splitter.Field(2), end)) return false;
  item.EDate.Days = item.ETime.Days = end;
  if (!TRegionalFormat::ParseInt32(Splitter.Field(7), item.Discount)) return false;
  if (!fmt.ParseFloat(Splitter.Field(8), item.DisAmt)) return false;
  if (!TRegionalFormat::ParseInt32(Splitter.Field(10), item.id)) return false;
  item.isUse = true;
  return true;
}

bool TRebateManager::LoadLines(std::string_view Text, const TRegionalFormat& fmt) {
  Lines.clear();
  SplitHostLines(Text, Lines);
  Reset();
  const size_t n = std::min(Lines.size(), static_cast<size_t>(kPeriods));
  for (size_t i = 0; i < n; ++i) {
    if (!Splitter.Split(Lines[i])) return false;
    if (!ReadLine(Items.GetItem(static_cast<int32_t>(i)), fmt)) return false;
  }
  return true;
}

bool TRebateManager::LoadFromFile(const std::string& FileName, const TRegionalFormat& fmt) {
  std::string text;
  if (!ReadWholeFile(FileName, text)) return false;
  return LoadLines(text, fmt);
}

bool TRebateManager::BuildStream() {
  Stream.assign(kHeadSize, 0);
  try {
    int32_t pos = 0;
    Encoding.Encode(fcText, TFieldValue(kHead), Stream, pos, kHeadSize);
    Stream.reserve(kStreamSize);
    std::vector<uint8_t> record;
    for (int32_t i = 0; i < Items.Count(); ++i) {
      TRebateDisItem& item = Items.GetItem(i);
      if (!item.isUse) {
        Stream.insert(Stream.end(), TRebateDisItem::kRecordSize, 0);
        continue;
      }
      if (!item.EncodeRecord(record)) {
        Stream.clear();
        return false;
      }
      Stream.insert(Stream.end(), record.begin(), record.end());
    }
  } catch (const std::exception&) {
    Stream.clear();
    return false;
  }
  return true;
}

}  // namespace tovem
