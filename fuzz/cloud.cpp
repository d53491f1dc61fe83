// A scale's listings and table records of any bytes: the listing splits
// into names without line breaks or zeros, a name the check passes can never
// leave the folder it is written to, and a record of any table the scale
// gives back reads into an item that writes a record again and makes its
// host lines, none holding a line break.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cloud/cloud_records.h"
#include "cloud/cloud_table_records.h"
#include "cloud/proc_nbarm.h"
#include "data/departments.h"
#include "data/dictionaries.h"
#include "data/plu.h"
#include "data/regional.h"
#include "data/tare.h"
#include "data/textmessage.h"

using namespace tovem;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckListing(std::span<const uint8_t> bytes) {
  for (const std::string& name : cloud::SplitListing(bytes)) {
    Require(name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    if (!cloud::IsPlainFileName(name)) continue;
    Require(!name.empty() && name != "." && name != "..");
    Require(name.find_first_of("/\\:") == std::string::npos);
    Require(std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
  }
}

void CheckPLU(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> record(cloud::kPLURecordSize, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  TPLUItems items;
  TPLUItem& item = items.Add();
  cloud::ReadPLURecord(record, item);
  std::vector<uint8_t> again(cloud::kPLURecordSize, 0);
  cloud::WritePLURecord(item, again);
  items.FillLines(TRegionalFormat::Iso());
  Require(items.Lines.size() == 1);
  Require(items.Lines[0].find_first_of("\r\n") == std::string::npos);
}

// The record from the fuzzer's bytes, cut or zero-padded to its size.
std::vector<uint8_t> Record(std::span<const uint8_t> bytes, size_t size) {
  std::vector<uint8_t> record(size, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  return record;
}

void RequireCleanLines(const TOwnedCollectionbase& items, size_t lines) {
  Require(items.Lines.size() == lines);
  for (const std::string& line : items.Lines) Require(line.find_first_of("\r\n") == std::string::npos);
}

// Reads a record into a new item of the collection, writes it again, and
// checks the host lines the collection makes of it.
template <class Collection, class Item>
void CheckTableRecord(std::span<const uint8_t> bytes, size_t size, void (*read)(std::span<const uint8_t>, Item&),
                      void (*write)(const Item&, std::span<uint8_t>), size_t lines = 1) {
  const std::vector<uint8_t> record = Record(bytes, size);
  Collection items;
  Item& item = items.Add();
  read(record, item);
  std::vector<uint8_t> again(size, 0);
  write(item, again);
  items.FillLines(TRegionalFormat::Iso());
  RequireCleanLines(items, lines);
}

void CheckTexts(std::span<const uint8_t> bytes) {
  TTextItems texts;
  TTextItem& text = texts.Add();
  cloud::ReadTextGroupRecord(Record(bytes, cloud::kTextGroupRecordSize), text);
  const cloud::TTextLineRecord line = cloud::ReadTextLineRecord(Record(bytes, cloud::kTextLineRecordSize));
  if (line.LineNo >= 1 && line.LineNo <= TTextItem::kLines) text.SetLine(line.LineNo - 1, line.Line);
  texts.FillLines(TRegionalFormat::Iso());
  RequireCleanLines(texts, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckListing(bytes);
  CheckPLU(bytes);
  CheckTableRecord<TTareItems>(bytes, cloud::kTareRecordSize, cloud::ReadTareRecord, cloud::WriteTareRecord);
  CheckTableRecord<TCountryItems>(bytes, cloud::kDictionaryRecordSize, cloud::ReadCountryRecord,
                                  cloud::WriteCountryRecord);
  CheckTableRecord<TSlaughterhouses>(bytes, cloud::kDictionaryRecordSize, cloud::ReadSlaughterhouseRecord,
                                     cloud::WriteSlaughterhouseRecord);
  CheckTableRecord<TCuttinghallItems>(bytes, cloud::kDictionaryRecordSize, cloud::ReadCuttinghallRecord,
                                      cloud::WriteCuttinghallRecord);
  CheckTableRecord<TOriginItems>(bytes, cloud::kDictionaryRecordSize, cloud::ReadOriginRecord,
                                 cloud::WriteOriginRecord);
  // The department list is padded to its 100 places.
  CheckTableRecord<TDepartmentItems>(bytes, cloud::kDepartmentRecordSize, cloud::ReadDepartmentRecord,
                                     cloud::WriteDepartmentRecord, 100);
  CheckTexts(bytes);
  return 0;
}
