#pragma once
// The older (kind-1) scales' time discount table "TIMEDISCTBL": a 16-byte
// head and 135 periods of 24 bytes (45 discount ids with three periods
// each), 3256 bytes in all. A period's place on the scale is its line in
// the host file; its id is read but never sent. Download only.
//
// Host columns read (the newer scales' time discount file): 0 the period
// type (2 sets the flag), 1 start, 2 end, 7 discount in percent, 8 discount
// amount, 10 id. Columns 3 to 6 and 9 are not read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/datakind_table.h"

namespace tovem {

class TRebateDisItem : public TKindItem<TRebateDisItem> {
 public:
  static constexpr int32_t kRecordSize = 24;
  static const TKindTable<TRebateDisItem>& Table();

  TRebateDisItem();

  int32_t id = 0;
  TDateTime SDate;  // its date is sent
  TDateTime STime;  // its time is sent
  TDateTime EDate;
  TDateTime ETime;
  int32_t Discount = 0;
  double DisAmt = 0;  // scaled by AmtRP (2)
  int32_t Flag = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  // A period not in use is sent as zeros.
  bool isUse = false;

};

// The 135 periods; the manager of the table.
class TRebateManager : public TKindCollection<TRebateDisItem> {
 public:
  static constexpr int32_t kPeriods = 135;
  static constexpr int32_t kPeriodsPerId = 3;
  static constexpr int32_t kHeadSize = 16;
  static constexpr int32_t kStreamSize = kHeadSize + kPeriods * TRebateDisItem::kRecordSize;

  TRebateManager();

  // 1: the "TIMEDISCTBL" form, the only one built.
  uint8_t Format = 1;

  // 135 empty periods, three for each id from 1 to 45.
  void Reset();
  // Reads the host file into the periods: line i fills period i, lines past
  // the 135th are ignored. False when the file cannot be read (the periods
  // are then left as they were) or a line does not convert (reading stops
  // there; the periods before it stay in use, the others are empty).
  bool LoadFromText(const std::string& FileName, const TRegionalFormat& fmt) override;
  bool LoadFromFile(const std::string& FileName, const TRegionalFormat& fmt) { return LoadFromText(FileName, fmt); }
  bool LoadLines(std::string_view Text, const TRegionalFormat& fmt);
  // The head and the 135 records into Stream. Periods are known by their
  // place, so a period in use that cannot be encoded fails the whole table
  // (Stream is then empty) rather than move the ones after it.
  bool BuildStream();

  // One period from the line just split into Splitter (the next free one).
  void convertdata(const TRegionalFormat& fmt) override;

 private:
  bool ReadLine(TRebateDisItem& item, const TRegionalFormat& fmt);
};

}  // namespace tovem
