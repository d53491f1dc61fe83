#include "data/dictionaries.h"

#include <algorithm>

namespace tovem {

namespace {

// A slot the scale never filled reads as all 00 or all FF.
bool HoldsEntry(std::span<const uint8_t> record) {
  const auto all = [&](uint8_t v) { return std::all_of(record.begin(), record.end(), [v](uint8_t b) { return b == v; }); };
  return !all(0x00) && !all(0xFF);
}

constexpr TKindOptions kDictionary{.UnsignedIntegers = true, .AcceptRecord = HoldsEntry};

}  // namespace

const TKindTable& TOriginItem::Table() {
  using namespace kind;
  using T = TOriginItem;
  static const TKindTable table("origin", 32,
                                {
                                    {"OriginName", Prop<&T::OriginName>(), Text(0, 30), In(0).Trimmed(), Out(0)},
                                },
                                kDictionary);
  return table;
}

const TKindTable& TCountryItem::Table() {
  using namespace kind;
  using T = TCountryItem;
  static const TKindTable table(
      "country", 32,
      {
          {"CountryNo", Prop<&T::CountryNo>(), NoRecord(), In(0).Trimmed(), NoOut()},
          {"CountryFactname", Prop<&T::CountryFactname>(), Text(0, 32), In(1).Trimmed(), Out(0)},
      },
      kDictionary);
  return table;
}

// The scales read a slaughterhouse name over the whole rest of the record;
// it ends at the zero byte after its 40 bytes at the latest.
const TKindTable& TSlaughterhouse::Table() {
  using namespace kind;
  using T = TSlaughterhouse;
  static const TKindTable table(
      "slaughterhouse", 64,
      {
          {"ID", Prop<&T::ID>(), NoRecord(), In(0), NoOut()},
          {"countryTblIdx", Prop<&T::countryTblIdx>(), Int(0, 1).Checked().Unsigned(), In(1), Out(0)},
          {"House", Prop<&T::House>(), Text(1, 40).ReadAt(1, 63), In(2).Trimmed(), Out(1)},
      },
      kDictionary);
  return table;
}

const TKindTable& TCuttinghallItem::Table() {
  using namespace kind;
  using T = TCuttinghallItem;
  static const TKindTable table(
      "cutting hall", 64,
      {
          {"ID", Prop<&T::ID>(), NoRecord(), In(0), NoOut()},
          {"countryTblIdx", Prop<&T::countryTblIdx>(), Int(0, 1).Checked().Unsigned(), In(1), Out(0)},
          {"Information", Prop<&T::Information>(), Text(1, 40), In(2).Trimmed(), Out(1)},
      },
      kDictionary);
  return table;
}

}  // namespace tovem
