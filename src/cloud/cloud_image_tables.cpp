// Traceability, time discounts and PLU nutrition of a cloud-served scale.
// Their records come from the loaded items as they stand, never from the
// VIRI-link images: an item without a traceability code is sent too, and
// the discount and nutrition tables each go as a detail table and a table
// of one record per run of equal ids.
#include <vector>

#include "cloud/cloud_image_records.h"
#include "cloud/proc_nbarm.h"
#include "data/discount.h"
#include "data/filemanager.h"
#include "data/nutrition.h"
#include "data/regional.h"
#include "data/traceability.h"
#include "platform/clock.h"

namespace tovem::cloud {

namespace {

// The PC's local date and time as a day number (a date the scale is told
// when the host gave none it can read).
double LocalNowDays() {
  const platform::LocalDateTime now = platform::LocalNow();
  TDateTimeParts parts;
  parts.Year = now.year;
  parts.Month = now.month;
  parts.Day = now.day;
  parts.Hour = now.hour;
  parts.Minute = now.minute;
  parts.Second = now.second;
  double days = 0;
  return EncodeDateTime(parts, days) ? days : 0;
}

// Records back to back, all bytes zero before they are filled.
class RecordArray {
 public:
  explicit RecordArray(size_t recordSize) : size_(recordSize) {}
  std::span<uint8_t> Append() {
    bytes_.resize(bytes_.size() + size_, 0);
    return std::span<uint8_t>(bytes_).last(size_);
  }
  int32_t Count() const { return static_cast<int32_t>(bytes_.size() / size_); }
  const void* Data() const { return bytes_.data(); }

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

bool Write(const std::string& Url, uint8_t table, const RecordArray& records) {
  return TProcNBarm::WriteTable(Url, table, records.Count(), records.Data());
}

}  // namespace

bool TProcNBarm::DownloadTraceability(TFilemanager& FileManager, const std::string& FileName,
                                      const std::string& Url) {
  const TRegionalFormat& fmt = TRegionalFormat::SystemDefault();
  TTraceabilityItems& items = FileManager.Of<TTraceabilityItems>();
  if (!items.LoadFromText(FileName, fmt)) return false;
  const double now = LocalNowDays();
  RecordArray records(kTraceabilityRecordSize);
  for (int32_t i = 0; i < items.Count(); ++i) {
    WriteTraceabilityRecord(items.GetItem(i), records.Append(), fmt, now);
  }
  return Write(Url, kTableTraceability, records);
}

bool TProcNBarm::UploadTraceability(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  const TRegionalFormat& fmt = TRegionalFormat::SystemDefault();
  std::vector<uint8_t> records;
  if (!ReadTable(Url, kTableTraceability, kTraceabilityRecordSize, records)) return false;
  TTraceabilityItems& items = FileManager.Of<TTraceabilityItems>();
  items.Clear();
  const std::span<const uint8_t> all(records);
  for (size_t at = 0; at < all.size(); at += kTraceabilityRecordSize) {
    ReadTraceabilityRecord(all.subspan(at, kTraceabilityRecordSize), items.Add(), fmt);
  }
  return items.SaveToText(FileName, fmt);
}

bool TProcNBarm::DownloadDiscount(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  TDiscountItems& items = FileManager.Of<TDiscountItems>();
  if (!items.LoadFromText(FileName, TRegionalFormat::SystemDefault())) return false;
  RecordArray details(kDiscountDetailRecordSize);
  RecordArray masters(kDiscountMasterRecordSize);
  int32_t last = 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const TDiscountItem& item = items.GetItem(i);
    WriteDiscountDetailRecord(item, i, details.Append());
    if (item.id != last) {
      WriteDiscountMasterRecord(item.id, masters.Append());
      last = item.id;
    }
  }
  // Both tables go whatever the first write gives; only both make a
  // schedule the scale can use.
  const bool detailsWritten = Write(Url, kTableDiscountDetails, details);
  const bool mastersWritten = Write(Url, kTableDiscountMasters, masters);
  return detailsWritten && mastersWritten;
}

bool TProcNBarm::DownloadNutrition(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  TNutritionItems& rows = FileManager.Of<TNutritionItems>();
  if (!rows.LoadFromText(FileName, TRegionalFormat::SystemDefault())) return false;
  RecordArray items(kPluNutritionItemRecordSize);
  RecordArray mains(kPluNutritionMainRecordSize);
  int32_t last = 0;
  for (int32_t i = 0; i < rows.Count(); ++i) {
    const TNutritionItem& row = rows.GetItem(i);
    WritePluNutritionItemRecord(row, items.Append());
    if (row.nMainID != last) {
      WritePluNutritionMainRecord(row, mains.Append());
      last = row.nMainID;
    }
  }
  const bool itemsWritten = Write(Url, kTablePluNutritionItems, items);
  const bool mainsWritten = Write(Url, kTablePluNutritionMains, mains);
  return itemsWritten && mainsWritten;
}

}  // namespace tovem::cloud
