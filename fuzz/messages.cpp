// Scale bytes and host lines of the sale-message, tare, label-advertisement,
// head-and-foot, nutrition-element, weight-unit, advertising and
// system-parameter kinds; the first byte picks the kind. Decoders keep to
// the bytes they are given, every export line keeps its kind's column count
// and holds no line break, and whatever the import makes of a text builds
// either whole records that decode again or, when a record does not fit, no
// image at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/nutrition_info.h"
#include "data/receipt_texts.h"
#include "data/salemessage.h"
#include "data/system_items.h"
#include "data/tare.h"
#include "data/weight_units.h"

using namespace tovem;

namespace {

void CheckLines(const TOwnedCollectionbase& c, int32_t columns) {
  TSplitterTab split;
  for (const std::string& line : c.Lines) {
    if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) std::abort();
    split.Split(line);
    if (split.Count() != columns) std::abort();
  }
}

template <class Collection>
void Run(const uint8_t* data, size_t size, int32_t columns, size_t record) {
  const TRegionalFormat fmt = (size & 1) ? TRegionalFormat::Iso() : [] {
    TRegionalFormat f;
    f.DecimalSeparator = ',';
    f.ShortDateFormat = "dd.MM.yyyy";
    return f;
  }();
  Collection upload;
  upload.LoadRecords(std::span<const uint8_t>(data, size));
  if (record != 0 && upload.Count() > static_cast<int32_t>(size / record)) std::abort();
  upload.FillLines(fmt);
  CheckLines(upload, columns);

  Collection download;
  download.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size), fmt);
  TDeviceInformation info;
  info.QtyRP = static_cast<int32_t>(size % 5);
  if (!download.BuildRecords(info)) {
    if (!download.Stream.empty()) std::abort();
    return;
  }
  if (record != 0 && download.Stream.size() % record != 0) std::abort();
  Collection back;
  back.LoadRecords(download.Stream);
  back.FillLines(fmt);
  CheckLines(back, columns);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0];
  ++data;
  --size;
  switch (kind % 9) {
    case 0: Run<TSalesMessageItems>(data, size, 4, 1024); break;
    case 1: Run<TIngredientsItems>(data, size, 4, 1024); break;
    case 2: Run<TTareItems>(data, size, 4, 32); break;
    case 3: Run<TLabAdItems>(data, size, 1, 64); break;
    case 4: Run<THeadFootItems>(data, size, 1, 256); break;
    case 5: Run<TNutritionInfoItems>(data, size, 6, 64); break;
    case 6: Run<TWeightUnits>(data, size, 2, 16); break;
    case 7: Run<TAdvertisings>(data, size, 1, 103); break;
    case 8: Run<TSystemitems>(data, size, 2, 0); break;
  }
  return 0;
}
