#pragma once
// The time discount table of the VIRI-link and cloud-served scales: rules
// with a type, a period, weight and amount bounds, a discount and a flag.
// The image is a 128-byte head carrying "TIMEDISCTBL", then 42-byte records
// in pages of three, each full page followed by two zero bytes. Rules are
// known on the scale by their position; the host's rule number (`id`) stays
// on the host side.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TDiscountItem : public TKindItem<TDiscountItem> {
 public:
  static const TKindTable<TDiscountItem>& Table();

  int32_t itype = 0;
  TDateTime SDateTime;
  TDateTime EDateTime;
  double MinWeight = 0;
  double MaxWeight = 0;
  double MinAmt = 0;
  double MaxAmt = 0;
  int32_t discount = 0;
  double discountAmt = 0;
  int32_t flag = 0;
  int32_t id = 0;
};

// An upload is read whole whether its pages carry the two zero bytes or
// not; a rule that does not decode (an all-zero record) is dropped.
class TDiscountItems : public TKindCollection<TDiscountItem> {
 public:
  static constexpr int32_t kHeadSize = 128;
  static constexpr int32_t kRecordsPerPage = 3;
  static constexpr int32_t kPageTrailer = 2;
};

}  // namespace tovem
