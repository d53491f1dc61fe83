#include "data/splitter_tab.h"

#include <exception>

namespace tovem {

bool TSplitterTab::Split(std::string_view line) {
  if (Separator.empty()) {
    // No separator to look for: the whole line is one field.
    Fields.clear();
    Fields.emplace_back(line);
    return true;
  }
  // The fields' strings of the last line are filled again, not freed and
  // allocated anew: a host file is split a line at a time.
  size_t n = 0;
  auto put = [&](std::string_view field) { FillSlot(Fields, n, field); };
  try {
    if (Separator.size() == 1) {
      const char sep = Separator[0];
      size_t start = 0;
      for (;;) {
        const size_t at = line.find(sep, start);
        if (at == std::string_view::npos) break;
        put(line.substr(start, at - start));
        start = at + 1;
      }
      put(line.substr(start));
    } else {
      // A separator of several characters: matched whole but skipped as one
      // character, also where the one added at the end overlaps the line.
      std::string work(line);
      work += Separator;
      size_t start = 0;
      for (;;) {
        const size_t at = work.find(Separator, start);
        if (at == std::string::npos) break;
        put(std::string_view(work).substr(start, at - start));
        start = at + 1;
      }
    }
  } catch (const std::exception&) {
    Fields.resize(n);
    return false;
  }
  Fields.resize(n);
  return true;
}

std::string TSplitterTab::Field(int32_t index) const {
  if (index < 0 || index >= Count()) return "NULL";
  return Fields[static_cast<size_t>(index)];
}

}  // namespace tovem
