#include "data/old_plu.h"

#include <cmath>
#include <exception>
#include <limits>

#include "data/salerecords.h"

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

void WorkOutWire(TBaseobject& base) {
  auto& item = static_cast<TPluData&>(base);
  bool sound = true;
  sound &= SignMagnitude(item.Rebate, 8, item.WireRebate);
  item.WireBarCode = item.IsLock ? (item.BarCode | 0x80) : item.BarCode;
  sound &= TypeNibbles(item.PCSType, item.WeightUnit, item.WireUnit);
  sound &= SignMagnitude(item.ShlefTime, 16, item.WireShelfLife);
  if (item.IsUseDateTime) {
    sound &= DateDigits(item.ProudDate, item.WireFixWeight);
  } else {
    sound &= Factored(item.WeightUnit, item.FixWeight, item.WireFixWeight);
  }
  item.WireFix = item.FixUnit * 64 + item.Tolerance;
  // A production date does not take the tare's place: the tare field
  // always carries the tare.
  sound &= Factored(item.WeightUnit, item.Tare, item.WireTare);
  item.WireSound = sound;
}

bool KeepSoundRecord(TBaseobject& base, std::span<uint8_t>) { return static_cast<TPluData&>(base).WireSound; }

// The shelf life travels low byte first, unlike every other number here.
void LowByteFirst(std::span<uint8_t> field) { std::swap(field[0], field[1]); }

bool ReadInteger(const TSplitterTab& line, int32_t column, int32_t& out) {
  return TRegionalFormat::ParseInt32(line.Field(column), out);
}

}  // namespace

const TKindTable& TPluData::Table() {
  using namespace kind;
  using T = TPluData;
  static const TKindTable table(
      "older PLU", kRecordSize,
      {
          {"Name", Prop<&T::Name>(), Text(0, 30), NoIn(), NoOut()},
          {"mark30", NoProp(), Int(30, 1).Holding(0xFF), NoIn(), NoOut()},
          {"mark31", NoProp(), Int(31, 1).Holding(0x01), NoIn(), NoOut()},
          {"LFCode", Prop<&T::LFCode>(), Bcd(36, 3).Checked(), NoIn(), NoOut()},
          {"MultiLabel", Prop<&T::MultiLabel>(), Int(39, 1), NoIn(), NoOut()},
          {"Rebate", Prop<&T::WireRebate>(), Int(40, 1), NoIn(), NoOut()},
          {"Deptment", Prop<&T::Deptment>(), Bcd(41, 1).Checked(), NoIn(), NoOut()},
          {"BarCode", Prop<&T::WireBarCode>(), Int(42, 1), NoIn(), NoOut()},
          {"UnitPrice", Prop<&T::UnitPrice>(), Bcd(43, 4).Checked(), NoIn(), NoOut()},
          {"PCSType/WeightUnit", Prop<&T::WireUnit>(), Int(47, 1), NoIn(), NoOut()},
          {"ShlefTime", Prop<&T::WireShelfLife>(), Int(48, 2), NoIn(), NoOut(), {.AfterWrite = LowByteFirst}},
          {"Message1", Prop<&T::Message1>(), Int(50, 1), NoIn(), NoOut()},
          {"Message2", Prop<&T::Message2>(), Int(51, 1), NoIn(), NoOut()},
          {"FixWeight", Prop<&T::WireFixWeight>(), Bcd(52, 3).Checked(), NoIn(), NoOut()},
          {"FixUnit/Tolerance", Prop<&T::WireFix>(), Int(55, 1), NoIn(), NoOut()},
          {"Tare", Prop<&T::WireTare>(), Bcd(56, 3).Checked(), NoIn(), NoOut()},
          {"Code", Prop<&T::Code>(), Bcd(59, 5), NoIn(), NoOut()},
      },
      {.BeforeEncode = WorkOutWire, .AfterEncode = KeepSoundRecord});
  return table;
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

bool TPluDataSet::LoadFromFile(const std::string& FileName, const TRegionalFormat& fmt) {
  std::string text;
  if (!ReadWholeFile(FileName, text)) return false;
  return LoadLines(text, fmt);
}

bool TPluDataSet::BuildStream() {
  Stream.clear();
  Stream.reserve(static_cast<size_t>(Count()) * TPluData::kRecordSize);
  std::vector<uint8_t> record;
  try {
    for (int32_t i = 0; i < Count(); ++i) {
      if (!GetItem(i).EncodeRecord(record)) continue;
      Stream.insert(Stream.end(), record.begin(), record.end());
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace tovem
