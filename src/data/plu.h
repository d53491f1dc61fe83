#pragma once
// The scale's PLU file (price look-up items): one 512-byte record per PLU,
// one host line per PLU (47 columns read, 46 written).
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TPLUItem : public TKindItem<TPLUItem> {
 public:
  static const TKindTable<TPLUItem>& Table();

  int32_t PLUNo = 0;
  int32_t Department = 0;
  int32_t GroupNo = 0;
  std::string Itemcode;
  std::string name1;
  std::string name2;
  std::string name3;
  int32_t labelno = 0;
  int32_t Auxlabeno = 0;
  int32_t barcodetype = 0;
  int32_t barcodetype1 = 0;
  // The scale's weight-unit byte carries 0x10; encoding sets that bit here
  // too, so an export after a download shows it.
  int32_t weightunit = 0;
  double unitprice = 0;
  int32_t shelfdays = 0;
  int32_t validdays = 0;
  int32_t packagerange = 0;
  int32_t packagetype = 0;
  double packageweight = 0;
  int32_t Text1 = 0;
  int32_t Text2 = 0;
  int32_t Text3 = 0;
  int32_t Text4 = 0;
  int32_t Text5 = 0;
  int32_t Text6 = 0;
  int32_t Text7 = 0;
  int32_t Text8 = 0;
  int32_t discounttbl = 0;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
  int32_t flag3 = 0;
  int32_t TareNo = 0;
  int32_t iceTbl = 0;
  TDateTime ProducedDate;
  int32_t PackedDate = 0;
  int32_t PackedTime = 0;
  int32_t IngredientsNo = 0;
  int32_t NutriFactNo = 0;
  int32_t OriginNo = 0;
  double discount = 0;
  double TareWeight = 0;
  double Link1discount = 0;
  double Link2discount = 0;
  double LimitPrice = 0;
  std::string TraceGroup;
  int32_t Messageidx = 0;
  double PackagePrice = 0;
};

class TPLUItems : public TKindCollection<TPLUItem> {};

}  // namespace tovem
