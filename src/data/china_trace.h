#pragma once
// The China traceability tables: three directories of fixed-width texts
// (business entities, markets, origin information texts) sent as they are,
// and the trace database with its map. The database is a 256-byte header
// ("CHINESE TRACE V1" and the record count) followed by one 256-byte record
// per trace group; the map an 8-byte header (0xA5) and one 8-byte entry per
// record giving its group the record's position. No task uploads these
// kinds; their readers and exports complete the collection interface.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TBusEntItem : public TKindItem<TBusEntItem> {
 public:
  static const TKindTable<TBusEntItem>& Table();
  std::string CardNo;
  std::string StallRecNo;
  std::string StallName;
  std::string IdNo;
  std::string LinkPhone;
};
class TBusEntItems : public TKindCollection<TBusEntItem> {};

class TMarketItem : public TKindItem<TMarketItem> {
 public:
  static const TKindTable<TMarketItem>& Table();
  std::string MarketNo;
  std::string MarketName;
  std::string stallno;
};
class TMarketItems : public TKindCollection<TMarketItem> {};

class TChinaOriinfoItem : public TKindItem<TChinaOriinfoItem> {
 public:
  static const TKindTable<TChinaOriinfoItem>& Table();
  std::string StrIndex;
  std::string Str;
};
class TChinaOriInfoItems : public TKindCollection<TChinaOriinfoItem> {};

class TChinaTraceItem : public TKindItem<TChinaTraceItem> {
 public:
  static const TKindTable<TChinaTraceItem>& Table();
  // Neither read nor stored.
  int32_t id = 0;
  // The key: up to six digits; an item without one is not sent.
  std::string Group;
  std::string BusentCode;
  std::string traceCode;
  std::string pcode;
  double intoStock = 0;
  // Six digits yyMMdd.
  std::string intoDate;
  int32_t useful_life = 0;
  std::string ProducingArea;
  std::string describe;
  // The host's rate, sold weight and sold amount times 100.
  double floatrate = 0;
  std::string otherwise;
  double saleWeight = 0;
  int32_t saleCount = 0;
  double saleAmt = 0;
};

// The database is the kind's image; the map, its second image, has one
// entry per record of the database, carrying the record's position there.
class TChinaTraceItems : public TKindCollection<TChinaTraceItem> {
 public:
  bool BuildTraceMap() { return BuildSecondImage(TDeviceInformation()); }
};

}  // namespace tovem
