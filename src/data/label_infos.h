#pragma once
// The label-slot flags of one scale, read from its label information reply
// (one byte per slot): "1" for a slot in use, "0" for an empty one. The full
// backup reads the label data of the occupied slots, and the label-map
// request hands the flags to the host as one text.
#include <cstdint>
#include <string>
#include <vector>

namespace tovem {

class TLabelInfos {
 public:
  // One entry per slot, slot 0 first.
  std::vector<std::string> Flags;

  // Replaces the flags with those of Source. False when an error stopped it;
  // the flags added before the error stay.
  bool LoadFlags(const std::vector<uint8_t>& Source);

  // The flags in slot order without separators ("101").
  std::string MapText() const;
};

}  // namespace tovem
