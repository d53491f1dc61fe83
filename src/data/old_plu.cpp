#include "data/old_plu.h"

#include <cmath>
#include <exception>
#include <limits>

#include "data/datakind_route.h"
#include "data/decimal_scaling.h"
#include "data/salerecords.h"
#include "platform/immortal.h"

namespace tovem {

namespace {

// A byte or word whose top bit is the sign and whose other bits are the
// magnitude. False when the magnitude needs the sign bit.
bool SignMagnitude(int64_t value, int bits, int32_t& out) {
  const int64_t sign = int64_t{1} << (bits - 1);
  const int64_t magnitude = value < 0 ? -value : value;
  if (magnitude >= sign) return false;
  out = static_cast<int32_t>(value < 0 ? (magnitude | sign) : magnitude);
  return true;
}

// round(factor of the unit x weight), half to even. Every factor is a
// power of ten, so the product is scaled exactly, as the engine scales
// decimal places. False for a unit without a factor or a product that does
// not fit.
bool Factored(int32_t unit, double weight, int64_t& out) {
  if (unit < 0 || unit >= static_cast<int32_t>(WeightUnitFactor.size())) return false;
  int decimals = 0;
  for (int32_t f = WeightUnitFactor[static_cast<size_t>(unit)]; f > 1; f /= 10) ++decimals;
  return ScaleToInt64(weight, decimals, out);
}

// The unit's nibble holds 0..15; units above 12 have no factor anyway.
bool TypeNibbles(int32_t pcs, int32_t unit, int32_t& out) {
  if (pcs < 0 || pcs > 15 || unit < 0 || unit > 15) return false;
  out = pcs * 16 + unit;
  return true;
}

// A production date as the six digits YYMMDD read as a number.
bool DateDigits(TDateTime date, int64_t& out) {
  TDateTimeParts p;
  if (!DecodeDateTime(date.Days, p)) return false;
  out = (p.Year % 100) * 10000 + p.Month * 100 + p.Day;
  return true;
}

// The fields a property does not give as it stands. Each is what the
// record carries; PluFits says whether all of them could be worked out.
TFieldValue RebateByte(const TPluData& p) {
  int32_t v = 0;
  SignMagnitude(p.Rebate, 8, v);
  return TFieldValue(v);
}

TFieldValue BarCodeByte(const TPluData& p) { return TFieldValue(p.IsLock ? (p.BarCode | 0x80) : p.BarCode); }

TFieldValue UnitByte(const TPluData& p) {
  int32_t v = 0;
  TypeNibbles(p.PCSType, p.WeightUnit, v);
  return TFieldValue(v);
}

TFieldValue ShelfLifeWord(const TPluData& p) {
  int32_t v = 0;
  SignMagnitude(p.ShlefTime, 16, v);
  return TFieldValue(v);
}

// A production date takes the fixed weight's place as YYMMDD.
bool FixWeightDigits(const TPluData& p, int64_t& out) {
  return p.IsUseDateTime ? DateDigits(p.ProudDate, out) : Factored(p.WeightUnit, p.FixWeight, out);
}

TFieldValue FixWeightField(const TPluData& p) {
  int64_t v = 0;
  FixWeightDigits(p, v);
  return TFieldValue(static_cast<long long>(v));
}

TFieldValue FixByte(const TPluData& p) { return TFieldValue(p.FixUnit * 64 + p.Tolerance); }

// The tare field always carries the tare, a production date or not.
TFieldValue TareField(const TPluData& p) {
  int64_t v = 0;
  Factored(p.WeightUnit, p.Tare, v);
  return TFieldValue(static_cast<long long>(v));
}

bool PluFits(TPluData& p, std::span<uint8_t>) {
  int32_t word = 0;
  int64_t digits = 0;
  return SignMagnitude(p.Rebate, 8, word) && TypeNibbles(p.PCSType, p.WeightUnit, word) &&
         SignMagnitude(p.ShlefTime, 16, word) && FixWeightDigits(p, digits) &&
         Factored(p.WeightUnit, p.Tare, digits);
}

// The shelf life travels low byte first, unlike every other number here.
void LowByteFirst(std::span<uint8_t> field) { std::swap(field[0], field[1]); }

bool ReadInteger(const TSplitterTab& line, int32_t column, int32_t& out) {
  return TRegionalFormat::ParseInt32(line.Field(column), out);
}

}  // namespace

const TKindTable<TPluData>& TPluData::Table() {
  using namespace kind;
  using T = TPluData;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "older PLU", kRecordSize,
      {
          {"Name", Prop<&T::Name>(), Text(0, 30), NoIn(), NoOut()},
          {"mark30", NoProp(), Int(30, 1).Holding(0xFF), NoIn(), NoOut()},
          {"mark31", NoProp(), Int(31, 1).Holding(0x01), NoIn(), NoOut()},
          {"LFCode", Prop<&T::LFCode>(), Bcd(36, 3).Checked(), NoIn(), NoOut()},
          {"MultiLabel", Prop<&T::MultiLabel>(), Int(39, 1), NoIn(), NoOut()},
          {"Rebate", Computed<RebateByte>(), Int(40, 1), NoIn(), NoOut()},
          {"Deptment", Prop<&T::Deptment>(), Bcd(41, 1).Checked(), NoIn(), NoOut()},
          {"BarCode", Computed<BarCodeByte>(), Int(42, 1), NoIn(), NoOut()},
          {"UnitPrice", Prop<&T::UnitPrice>(), Bcd(43, 4).Checked(), NoIn(), NoOut()},
          {"PCSType/WeightUnit", Computed<UnitByte>(), Int(47, 1), NoIn(), NoOut()},
          {"ShlefTime", Computed<ShelfLifeWord>(), Int(48, 2), NoIn(), NoOut(), {.AfterWrite = LowByteFirst}},
          {"Message1", Prop<&T::Message1>(), Int(50, 1), NoIn(), NoOut()},
          {"Message2", Prop<&T::Message2>(), Int(51, 1), NoIn(), NoOut()},
          {"FixWeight", Computed<FixWeightField>(), Bcd(52, 3).Checked(), NoIn(), NoOut()},
          {"FixUnit/Tolerance", Computed<FixByte>(), Int(55, 1), NoIn(), NoOut()},
          {"Tare", Computed<TareField>(), Bcd(56, 3).Checked(), NoIn(), NoOut()},
          {"Code", Prop<&T::Code>(), Bcd(59, 5), NoIn(), NoOut()},
      },
      {.Shape = {.BindsDevice = false}, .AfterEncode = PluFits}); });
  return *table;
}

