#pragma once
// The older (kind-1) scales' PLU table: the same host PLU file as the newer
// scales', ten of its columns, one 64-byte record per PLU. Download only.
//
// Host columns read: 0 PLU number (as a number and as the item code's
// text), 1 department, 4 name, 7 label number, 9 barcode type, 10 weight
// unit, 11 unit price, 12 shelf days, 33 tare, 37 message number.
//
// The record mixes BCD digits with binary bytes; a few bytes are made of
// two properties or carry a sign of their own, and the weights are scaled
// by their unit's factor: those fields are computed by named hooks beside
// the table. A record that cannot say what its line says (a number that
// does not fit its digits, a weight unit without a factor) is left out.
#include <cstdint>
#include <string>
#include <vector>

#include "data/datakind_table.h"

namespace tovem {

class TPluData : public TKindItem<TPluData> {
 public:
  static constexpr int32_t kRecordSize = 64;
  static const TKindTable<TPluData>& Table();

  std::string Name;
  int32_t LFCode = 0;
  std::string Code;
  int32_t BarCode = 0;
  // Hundredths, whatever decimals the scale has.
  int64_t UnitPrice = 0;
  int32_t WeightUnit = 0;
  int32_t Deptment = 0;
  double Tare = 0;
  int32_t ShlefTime = 0;
  int32_t FixUnit = 0;
  double FixWeight = 0;
  int32_t Tolerance = 0;
  int32_t Message1 = 0;
  int32_t Message2 = 0;
  int32_t PCSType = 0;
  int32_t MultiLabel = 0;
  int32_t Rebate = 0;
  int32_t Account = 0;
  int32_t PluKey = 0;
  TDateTime ProudDate;
  bool IsLock = false;
  bool IsUseDateTime = false;
  bool IsUseMsg2 = false;

  // Copies Name and LFCode.
  void Assign(const TPluData& other);
};

class TPluDataSet : public TKindCollection<TPluData> {
 public:
  // Clears the collection and reads the host PLU file, one PLU a line. False
  // when the file cannot be read (the collection is then left as it was) or
  // when a line does not convert: reading stops there, the PLUs before it
  // stay and the last one is only partly filled.
  bool LoadFromText(const std::string& FileName, const TRegionalFormat& fmt) override;
  bool LoadFromFile(const std::string& FileName, const TRegionalFormat& fmt) { return LoadFromText(FileName, fmt); }
  // The same for a host text already in memory.
  bool LoadLines(std::string_view Text, const TRegionalFormat& fmt);
  // One record per PLU in collection order into Stream; a PLU whose record
  // cannot be encoded is left out. The records do not depend on the scale.
  bool BuildStream();

  // Adds one PLU and fills it from the line just split into Splitter.
  void convertdata(const TRegionalFormat& fmt) override;

 private:
  bool ReadLine(TPluData& item, const TRegionalFormat& fmt);
};

}  // namespace tovem
