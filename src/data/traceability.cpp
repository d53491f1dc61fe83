#include "data/traceability.h"

#include <algorithm>
#include <cctype>

namespace tovem {

namespace {

constexpr const char* kNoDate = "000000";

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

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
  char digits[7];
  digits[0] = static_cast<char>('0' + p.Year / 10 % 10);
  digits[1] = static_cast<char>('0' + p.Year % 10);
  digits[2] = static_cast<char>('0' + p.Month / 10);
  digits[3] = static_cast<char>('0' + p.Month % 10);
  digits[4] = static_cast<char>('0' + p.Day / 10);
  digits[5] = static_cast<char>('0' + p.Day % 10);
  digits[6] = 0;
  value = TFieldValue(std::string(digits, 6));
  return true;
}

bool StartsWithDatabaseHeader(std::span<const uint8_t> s) {
  if (s.size() < static_cast<size_t>(TTraceabilityItems::kHeaderSize)) return false;
  if (s[254] != 'V' || s[255] != '3') return false;
  return std::all_of(s.begin(), s.begin() + 253, [](uint8_t b) { return b == 0; });
}

}  // namespace

const TKindTable& TTraceabilityItem::Table() {
  using namespace kind;
  using T = TTraceabilityItem;
  static const TKindTable table(
      "traceability", 64,
      {
          {"llfcode", Prop<&T::llfcode>(), Bcd(0, 3).Checked(), In(0).Trimmed(), Out(0)},
          {"pcode", Prop<&T::pcode>(), Text(3, 25), In(1).Trimmed(), Out(1)},
          // Byte 28 stays zero; the flag keeps its low 8 bits.
          {"flag", Prop<&T::flag>(), Int(29, 1).Unsigned(), In(2), Out(2)},
          {"pStock", Prop<&T::pStock>(), ScaledInt(30, 4, dsQty).Checked(), In(3), Out(3)},
          {"sWeight", Prop<&T::sWeight>(), ScaledInt(34, 4, dsQty).Checked(), In(4), Out(4)},
          {"Total", Prop<&T::Total>(), ScaledInt(38, 4, dsAmt).Checked(), In(5), Out(5)},
          {"count", Prop<&T::count>(), Int(42, 2).Unsigned(), In(6), Out(6)},
          {"Date", Prop<&T::Date>(), Bcd(44, 3), In(7).Trimmed().Via(ReadDate), Out(7)},
          {"traceBmp", Prop<&T::traceBmp>(), Int(47, 2).Unsigned(), In(8), Out(8)},
          {"BornCountryTblIdx", Prop<&T::BornCountryTblIdx>(), Int(49, 1).Unsigned(), In(9), Out(9)},
          {"BredCountryTblIdx", Prop<&T::BredCountryTblIdx>(), Int(50, 1).Unsigned(), In(10), Out(10)},
          {"SlaughterhouseTblIdx", Prop<&T::SlaughterhouseTblIdx>(), Int(51, 1).Unsigned(), In(11), Out(11)},
          {"CuttingHallTblIdx", Prop<&T::CuttingHallTblIdx>(), Int(52, 1).Unsigned(), In(12), Out(12)},
          // Bytes 53-63 stay zero.
      });
  return table;
}

bool TTraceabilityItem::EncodeMapEntry(std::vector<uint8_t>& Entry, int32_t Number) {
  Entry.assign(8, 0);
  int32_t pos = 0;
  if (!Encoding.Encode(fcBcd, TFieldValue(llfcode), Entry, pos, 3, 0, fmChecked)) return false;
  return Encoding.Encode(fcInteger, TFieldValue(Number), Entry, pos, 2, 0, fmChecked | fmUnsigned);
}

bool TTraceabilityItems::Sent(TTraceabilityItem& item, std::vector<uint8_t>& scratch) {
  return !Trimmed(item.pcode).empty() && item.EncodeRecord(scratch);
}

bool TTraceabilityItems::BuildRecords(const TDeviceInformation& Info) {
  Stream.assign(static_cast<size_t>(kHeaderSize), 0);
  Stream[254] = 'V';
  Stream[255] = '3';
  std::vector<uint8_t> scratch;
  int32_t sent = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TTraceabilityItem& item = GetItem(i);
    item.BindDevice(Info);
    // Amounts of this table follow the scale's extra decimal places.
    item.AmtRP = Info.ExtraRP;
    if (!Sent(item, scratch)) continue;
    if (++sent > kMaxRecords) {
      Stream.clear();
      return false;
    }
    Stream.insert(Stream.end(), scratch.begin(), scratch.begin() + item.BufferLength);
  }
  Stream[253] = static_cast<uint8_t>(sent);
  return true;
}

void TTraceabilityItems::NumberItems() {
  for (int32_t i = 0; i < Count(); ++i) GetItem(i).id = i + 1;
}

bool TTraceabilityItems::BuildTraceIndex() {
  NumberItems();
  std::vector<uint8_t> body;
  std::vector<uint8_t> scratch, entry;
  int32_t used = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TTraceabilityItem& item = GetItem(i);
    if (!Sent(item, scratch)) continue;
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

bool TTraceabilityItems::LoadRecords(std::span<const uint8_t> Source) {
  if (StartsWithDatabaseHeader(Source)) Source = Source.subspan(static_cast<size_t>(kHeaderSize));
  return TKindCollection<TTraceabilityItem>::LoadRecords(Source);
}

}  // namespace tovem
