#include "data/china_trace.h"

#include <cstring>
#include <vector>

namespace tovem {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The rate and the sales figures are held as the host's value times 100.
bool Hundredfold(std::string_view text, const TRegionalFormat& fmt, TFieldValue& value) {
  double x = 0;
  if (!fmt.ParseFloat(text, x)) return false;
  value = TFieldValue(x * 100);
  return true;
}

// A date yyyyMMdd loses its century.
bool StockDate(std::string_view text, const TRegionalFormat& fmt, TFieldValue& value) {
  value = TFieldValue(text.size() == 8 ? text.substr(2) : text);
  return true;
}

bool Sent(TChinaTraceItem& item, std::vector<uint8_t>& scratch) {
  return !Trimmed(item.Group).empty() && item.EncodeRecord(scratch);
}

}  // namespace

const TKindTable& TBusEntItem::Table() {
  using namespace kind;
  using T = TBusEntItem;
  // The host file lists the stall name before the stall record number.
  static const TKindTable table(
      "China business entity", 96,
      {
          {"CardNo", Prop<&T::CardNo>(), Text(0, 10), In(0).Trimmed(), Out(0)},
          {"StallRecNo", Prop<&T::StallRecNo>(), Text(16, 13), In(2).Trimmed(), Out(2)},
          {"StallName", Prop<&T::StallName>(), Text(32, 32), In(1).Trimmed(), Out(1)},
          {"IdNo", Prop<&T::IdNo>(), Text(64, 18), In(3).Trimmed(), Out(3)},
          {"LinkPhone", Prop<&T::LinkPhone>(), Text(82, 14), In(4).Trimmed(), Out(4)},
      });
  return table;
}

const TKindTable& TMarketItem::Table() {
  using namespace kind;
  using T = TMarketItem;
  static const TKindTable table(
      "China market", 79,
      {
          {"MarketNo", Prop<&T::MarketNo>(), Text(0, 13), In(0).Trimmed(), Out(0)},
          {"MarketName", Prop<&T::MarketName>(), Text(13, 60), In(1).Trimmed(), Out(1)},
          {"stallno", Prop<&T::stallno>(), Text(73, 6), In(2).Trimmed(), Out(2)},
      });
  return table;
}

const TKindTable& TChinaOriinfoItem::Table() {
  using namespace kind;
  using T = TChinaOriinfoItem;
  static const TKindTable table(
      "China origin information", 128,
      {
          {"StrIndex", Prop<&T::StrIndex>(), Text(0, 6), In(0).Trimmed(), Out(0)},
          {"Str", Prop<&T::Str>(), Text(6, 60), In(1).Trimmed(), Out(1)},
      });
  return table;
}

const TKindTable& TChinaTraceItem::Table() {
  using namespace kind;
  using T = TChinaTraceItem;
  // The export puts the business entity code before the group.
  static const TKindTable table(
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
      });
  return table;
}

bool TChinaTraceItems::BuildRecords(const TDeviceInformation& Info) {
  static const char kTag[] = "CHINESE TRACE V1";
  Stream.assign(static_cast<size_t>(kHeaderSize), 0);
  std::memcpy(Stream.data(), kTag, 16);
  std::vector<uint8_t> scratch;
  int32_t sent = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TChinaTraceItem& item = GetItem(i);
    item.BindDevice(Info);
    if (!Sent(item, scratch)) continue;
    if (++sent > kMaxRecords) {
      Stream.clear();
      return false;
    }
    Stream.insert(Stream.end(), scratch.begin(), scratch.begin() + item.BufferLength);
  }
  Stream[16] = static_cast<uint8_t>(sent >> 8);
  Stream[17] = static_cast<uint8_t>(sent);
  return true;
}

bool TChinaTraceItems::BuildTraceMap() {
  std::vector<uint8_t> body, scratch;
  int32_t used = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TChinaTraceItem& item = GetItem(i);
    if (!Sent(item, scratch)) continue;
    if (++used > kMaxRecords) {
      Stream.clear();
      return false;
    }
    // The group as the record has it, then the record's position.
    body.insert(body.end(), scratch.begin(), scratch.begin() + 3);
    body.push_back(static_cast<uint8_t>(used >> 8));
    body.push_back(static_cast<uint8_t>(used));
    body.insert(body.end(), 3, 0);
  }
  Stream.assign({0xA5, 0x00, static_cast<uint8_t>(used >> 8), static_cast<uint8_t>(used), 0, 0, 0, 0});
  Stream.insert(Stream.end(), body.begin(), body.end());
  return true;
}

}  // namespace tovem
