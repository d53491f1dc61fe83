#include "scale_comm/device_information.h"

namespace tovem {

bool TDeviceInformation::LoadFromStream(const std::vector<uint8_t>& reply) {
  // The parse buffer is as long as the whole stream, zero-filled past the
  // bytes after the kind tag.
  std::vector<uint8_t> buffer(reply.size(), 0);
  if (reply.size() > 3) std::copy(reply.begin() + 3, reply.end(), buffer.begin());
  return Parse(buffer.data(), buffer.size());
}

bool TDeviceInformation::Parse(const uint8_t* bytes, size_t size) {
  // Filled in together with the field codec; until then nothing is parsed.
  (void)bytes;
  (void)size;
  return false;
}

std::string TDeviceInformation::GetSummary(const std::string& suffix) const {
  std::string out;
  for (const std::string& value :
       {MachineId, DeviceName, SecondId, std::to_string(InfoByte1), IpAddress,
        std::to_string(InfoByte2), std::to_string(InfoByte3)}) {
    out += value;
    out += ',';
  }
  return out + suffix;
}

}  // namespace tovem
