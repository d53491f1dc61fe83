/*
 * Lays traceability items, discount rules and nutrition rows out as fixed-size byte records, and
 * turns traceability records back into items. Each writer wraps the caller's span in a
 * TRecordWriter and puts its values at fixed offsets, so those offsets and the record sizes in the
 * header must change together. Bytes that no field covers are left as they are, which is why
 * callers pass zero-filled spans.
 */
#include "cloud/cloud_image_records.h"

#include <algorithm>

#include "cloud/cloud_records.h"
#include "data/discount.h"
#include "data/nutrition.h"
#include "data/regional.h"
#include "data/traceability.h"

namespace tovem::cloud {

namespace {

// Six digits yyMMdd as a day number at midnight of 20yy.
bool ReadSixDigitDate(const std::string& text, double& value) {
  if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // For "240315" the pairs are 24, 3 and 15, hence 15 March 2024. Month and day are not
  // range-checked here; the result of EncodeDateTime decides.
  const auto pair = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  TDateTimeParts parts;
  parts.Year = 2000 + pair(0);
  parts.Month = pair(2);
  parts.Day = pair(4);
  return EncodeDateTime(parts, value);
}

}  // namespace

// The regional format gets the first try, so a six-digit text it accepts is not read as yyMMdd.
// When both attempts fail, whatever they left in value is dropped.
double TraceabilityDate(const std::string& Date, const TRegionalFormat& fmt, double now) {
  double value = 0;
  if (fmt.ParseDateTime(Date, value)) return value;
  if (ReadSixDigitDate(Date, value)) return value;
  return now;
}

// ---------------------------------------------------------------- traceability

void WriteTraceabilityRecord(const TTraceabilityItem& item, std::span<uint8_t> record, const TRegionalFormat& fmt,
                             double now) {
  TRecordWriter w(record);
  w.Int32(0, item.id);
  w.Text(4, item.llfcode);
  // The scale keys its records by the number; a code that spells none is 0.
  int32_t number = 0;
  // Zero is set again so that nothing a failed parse may have stored reaches the record. A code
  // "ABC" goes out with number 0 and is read back as "0".
  if (!TRegionalFormat::ParseInt32(item.llfcode, number)) number = 0;
  w.Int32(260, number);
  w.Int32(264, item.BornCountryTblIdx);
  w.Int32(268, item.BredCountryTblIdx);
  w.Int32(272, item.SlaughterhouseTblIdx);
  w.Int32(276, item.CuttingHallTblIdx);
  w.Text(280, item.pcode);
  w.Int32(536, item.flag);
  w.Double(540, item.pStock);
  w.Double(548, item.sWeight);
  w.Double(556, item.Total);
  w.Int32(564, item.count);
  w.Double(568, TraceabilityDate(item.Date, fmt, now));
  w.Int32(576, item.traceBmp);
}

void ReadTraceabilityRecord(std::span<const uint8_t> record, TTraceabilityItem& item, const TRegionalFormat& fmt) {
  const TRecordReader r(record);
  item.id = r.Int32(0);
  // The number is what the scale keeps; the text beside it is not read.
  item.llfcode = TRegionalFormat::FormatInt(r.Int32(260));
  item.BornCountryTblIdx = r.Int32(264);
  item.BredCountryTblIdx = r.Int32(268);
  item.SlaughterhouseTblIdx = r.Int32(272);
  item.CuttingHallTblIdx = r.Int32(276);
  item.pcode = r.Text(280);
  item.flag = r.Int32(536);
  item.pStock = r.Double(540);
  item.sWeight = r.Double(548);
  item.Total = r.Double(556);
  item.count = r.Int32(564);
  item.Date = fmt.FormatDateTime(r.Double(568));
  item.traceBmp = r.Int32(576);
}

// ---------------------------------------------------------------- discounts

void WriteDiscountDetailRecord(const TDiscountItem& item, int32_t index, std::span<uint8_t> record) {
  // Indexes 0, 1, 2 and 3 give positions 1, 2, 3 and 1. Bytes 8 to 271 and 340 to 595 are not
  // written.
  TRecordWriter w(record);
  w.Int32(0, item.id);
  // The scale pages its rules in threes; the position is the place in one.
  w.Int32(4, index % 3 + 1);
  w.Double(272, item.SDateTime.Days);
  w.Double(280, item.EDateTime.Days);
  w.Int32(288, item.itype);
  w.Double(292, item.discount);
  w.Double(300, item.discountAmt);
  w.Double(308, item.MinWeight);
  w.Double(316, item.MaxWeight);
  w.Double(324, item.MinAmt);
  w.Double(332, item.MaxAmt);
  w.Int32(596, item.flag);
}

void WriteDiscountMasterRecord(int32_t id, std::span<uint8_t> record) {
  TRecordWriter w(record);
  w.Int32(0, id);
  w.DecimalText(4, id);
}

// ---------------------------------------------------------------- nutrition

void WritePluNutritionItemRecord(const TNutritionItem& row, std::span<uint8_t> record) {
  TRecordWriter w(record);
  w.Int32(0, row.nMainID);
  w.Int32(4, row.ElementID);
  w.Text(8, row.sCaption);
  w.Double(264, row.Value);
  w.Double(272, row.per);
  w.Text(280, row.sUnit);
  w.Int32(540, row.NextTblIdx);
  w.Text(552, row.PLUNo);
}

// RunRecords passes only the first row of a run of equal nMainID, so texts that differ in later
// rows do not reach the scale's main table. Bytes 1028 to 1283 are not written.
void WritePluNutritionMainRecord(const TNutritionItem& row, std::span<uint8_t> record) {
  TRecordWriter w(record);
  w.Int32(0, row.nMainID);
  w.Text(4, row.PLUNo);
  w.Text(260, row.des);
  w.Text(516, row.servingsize);
  w.Text(772, row.servingper);
}

}  // namespace tovem::cloud
