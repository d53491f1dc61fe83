#pragma once
// The one way a data kind's collection travels to a cloud table and back,
// over a record hook per kind:
//
//   download: the collection loads the host file (false, and no call, when
//             it cannot be read); one zero-filled record per item, in
//             collection order; one table write (an empty collection still
//             writes, Count 0 and no address).
//   upload:   the whole table read, whole records only; a refused read
//             touches neither the collection nor the host file. The
//             collection is emptied, an item added per record of the kind
//             (a table shared by several kinds names the records that are
//             its own), and the collection saved to the host file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cloud/proc_nbarm.h"
#include "data/datakind_table.h"
#include "data/regional.h"

namespace tovem::cloud {

// Host files are read and written in the one regional format of the system.
inline const TRegionalFormat& HostFormat() { return TRegionalFormat::SystemDefault(); }

template <class Item>
struct TTableKind {
  uint8_t Table = 0;
  size_t RecordSize = 0;
  void (*Write)(const Item& item, std::span<uint8_t> record) = nullptr;
  // Null for a table only ever written.
  void (*Read)(std::span<const uint8_t> record, Item& item) = nullptr;
  // Null when every record of the table is the kind's.
  bool (*Holds)(std::span<const uint8_t> record) = nullptr;
};

// One zero-filled record of recordSize bytes per item, filled by
// fill(item, index, record).
template <class Item, class Fill>
std::vector<uint8_t> RecordsOf(const TKindCollection<Item>& items, size_t recordSize, Fill fill) {
  std::vector<uint8_t> records(static_cast<size_t>(items.Count()) * recordSize, 0);
  for (int32_t i = 0; i < items.Count(); ++i) {
    fill(items.GetItem(i), i, std::span<uint8_t>(records).subspan(static_cast<size_t>(i) * recordSize, recordSize));
  }
  return records;
}

template <class Item>
std::vector<uint8_t> RecordsOf(const TKindCollection<Item>& items, const TTableKind<Item>& kind) {
  return RecordsOf(items, kind.RecordSize,
                   [&kind](const Item& item, int32_t, std::span<uint8_t> record) { kind.Write(item, record); });
}

// The collection's records written as one table.
template <class Item>
bool WriteCollection(const TKindCollection<Item>& items, const std::string& Url, const TTableKind<Item>& kind) {
  const std::vector<uint8_t> records = RecordsOf(items, kind);
  return TProcNBarm::WriteTable(Url, kind.Table, items.Count(), records.data());
}

template <class Item>
bool DownloadTable(TKindCollection<Item>& items, const std::string& FileName, const std::string& Url,
                   const TTableKind<Item>& kind) {
  if (!items.LoadFromText(FileName, HostFormat())) return false;
  return WriteCollection(items, Url, kind);
}

// The collection emptied and refilled from records read before.
template <class Item>
void FillCollection(TKindCollection<Item>& items, std::span<const uint8_t> records, const TTableKind<Item>& kind) {
  items.Clear();
  for (size_t at = 0; at + kind.RecordSize <= records.size(); at += kind.RecordSize) {
    const std::span<const uint8_t> record = records.subspan(at, kind.RecordSize);
    if (kind.Holds && !kind.Holds(record)) continue;
    kind.Read(record, items.Add());
  }
}

template <class Item>
bool UploadTable(TKindCollection<Item>& items, const std::string& FileName, const std::string& Url,
                 const TTableKind<Item>& kind) {
  std::vector<uint8_t> records;
  if (!TProcNBarm::ReadTable(Url, kind.Table, kind.RecordSize, records)) return false;
  FillCollection(items, records, kind);
  return items.SaveToText(FileName, HostFormat());
}

}  // namespace tovem::cloud
