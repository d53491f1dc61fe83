#pragma once
// Sale messages (the scale's long messages) and ingredient texts: one item
// class and one 1024-byte record layout for both kinds, one record per code.
// In the host file a "," stands for a line break; in the record a line
// break is CR LF.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TSalesMessageItem : public TKindItem<TSalesMessageItem> {
 public:
  static const TKindTable<TSalesMessageItem>& Table();

  // Texts longer than this after "," became CR LF do not fit the record.
  static constexpr int32_t kMaxText = 1017;

  std::string SalesMessage;  // "," marks a line break
  std::string llfcode;       // decimal digits, at most 6
  // Both pass between host file and record as the host gives them; the
  // host counts totallen in record bytes, each "," being two.
  int32_t lines = 0;
  int32_t totallen = 0;
};

class TSalesMessageItems : public TKindCollection<TSalesMessageItem> {};

// The ingredients table: the sale messages' layout under other commands.
class TIngredientsItems : public TSalesMessageItems {};

}  // namespace tovem
