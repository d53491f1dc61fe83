#pragma once
// The cloud records of the traceability table, the time discounts and the
// PLU nutrition tables, written (and for traceability read) at their byte
// offsets over the shared record writer and reader.
#include <cstdint>
#include <span>
#include <string>

namespace tovem {
class TTraceabilityItem;
class TDiscountItem;
class TNutritionItem;
struct TRegionalFormat;
}  // namespace tovem

namespace tovem::cloud {

constexpr uint8_t kTableTraceability = 7;
constexpr uint8_t kTableDiscountDetails = 8;
constexpr uint8_t kTableDiscountMasters = 9;
constexpr uint8_t kTablePluNutritionItems = 13;
constexpr uint8_t kTablePluNutritionMains = 14;

constexpr size_t kTraceabilityRecordSize = 580;
constexpr size_t kDiscountDetailRecordSize = 600;
constexpr size_t kDiscountMasterRecordSize = 260;
constexpr size_t kPluNutritionItemRecordSize = 808;
constexpr size_t kPluNutritionMainRecordSize = 1284;

// The traceability date as a day number: the text read as a date and time
// in `fmt`; else six digits yyMMdd (20yy, midnight), the form the items
// hold; else `now`.
double TraceabilityDate(const std::string& Date, const TRegionalFormat& fmt, double now);

void WriteTraceabilityRecord(const TTraceabilityItem& item, std::span<uint8_t> record, const TRegionalFormat& fmt,
                             double now);
// The date comes back written as a date and time in `fmt`.
void ReadTraceabilityRecord(std::span<const uint8_t> record, TTraceabilityItem& item, const TRegionalFormat& fmt);

// `index` is the item's position in its collection.
void WriteDiscountDetailRecord(const TDiscountItem& item, int32_t index, std::span<uint8_t> record);
void WriteDiscountMasterRecord(int32_t id, std::span<uint8_t> record);

void WritePluNutritionItemRecord(const TNutritionItem& row, std::span<uint8_t> record);
// The main record of the table that `row` heads.
void WritePluNutritionMainRecord(const TNutritionItem& row, std::span<uint8_t> record);

}  // namespace tovem::cloud
