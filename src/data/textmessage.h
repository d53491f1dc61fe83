#pragma once
// Text messages: numbered texts of a title and 32 lines of up to 30
// characters, one 1024-byte record each. A message is known on the scale by
// its place in the image; its number is read from the host file but not
// sent, so an uploaded message comes back numbered 0.
#include <array>
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TTextItem : public TKindItem<TTextItem> {
 public:
  static constexpr int32_t kLines = 32;
  static const TKindTable<TTextItem>& Table();

  // Index 0-31; the caller keeps to that range.
  const std::string& GetLine(int32_t Index) const { return Lines[static_cast<size_t>(Index)]; }
  void SetLine(int32_t Index, const std::string& Text) { Lines[static_cast<size_t>(Index)] = Text; }

  std::string Title;
  std::array<std::string, kLines> Lines;
  int32_t TextNo = 0;
};

class TTextItems : public TKindCollection<TTextItem> {
 public:
  // The first message numbered Key, or null.
  TTextItem* FindByNumber(int32_t Key);
};

}  // namespace tovem
