#pragma once
// Four small master tables that other scale data refers to by position:
// origins, countries, slaughterhouses and cutting halls. Slaughterhouses and
// cutting halls carry the index of their country in the country table.
//
// An entry is known on the scale by its place in the image, the order of
// the host file's lines: the number columns of the host files are read but
// never sent, and the exports have no number column. An uploaded record
// that is all 00 or all FF is an empty slot and gives no line. A country
// index outside 0-255 fails the whole table.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TOriginItem : public TKindItem<TOriginItem> {
 public:
  static const TKindTable<TOriginItem>& Table();
  void SetOriginName(const std::string& Value) { OriginName = Value; }

  std::string OriginName;
  // Not in the host file nor the record; the cloud bridge sets and reads it.
  int32_t ID = 0;
};
class TOriginItems : public TKindCollection<TOriginItem> {};

class TCountryItem : public TKindItem<TCountryItem> {
 public:
  static const TKindTable<TCountryItem>& Table();

  int32_t CountryNo = 0;
  std::string CountryFactname;
};
class TCountryItems : public TKindCollection<TCountryItem> {};

class TSlaughterhouse : public TKindItem<TSlaughterhouse> {
 public:
  static const TKindTable<TSlaughterhouse>& Table();

  int32_t ID = 0;
  // Index of the country in the country table, 0-255.
  int32_t countryTblIdx = 0;
  std::string House;
};
class TSlaughterhouses : public TKindCollection<TSlaughterhouse> {};

class TCuttinghallItem : public TKindItem<TCuttinghallItem> {
 public:
  static const TKindTable<TCuttinghallItem>& Table();

  int32_t ID = 0;
  // Index of the country in the country table, 0-255.
  int32_t countryTblIdx = 0;
  std::string Information;
};
class TCuttinghallItems : public TKindCollection<TCuttinghallItem> {};

}  // namespace tovem
