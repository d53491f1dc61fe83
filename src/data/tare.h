#pragma once
// The tare table: named tares with a type, a percentage and a weight, one
// 32-byte record each. The scale knows a tare by its position in the table,
// so the host's tare number is read but never sent.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TTareItem : public TKindItem<TTareItem> {
 public:
  static const TKindTable<TTareItem>& Table();

  int32_t TareNo = 0;
  std::string name;
  int32_t itype = 0;        // 0-65535
  double tarePercent = 0;   // a whole number 0-255 in the record
  double Tareweight = 0;    // in the weight unit, QtyRP decimals in the record
};

class TTareItems : public TKindCollection<TTareItem> {};

}  // namespace tovem
