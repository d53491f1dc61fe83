#pragma once
// The image builder of the tables that the scale knows by position: such a
// table cannot leave a record out, or every later entry would move up into
// its neighbour's place. A record that fails its checks therefore fails the
// whole image, and nothing of it is sent.
#include "data/datakind_table.h"

namespace tovem {

// Every item bound to Info (when the table binds) and encoded; false, with
// an empty image, at the first record that fails.
template <class Item>
bool BuildWholeImage(TKindCollection<Item>& items, const TDeviceInformation& Info) {
  std::vector<uint8_t>& image = items.Stream;
  image.clear();
  const size_t size = static_cast<size_t>(Item::Table().RecordSize());
  std::vector<uint8_t> scratch;
  for (int32_t i = 0; i < items.Count(); ++i) {
    Item& item = items.GetItem(i);
    if (Item::Table().Shape().BindsDevice) item.BindDevice(Info);
    if (!item.EncodeRecord(scratch)) {
      image.clear();
      return false;
    }
    scratch.resize(size, 0);
    image.insert(image.end(), scratch.begin(), scratch.end());
  }
  return true;
}

}  // namespace tovem
