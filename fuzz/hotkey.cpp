// Hotkey bytes and host lines of any kind: the upload decoder keeps to the
// bytes it is given (a key per 4 bytes, less the page trailers), its export
// lines have their 3 columns and no line break, the key-group parser takes
// any text, and whatever the import makes of a text builds either whole
// images of both scale kinds or none.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/hotkey.h"

using namespace tovem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  THotkeyitems upload;
  upload.LoadRecords(std::span<const uint8_t>(data, size));
  if (upload.Count() > static_cast<int32_t>(size / 4)) std::abort();
  upload.FillLines(fmt);
  TSplitterTab split;
  for (const std::string& line : upload.Lines) {
    if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) std::abort();
    split.Split(line);
    if (split.Count() != 3) std::abort();
  }

  std::array<uint8_t, 32> record{};
  TSplitterTab groups;
  (void)ParseKeyGroups(text, groups, record);
  if (groups.Separator != "\t") std::abort();

  THotkeyitems download;
  download.LoadFromString(text, fmt);
  TDeviceInformation info;
  info.Kind = soQ8KV9;
  if (download.BuildKeyEvents(info)) {
    int32_t group_keys = 0;
    for (int32_t i = 0; i < download.Count(); ++i) group_keys += download.GetItem(i).typeindex == 1;
    if (download.Stream.size() != static_cast<size_t>(group_keys) * 32) std::abort();
  } else if (!download.Stream.empty()) {
    std::abort();
  }
  if (download.BuildRecords(info)) {
    if (download.Stream.size() != static_cast<size_t>(download.Count()) * 4) std::abort();
  } else if (!download.Stream.empty()) {
    std::abort();
  }
  info.Kind = soOLDKV9;
  if (download.BuildRecords(info)) {
    const size_t n = static_cast<size_t>(download.Count());
    if (download.Stream.size() != n * 3 + n / 84 * 4) std::abort();
  } else if (!download.Stream.empty()) {
    std::abort();
  }
  return 0;
}
