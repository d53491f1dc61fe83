#pragma once
// The nutrition elements that nutrition rows refer to by number: caption,
// daily value, unit and two display flags, one 64-byte record each. The
// record has no number; the export numbers the elements by position.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TNutritionInfoItem : public TKindItem<TNutritionInfoItem> {
 public:
  static const TKindTable<TNutritionInfoItem>& Table();

  // The unit text that stands for no unit.
  static constexpr const char* kNoUnit = "<None>";

  int32_t flag = 0;  // the record's flag byte, made from bit0 and bit1
  int32_t bit0 = 0;
  int32_t bit1 = 0;
  double DailyValue = 0;
  int32_t Id = 0;  // from the host file, not in the record
  std::string Caption;
  std::string sUnit;
};

class TNutritionInfoItems : public TKindCollection<TNutritionInfoItem> {
 public:
  // The first column is the element's position from 1, not its Id, so an
  // uploaded table numbers its elements 1, 2, 3 and so on.
  void FillLines(const TRegionalFormat& fmt) override;
  int32_t LineColumns() const override { return TNutritionInfoItem::Table().ExportColumns() + 1; }
};

}  // namespace tovem
