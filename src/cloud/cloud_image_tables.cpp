// Traceability, time discounts and PLU nutrition of a cloud-served scale,
// over the shared table exchange (cloud_table_exchange.h). Their records
// come from the loaded items as they stand, never from the VIRI-link
// images: an item without a traceability code is sent too, and the
// discount and nutrition tables each go as a detail table and a table of
// one record per run of equal ids.
#include <vector>

#include "cloud/cloud_image_records.h"
#include "cloud/cloud_table_exchange.h"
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

void ReadTraceability(std::span<const uint8_t> record, TTraceabilityItem& item) {
  ReadTraceabilityRecord(record, item, HostFormat());
}

const TTableKind<TTraceabilityItem> kTraceability{kTableTraceability, kTraceabilityRecordSize, nullptr,
                                                  ReadTraceability};

// One record for the first item of every run of equal keys; the run
// before the first item has key 0, so items of key 0 at the head make none.
template <class Item, class Key, class Fill>
std::vector<uint8_t> RunRecords(const TKindCollection<Item>& items, size_t recordSize, Key key, Fill fill,
                                int32_t& count) {
  std::vector<uint8_t> records;
  count = 0;
  int32_t last = 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    const Item& item = items.GetItem(i);
    if (key(item) == last) continue;
    last = key(item);
    records.resize(records.size() + recordSize, 0);
    fill(item, std::span<uint8_t>(records).last(recordSize));
    ++count;
  }
  return records;
}

}  // namespace

bool TProcNBarm::DownloadTraceability(TFilemanager& FileManager, const std::string& FileName,
                                      const std::string& Url) {
  TTraceabilityItems& items = FileManager.Of<TTraceabilityItems>();
  if (!items.LoadFromText(FileName, HostFormat())) return false;
  const double now = LocalNowDays();
  const std::vector<uint8_t> records =
      RecordsOf(items, kTraceabilityRecordSize, [now](const TTraceabilityItem& item, int32_t, std::span<uint8_t> r) {
        WriteTraceabilityRecord(item, r, HostFormat(), now);
      });
  return WriteTable(Url, kTableTraceability, items.Count(), records.data());
}

bool TProcNBarm::UploadTraceability(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  return UploadTable(FileManager.Of<TTraceabilityItems>(), FileName, Url, kTraceability);
}

bool TProcNBarm::DownloadDiscount(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  TDiscountItems& items = FileManager.Of<TDiscountItems>();
  if (!items.LoadFromText(FileName, HostFormat())) return false;
  const std::vector<uint8_t> details = RecordsOf(items, kDiscountDetailRecordSize, WriteDiscountDetailRecord);
  int32_t masterCount = 0;
  const std::vector<uint8_t> masters = RunRecords(
      items, kDiscountMasterRecordSize, [](const TDiscountItem& item) { return item.id; },
      [](const TDiscountItem& item, std::span<uint8_t> r) { WriteDiscountMasterRecord(item.id, r); }, masterCount);
  // Both tables go whatever the first write gives; only both make a
  // schedule the scale can use.
  const bool detailsWritten = WriteTable(Url, kTableDiscountDetails, items.Count(), details.data());
  const bool mastersWritten = WriteTable(Url, kTableDiscountMasters, masterCount, masters.data());
  return detailsWritten && mastersWritten;
}

bool TProcNBarm::DownloadNutrition(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  TNutritionItems& rows = FileManager.Of<TNutritionItems>();
  if (!rows.LoadFromText(FileName, HostFormat())) return false;
  const std::vector<uint8_t> items =
      RecordsOf(rows, kPluNutritionItemRecordSize,
                [](const TNutritionItem& row, int32_t, std::span<uint8_t> r) { WritePluNutritionItemRecord(row, r); });
  int32_t mainCount = 0;
  const std::vector<uint8_t> mains = RunRecords(
      rows, kPluNutritionMainRecordSize, [](const TNutritionItem& row) { return row.nMainID; },
      WritePluNutritionMainRecord, mainCount);
  const bool itemsWritten = WriteTable(Url, kTablePluNutritionItems, rows.Count(), items.data());
  const bool mainsWritten = WriteTable(Url, kTablePluNutritionMains, mainCount, mains.data());
  return itemsWritten && mainsWritten;
}

}  // namespace tovem::cloud
