// Scale bytes and host lines of any kind through the PLU table: the decoder
// keeps to the bytes it is given, an export line always has its 46 columns
// and one line per PLU, and whatever the import makes of a line encodes to
// whole records that decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/plu.h"

using namespace tovem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TRegionalFormat fmt = TRegionalFormat::Iso();

  TPLUItems upload;
  upload.LoadRecords(std::span<const uint8_t>(data, size));
  if (upload.Count() > static_cast<int32_t>(size / 512)) std::abort();
  upload.FillLines(fmt);
  TSplitterTab split;
  for (const std::string& line : upload.Lines) {
    if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) std::abort();
    split.Split(line);
    if (split.Count() != 46) std::abort();
  }

  TPLUItems download;
  download.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size), fmt);
  TDeviceInformation info;
  info.AmtRP = static_cast<int32_t>(size % 4);
  download.BuildRecords(info);
  if (download.Stream.size() % 512 != 0) std::abort();
  if (download.Stream.size() / 512 > static_cast<size_t>(download.Count())) std::abort();
  TPLUItems back;
  back.LoadRecords(download.Stream);
  if (static_cast<size_t>(back.Count()) != download.Stream.size() / 512) std::abort();
  return 0;
}
