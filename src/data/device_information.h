#pragma once
// What identification learnt about a kind-2 scale. Record encoders read the
// decimal places from here; with no kind-2 identification so far the
// defaults (2, 3, 2) apply.
#include <cstdint>
#include <string>
#include <vector>

#include "data/scale_types.h"

namespace tovem {

class TDeviceInformation {
 public:
  std::string MachineId = "0";
  std::string SecondId = "0";
  int32_t InfoByte1 = 0;
  std::string IpAddress;
  int32_t InfoByte2 = 0;
  int32_t AmtRP = 2;
  int32_t ExtraRP = 2;
  int32_t QtyRP = 3;
  int32_t RateRP = 2;
  std::string DeviceName;
  int32_t InfoByte3 = 0;
  TScaleOption Kind = soNULL;
  int32_t ExtraWord1 = 0;
  int32_t ExtraWord2 = 0;

  // Reads the identify reply from its byte 3 to the end and parses it.
  bool LoadFromStream(const std::vector<uint8_t>& reply);
  // Fills the fields from a buffer whose byte 0 is reply byte 3; fields read
  // before an error are kept. Never touches Kind.
  bool Parse(const uint8_t* bytes, size_t size);
  // Each reported value followed by a comma, then the suffix.
  std::string GetSummary(const std::string& suffix) const;
};

}  // namespace tovem