void TPluData::Assign(const TPluData& other) {
  Name = other.Name;
  LFCode = other.LFCode;
}

// ---------------------------------------------------------------- collection

bool TPluDataSet::ReadLine(TPluData& item, const TRegionalFormat& fmt) {
  const TSplitterTab& line = Splitter;
  item.PluKey = 0;
  item.Name = line.Field(4);
  if (!ReadInteger(line, 0, item.LFCode)) return false;
  item.Code = line.Field(0);
  if (!ReadInteger(line, 9, item.BarCode)) return false;
  double price = 0;
  if (!fmt.ParseFloat(line.Field(11), price)) price = 0;
  // A price too large for any field keeps its record out rather than wrap.
  if (!ScaleToInt64(price, 2, item.UnitPrice)) item.UnitPrice = std::numeric_limits<int64_t>::max();
  if (!ReadInteger(line, 10, item.WeightUnit)) return false;
  item.PCSType = 0;
  if (!ReadInteger(line, 1, item.Deptment)) return false;
  if (!fmt.ParseFloat(line.Field(33), item.Tare)) return false;
  if (!ReadInteger(line, 12, item.ShlefTime)) return false;
  item.FixUnit = 0;
  item.FixWeight = 0;
  item.Tolerance = 0;
  if (!ReadInteger(line, 7, item.MultiLabel)) return false;
  if (!ReadInteger(line, 37, item.Message1)) return false;
  item.Message2 = 0;
  return true;
}

void TPluDataSet::convertdata(const TRegionalFormat& fmt) { ReadLine(Add(), fmt); }

bool TPluDataSet::LoadLines(std::string_view Text, const TRegionalFormat& fmt) {
  Clear();
  Lines.clear();
  SplitHostLines(Text, Lines);
  for (const std::string& line : Lines) {
    if (!Splitter.Split(line)) return false;
    if (!ReadLine(Add(), fmt)) return false;
  }
  return true;
}

bool TPluDataSet::LoadFromText(const std::string& FileName, const TRegionalFormat& fmt) {
  std::string text;
  if (!ReadWholeFile(FileName, text)) return false;
  return LoadLines(text, fmt);
}

bool TPluDataSet::BuildStream() { return BuildRecords(TDeviceInformation{}); }

TOVEM_DATA_KIND(OldPlu) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "older PLU",
      .Tables = {&TPluData::Table()},
      .Collection = kind::Holds<TPluDataSet>(),
      .Holders = khOldFiles,
      .Routes = {
          // No clear before the blocks: the older scales overwrite by place.
          {.Task = tcDownloadPLUData, .Direction = rdDownload, .Command = 11, .Dump = "plu.hex", .Scale = rsBus},
      }}; });
  return *entry;
}

}  // namespace tovem
