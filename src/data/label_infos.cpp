#include "data/label_infos.h"

namespace tovem {

bool TLabelInfos::LoadFlags(const std::vector<uint8_t>& Source) {
  try {
    // The reply's size is taken as a 32-bit count.
    const size_t count = static_cast<uint32_t>(Source.size());
    Flags.clear();
    for (size_t i = 0; i < count; ++i) Flags.emplace_back(Source[i] == 0 ? "0" : "1");
    return true;
  } catch (...) {
    return false;
  }
}

std::string TLabelInfos::MapText() const {
  std::string text;
  text.reserve(Flags.size());
  for (const std::string& flag : Flags) text += flag;
  return text;
}

}  // namespace tovem
