// Scale bytes and host lines of any kind through every data kind's tables:
// each decoder keeps to the bytes of its record, a host line always has the
// table's export columns and no line break, an image of whole records is
// cut into no more items than it holds, and what a plain table builds from
// any host text reads back record by record.
//
// An input names its table: the table's name, a NUL, then the bytes. An
// input without a known name goes whole to the table its first byte picks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/datakind_list.h"
#include "data/datakind_table.h"

using namespace tovem;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

struct TTarget {
  const TKindEntry* Kind;
  const TKindEngine* Table;
};

const std::vector<TTarget>& Targets() {
  static const std::vector<TTarget> targets = [] {
    std::vector<TTarget> all;
    for (const TKindEntry* kind : AllKinds()) {
      // A table without a record has no scale bytes to read.
      for (const TKindEngine* table : kind->Tables) {
        if (table->RecordSize() > 0) all.push_back({kind, table});
      }
    }
    return all;
  }();
  return targets;
}

void CheckLine(int32_t columns, const std::string& line) {
  Require(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
  size_t tabs = 0;
  for (char c : line) tabs += c == '\t';
  if (columns == 0) {
    Require(line.empty());
  } else {
    Require(tabs + 1 == static_cast<size_t>(columns));
  }
}

void CheckLine(const TKindEngine& table, const std::string& line) { CheckLine(table.ExportColumns(), line); }

bool IsPlain(const TImageShape& shape) {
  return shape.Head.Size == 0 && shape.Pages.Records == 0 && shape.Failed == frLeftOut &&
         shape.Read.Skip == 0 && shape.Read.PageRecords == 0 && !shape.Read.CountOverWholeStream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<TTarget>& targets = Targets();
  if (targets.empty() || size == 0) return 0;
  const TTarget* target = nullptr;
  std::span<const uint8_t> bytes(data, size);
  if (const void* nul = std::memchr(data, 0, size)) {
    const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    const std::string_view name(reinterpret_cast<const char*>(data), n);
    for (const TTarget& t : targets) {
      if (name == t.Table->Name()) {
        target = &t;
        bytes = bytes.subspan(n + 1);
        break;
      }
    }
  }
  if (target == nullptr) target = &targets[data[0] % targets.size()];
  const TKindEngine& table = *target->Table;
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  const size_t record = static_cast<size_t>(table.RecordSize());

  // One record, given exactly the bytes there are.
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  std::unique_ptr<TBaseobject> item = table.NewItem();
  const bool decoded = table.Decode(*item, copy);
  if (copy.size() < record) Require(!decoded);
  if (decoded) {
    std::string line;
    table.Export(*item, fmt, line);
    CheckLine(table, line);
    std::vector<uint8_t> buffer;
    if (table.Encode(*item, buffer)) Require(buffer.size() == record);
  }

  // The kind's collection, when this is its table: an upload and a download.
  const TKindEntry& kind = *target->Kind;
  if (kind.Collection == nullptr || kind.Tables.empty() || kind.Tables.front() != &table) return 0;
  const bool plain = IsPlain(table.Shape()) && !table.OwnImage();

  std::unique_ptr<TOwnedCollectionbase> upload = kind.Collection();
  upload->LoadRecords(bytes);
  if (plain) Require(static_cast<size_t>(upload->Count()) <= bytes.size() / record);
  upload->FillLines(fmt);
  // At least one line per item: a positional list may pad its export with
  // empty places of its own, a record may hold several host lines.
  Require(upload->Lines.size() >= static_cast<size_t>(upload->Count()));
  for (const std::string& line : upload->Lines) CheckLine(upload->LineColumns(), line);

  std::unique_ptr<TOwnedCollectionbase> download = kind.Collection();
  download->LoadFromString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fmt);
  TDeviceInformation info;
  info.AmtRP = static_cast<int32_t>(size % 4);
  info.QtyRP = static_cast<int32_t>(size / 4 % 4);
  download->BuildRecords(info);
  if (plain) {
    Require(download->Stream.size() % record == 0);
    Require(download->Stream.size() / record <= static_cast<size_t>(download->Count()));
    std::unique_ptr<TOwnedCollectionbase> back = kind.Collection();
    back->LoadRecords(download->Stream);
    if (!table.FiltersRecords()) Require(static_cast<size_t>(back->Count()) == download->Stream.size() / record);
  } else {
    std::unique_ptr<TOwnedCollectionbase> back = kind.Collection();
    back->LoadRecords(download->Stream);
  }
  download->BuildSecondImage(info);
  return 0;
}
