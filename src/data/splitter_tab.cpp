#include "data/splitter_tab.h"

#include <exception>

namespace tovem {

bool TSplitterTab::Split(std::string_view line) {
  Fields.clear();
  if (Separator.empty()) {
    // No separator to look for: the whole line is one field.
    Fields.emplace_back(line);
    return true;
  }
  try {
    std::string work(line);
    work += Separator;
    size_t start = 0;
    for (;;) {
      const size_t at = work.find(Separator, start);
      if (at == std::string::npos) break;
      Fields.emplace_back(work, start, at - start);
      // The separator is matched whole but skipped as one character.
      start = at + 1;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string TSplitterTab::Field(int32_t index) const {
  if (index < 0 || index >= Count()) return "NULL";
  return Fields[static_cast<size_t>(index)];
}

}  // namespace tovem
