#pragma once
// A collection whose image goes out whole or not at all. The tables that
// the scale knows by position cannot leave a record out: every later entry
// would move up into its neighbour's place. A record that fails its checks
// therefore fails the whole image.
#include "data/datakind_table.h"

namespace tovem {

template <class Item>
class TWholeImageCollection : public TKindCollection<Item> {
 public:
  // Every item bound to Info and encoded; false, with an empty image, at the
  // first record that fails.
  bool BuildRecords(const TDeviceInformation& Info) override {
    this->Stream.clear();
    std::vector<uint8_t> scratch;
    for (auto& item : this->items_) {
      item->BindDevice(Info);
      if (!item->EncodeRecord(scratch)) {
        this->Stream.clear();
        return false;
      }
      scratch.resize(static_cast<size_t>(item->BufferLength), 0);
      this->Stream.insert(this->Stream.end(), scratch.begin(), scratch.end());
    }
    return true;
  }
};

}  // namespace tovem
