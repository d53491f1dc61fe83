// Scale bytes and host lines of any kind through the tables of custom
// barcodes, the four dictionaries, departments, groups and text messages;
// the first byte picks the table. The decoder keeps to the bytes it is
// given, every export line has the table's columns and no line break, and
// whatever the import makes of a text builds whole records that decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/custombarcode.h"
#include "data/departments.h"
#include "data/dictionaries.h"
#include "data/textmessage.h"

using namespace tovem;

namespace {

template <class C>
void Run(std::span<const uint8_t> bytes, int32_t columns, bool padded) {
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  C upload;
  const size_t size = static_cast<size_t>(upload.RecordSize());
  upload.LoadRecords(bytes);
  if (upload.Count() > static_cast<int32_t>(bytes.size() / size)) std::abort();
  upload.FillLines(fmt);
  if (padded && upload.Lines.size() < 100) std::abort();
  TSplitterTab split;
  for (const std::string& line : upload.Lines) {
    if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) std::abort();
    split.Split(line);
    if (split.Count() != columns) std::abort();
  }

  C download;
  download.LoadFromString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fmt);
  if (download.BuildRecords(TDeviceInformation())) {
    if (download.Stream.size() != static_cast<size_t>(download.Count()) * size) std::abort();
  } else if (!download.Stream.empty()) {
    std::abort();
  }
  C back;
  back.LoadRecords(download.Stream);
  if (static_cast<size_t>(back.Count()) > download.Stream.size() / size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 8) {
    case 0: Run<TCustombarcodeitems>(rest, 26, false); break;  // the trailing TAB
    case 1: Run<TOriginItems>(rest, 1, false); break;
    case 2: Run<TCountryItems>(rest, 1, false); break;
    case 3: Run<TSlaughterhouses>(rest, 2, false); break;
    case 4: Run<TCuttinghallItems>(rest, 2, false); break;
    case 5: Run<TDepartmentItems>(rest, 1, true); break;
    case 6: Run<TGroupItems>(rest, 1, true); break;
    case 7: Run<TTextItems>(rest, 34, false); break;
  }
  return 0;
}
