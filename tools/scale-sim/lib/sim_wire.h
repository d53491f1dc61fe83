#pragma once
// The simulated scale's own encoders and decoders, written from the wire
// formats and sharing no code with the library, so that a mistake made in
// one is caught by the other.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scalesim {

using Bytes = std::vector<uint8_t>;

namespace wire {

inline constexpr size_t kPayload = 259;   // command, parameter (LE), 256 data
inline constexpr size_t kSerialFrame = 301;

// Sum of the payload bytes modulo 65536.
uint16_t Sum16(const Bytes& payload);
// 0x03, 37 groups of seven low-7-bit bytes and one byte of top bits, the
// sum in three bytes, 0x04; bit 7 set in every byte between.
Bytes PackSerial(const Bytes& payload);
// Reverses PackSerial; false when the frame's sum disagrees with its payload.
bool UnpackSerial(const uint8_t* frame, Bytes& payload);
// Payload of `command`, `param` and up to 256 data bytes (zero-filled).
Bytes Payload(uint8_t command, uint16_t param, const Bytes& data);

// The S/N field: last eight decimal digits, BCD, least significant pair
// first.
std::array<uint8_t, 4> SnField(uint32_t sn);
uint32_t SnFromField(const uint8_t* field);  // back to the number

}  // namespace wire

// What a kind-2 scale reports about itself in its 256-byte identity record.
struct Identity {
  uint32_t machine_id = 12345;
  std::string name = "SIM SCALE";
  uint16_t second_id = 7;
  uint8_t info1 = 1;
  std::array<uint8_t, 4> ip = {127, 0, 0, 10};
  uint8_t amount_decimals = 2;
  uint8_t extra_decimals = 2;
  uint8_t quantity_decimals = 3;
  uint8_t rate_decimals = 2;
  uint8_t info2 = 0;
  uint8_t info3 = 0;
  uint16_t word1 = 0;
  uint16_t word2 = 0;
};

// AA "Q8", then the fields big-endian at their offsets, the name
// zero-padded to 16 bytes.
Bytes IdentityRecordQ8(const Identity& id);
// The record of a cloud-served scale: "NB6" and zeros.
Bytes IdentityRecordNB6();
// An older scale's record: neither tag.
Bytes IdentityRecordOld();

}  // namespace scalesim
