#pragma once
// Cuts one line of a host text file into its fields on one separator
// character (TAB unless the owner assigns another).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovem {

// Puts `text` into slot `n` of `slots`, in the string already there when
// there is one, and counts it; the caller cuts the slots to `n` at the end.
// Splitting line after line this way reuses the strings' room.
inline void FillSlot(std::vector<std::string>& slots, size_t& n, std::string_view text) {
  if (n < slots.size()) {
    slots[n].assign(text);
  } else {
    slots.emplace_back(text);
  }
  ++n;
}

class TSplitterTab {
 public:
  TSplitterTab() = default;

  std::vector<std::string> Fields;
  std::string Separator = "\t";

  // Replaces Fields with the fields of Line: k separators give k + 1
  // fields, nothing is trimmed or unquoted. False only when splitting could
  // not be completed (the fields found before stay).
  bool Split(std::string_view line);
  int32_t Count() const { return static_cast<int32_t>(Fields.size()); }
  // The field at a 0-based index; "NULL" for an index past the last field
  // (and for a negative one), so a missing column converts like that text.
  std::string Field(int32_t index) const;
  void Field(int32_t index, std::string& text) const { text = Field(index); }
};

}  // namespace tovem
