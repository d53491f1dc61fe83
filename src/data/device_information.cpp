/*
 * Turns a scale's identify reply into fields and joins some of them into one comma-separated line.
 * LoadFromStream drops the tag bytes and passes the rest to Parse, which reads at fixed offsets
 * and stops at the first field that fails.
 */
#include "data/device_information.h"

#include <cmath>
#include <span>

#include "data/tovemencode.h"

namespace tovem {

bool TDeviceInformation::LoadFromStream(const std::vector<uint8_t>& reply) {
  // The parse buffer is as long as the whole stream, zero-filled past the
  // bytes after the kind tag.
  std::vector<uint8_t> buffer(reply.size(), 0);
  // A 39-byte reply fills offsets 0 to 35; 36 to 38 stay zero but lie inside the buffer, so the
  // word at 37 is still within bounds.
  if (reply.size() > 3) std::copy(reply.begin() + 3, reply.end(), buffer.begin());
  return Parse(buffer.data(), buffer.size());
}

bool TDeviceInformation::Parse(const uint8_t* bytes, size_t size) {
  // Offsets are those of the identify reply less its three tag bytes.
  TTovemencode codec;
  // A null pointer becomes an empty span whatever the size, so the bounds checks below fail
  // instead of reading it.
  std::span<const uint8_t> buf(bytes, bytes ? size : 0);
  auto integer = [&](int32_t at, int32_t len, int64_t& out) {
    TFieldValue v;
    int32_t pos = at;
    if (!codec.Decode(fcInteger, buf, pos, len, 0, v)) return false;
    out = std::llround(v.Number());
    return true;
  };
  auto byte = [&](size_t at, int32_t& out) {
    if (at >= buf.size()) return false;
    out = buf[at];
    return true;
  };
  int64_t n = 0;
  if (!integer(0, 4, n)) return false;
  MachineId = std::to_string(n);
  {
    TFieldValue v;
    int32_t pos = 4;
    if (!codec.Decode(fcText, buf, pos, 16, 0, v)) return false;
    DeviceName = v.Text();
  }
  if (!integer(20, 2, n)) return false;
  SecondId = std::to_string(n);
  if (!byte(22, InfoByte1)) return false;
  // One check covers the four address bytes, offsets 23 to 26.
  if (buf.size() < 27) return false;
  IpAddress = std::to_string(buf[23]) + "." + std::to_string(buf[24]) + "." + std::to_string(buf[25]) + "." +
              std::to_string(buf[26]);
  if (!byte(27, AmtRP) || !byte(28, ExtraRP) || !byte(29, QtyRP) || !byte(30, RateRP) || !byte(31, InfoByte2) ||
      !byte(32, InfoByte3))
    return false;
  if (!integer(35, 2, n)) return false;
  ExtraWord1 = static_cast<int32_t>(n);
  if (!integer(37, 2, n)) return false;
  ExtraWord2 = static_cast<int32_t>(n);
  return true;
}

// Decimal places, extra words and Kind are left out. An empty value still gets its comma, so the
// suffix follows the seventh comma.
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
