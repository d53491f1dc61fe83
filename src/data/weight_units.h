#pragma once
// Weight-unit names and advertising lines, only downloaded: both records
// start with the marker AA 55 and hold one fixed-width text. Their decoders
// and exports complete the collection interface.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TWeightUnit : public TKindItem<TWeightUnit> {
 public:
  static const TKindTable<TWeightUnit>& Table();
  int32_t id = 0;
  std::string caption;
  std::string WeightName;  // read only by the cloud bridge
};

// A unit keeps its place by position: a blank caption still sends its
// (empty) record.
class TWeightUnits : public TKindCollection<TWeightUnit> {};

class TAdvertising : public TKindItem<TAdvertising> {
 public:
  static const TKindTable<TAdvertising>& Table();
  std::string caption;
};

class TAdvertisings : public TKindCollection<TAdvertising> {};

}  // namespace tovem
