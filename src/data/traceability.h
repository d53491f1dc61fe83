#pragma once
// The traceability table: one 64-byte record per coded item, tying an LF
// code to a traceability code, quantities, a date and the indexes of the
// countries, slaughterhouse and cutting hall. Its download is two images:
// the database (a 256-byte head tagged "V3" with the record count, then the
// records) and the map (an 8-byte head and 256 entries of 8 bytes giving
// each LF code its record's position in the database).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/datakind_table.h"

namespace tovem {

class TTraceabilityItem : public TKindItem<TTraceabilityItem> {
 public:
  static const TKindTable<TTraceabilityItem>& Table();

  int32_t BornCountryTblIdx = 0;
  int32_t BredCountryTblIdx = 0;
  int32_t SlaughterhouseTblIdx = 0;
  int32_t CuttingHallTblIdx = 0;
  std::string llfcode;
  // An item whose code is blank is not sent.
  std::string pcode;
  int32_t flag = 0;
  double pStock = 0;
  double sWeight = 0;
  double Total = 0;
  int32_t count = 0;
  // Six digits yyMMdd; "000000" when the host gave no date.
  std::string Date = "000000";
  int32_t traceBmp = 0;
  // Position in the collection plus 1 (NumberItems); in neither the record
  // nor the host file.
  int32_t id = 0;

  // The 8-byte map entry of this item under record number Number.
  bool EncodeMapEntry(std::vector<uint8_t>& Entry, int32_t Number);
};

class TTraceabilityItems : public TKindCollection<TTraceabilityItem> {
 public:
  // The map image in place of the database (the kind's second image).
  bool BuildTraceIndex();
  void NumberItems();

  static constexpr int32_t kHeadSize = 256;
  // The head counts the records in one byte.
  static constexpr int32_t kMaxRecords = 255;
  static constexpr int32_t kMapEntries = 256;
};

}  // namespace tovem
