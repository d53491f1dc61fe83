#pragma once
// Departments and groups: the name tables that PLU items refer to by
// number. On the scale an entry is its place in the image (the order of the
// host file's lines); the number column is read but never sent. The
// uploaded file is a positional list: one name per line, an empty name shown
// as ".", padded with "." lines to 100.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TDepartmentItem : public TKindItem<TDepartmentItem> {
 public:
  static const TKindTable<TDepartmentItem>& Table();

  int32_t DepNo = 0;
  std::string DepartmentName;
};

class TGroupItem : public TKindItem<TGroupItem> {
 public:
  static const TKindTable<TGroupItem>& Table();

  int32_t GroupNo = 0;
  std::string Groupname;
};

// The export's lines padded with "." to the 100 places a scale has.
template <class Item>
class TPositionalNames : public TKindCollection<Item> {
 public:
  static constexpr size_t kPlaces = 100;
  void FillLines(const TRegionalFormat& fmt) override {
    TKindCollection<Item>::FillLines(fmt);
    if (this->Lines.size() < kPlaces) this->Lines.resize(kPlaces, ".");
  }
};

class TDepartmentItems : public TPositionalNames<TDepartmentItem> {};
class TGroupItems : public TPositionalNames<TGroupItem> {};

}  // namespace tovem
