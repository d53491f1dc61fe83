#pragma once
// The records of the smaller tables a cloud-served scale keeps: tares, the
// four dictionaries sharing one table, departments, weight units, nutrition
// elements, sale messages and ingredients, and the texts as groups and
// lines. Each is written at its byte offsets over the shared record writer
// (cloud_records.h); those the scale gives back are read the same way.
#include <cstdint>
#include <span>
#include <string>

namespace tovem {
class TTareItem;
class TCountryItem;
class TSlaughterhouse;
class TCuttinghallItem;
class TOriginItem;
class TDepartmentItem;
class TWeightUnit;
class TNutritionInfoItem;
class TSalesMessageItem;
class TTextItem;
}  // namespace tovem

namespace tovem::cloud {

// Table codes.
constexpr uint8_t kTableTares = 1;
constexpr uint8_t kTableDictionaries = 3;
constexpr uint8_t kTableWeightUnits = 10;
constexpr uint8_t kTableDepartments = 11;
constexpr uint8_t kTableNutritionElements = 12;
constexpr uint8_t kTableTextLines = 15;
constexpr uint8_t kTableTextGroups = 16;
constexpr uint8_t kTableIngredients = 21;
constexpr uint8_t kTableSaleMessages = 22;

// Record sizes.
constexpr size_t kTareRecordSize = 534;
constexpr size_t kDictionaryRecordSize = 531;
constexpr size_t kDepartmentRecordSize = 516;
constexpr size_t kWeightUnitRecordSize = 516;
constexpr size_t kNutritionElementRecordSize = 1048;
constexpr size_t kSaleMessageRecordSize = 524;  // ingredients too
constexpr size_t kTextLineRecordSize = 264;
constexpr size_t kTextGroupRecordSize = 260;

// The dictionary table tells its four kinds apart by this type.
enum TDictionaryType : int16_t {
  dtCountry = 1,
  dtSlaughterhouse = 2,
  dtCuttinghall = 3,
  dtOrigin = 4,
};

// The line table has room for this many texts of 32 lines.
constexpr int32_t kTextLineRecords = 256;

void WriteTareRecord(const TTareItem& item, std::span<uint8_t> record);
void ReadTareRecord(std::span<const uint8_t> record, TTareItem& item);

// The type a dictionary record carries.
TDictionaryType DictionaryTypeOf(std::span<const uint8_t> record);
void WriteCountryRecord(const TCountryItem& item, std::span<uint8_t> record);
void ReadCountryRecord(std::span<const uint8_t> record, TCountryItem& item);
void WriteSlaughterhouseRecord(const TSlaughterhouse& item, std::span<uint8_t> record);
void ReadSlaughterhouseRecord(std::span<const uint8_t> record, TSlaughterhouse& item);
void WriteCuttinghallRecord(const TCuttinghallItem& item, std::span<uint8_t> record);
void ReadCuttinghallRecord(std::span<const uint8_t> record, TCuttinghallItem& item);
void WriteOriginRecord(const TOriginItem& item, std::span<uint8_t> record);
void ReadOriginRecord(std::span<const uint8_t> record, TOriginItem& item);

void WriteDepartmentRecord(const TDepartmentItem& item, std::span<uint8_t> record);
void ReadDepartmentRecord(std::span<const uint8_t> record, TDepartmentItem& item);

void WriteWeightUnitRecord(const TWeightUnit& item, std::span<uint8_t> record);

void WriteNutritionElementRecord(const TNutritionInfoItem& item, std::span<uint8_t> record);

// Sale messages and ingredients: the item's running identifier first.
void WriteSaleMessageRecord(const TSalesMessageItem& item, std::span<uint8_t> record);

void WriteTextGroupRecord(const TTextItem& item, std::span<uint8_t> record);
void ReadTextGroupRecord(std::span<const uint8_t> record, TTextItem& item);
// Line Index (0-31) of the text, numbered Index + 1.
void WriteTextLineRecord(const TTextItem& item, int32_t Index, std::span<uint8_t> record);
// A line record's parts: its line number (1-32 when it is one), the number
// of its text and the line.
struct TTextLineRecord {
  int32_t LineNo = 0;
  int32_t TextNo = 0;
  std::string Line;
};
TTextLineRecord ReadTextLineRecord(std::span<const uint8_t> record);

}  // namespace tovem::cloud
