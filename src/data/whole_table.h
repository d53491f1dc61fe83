#pragma once
// Collections of the kinds that a scale knows by position or by a range the
// records must keep: a table with a record left out would shift every later
// one, so a record that does not encode fails the whole image and nothing of
// it is sent.
#include "data/datakind_table.h"

namespace tovem {

template <class Item>
class TWholeKindCollection : public TKindCollection<Item> {
 public:
  bool BuildRecords(const TDeviceInformation& Info) override {
    this->Stream.clear();
    std::vector<uint8_t> scratch;
    for (int32_t i = 0; i < this->Count(); ++i) {
      TBaseobject& item = this->GetItem(i);
      item.BindDevice(Info);
      if (!item.EncodeRecord(scratch)) {
        this->Stream.clear();
        return false;
      }
      const size_t n = static_cast<size_t>(std::max<int32_t>(item.BufferLength, 0));
      scratch.resize(n, 0);
      this->Stream.insert(this->Stream.end(), scratch.begin(), scratch.end());
    }
    return true;
  }
};

}  // namespace tovem
