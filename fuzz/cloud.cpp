// A scale's listings and PLU records of any bytes: the listing splits into
// names without line breaks or zeros, a name the check passes can never
// leave the folder it is written to, and a PLU record of any bytes reads
// into an item that writes a record again and makes one host line; so does
// a traceability record, whose LF code number and traceability code come
// back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cloud/cloud_image_records.h"
#include "cloud/cloud_records.h"
#include "cloud/proc_nbarm.h"
#include "data/plu.h"
#include "data/regional.h"
#include "data/traceability.h"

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

void CheckTraceability(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> record(cloud::kTraceabilityRecordSize, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  TTraceabilityItems items;
  TTraceabilityItem& item = items.Add();
  cloud::ReadTraceabilityRecord(record, item, TRegionalFormat::Iso());
  std::vector<uint8_t> again(cloud::kTraceabilityRecordSize, 0);
  cloud::WriteTraceabilityRecord(item, again, TRegionalFormat::Iso(), 0);
  Require(std::equal(record.begin() + 260, record.begin() + 264, again.begin() + 260));
  const size_t code = std::min<size_t>(record[280], 255) + 1;
  Require(std::equal(record.begin() + 280, record.begin() + 280 + static_cast<std::ptrdiff_t>(code),
                     again.begin() + 280));
  items.FillLines(TRegionalFormat::Iso());
  Require(items.Lines.size() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckListing(bytes);
  CheckPLU(bytes);
  CheckTraceability(bytes);
  return 0;
}
