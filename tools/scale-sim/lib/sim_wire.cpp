/*
 * Builds and reads the byte layouts the simulated scale exchanges. A command, parameter and data
 * become a fixed 259-byte payload, which is then wrapped for the serial line as a frame whose
 * inner bytes all have bit 7 set; unpacking reverses this and compares sums. Separate helpers code
 * S/N fields and fill 256-byte identity records. Nothing here keeps state between calls.
 */
#include "sim_wire.h"

#include <algorithm>

namespace scalesim::wire {

uint16_t Sum16(const Bytes& payload) {
  uint32_t s = 0;
  for (uint8_t b : payload) s = (s + b) & 0xFFFF;
  return static_cast<uint16_t>(s);
}

Bytes PackSerial(const Bytes& payload) {
  Bytes p = payload;
  // Pads or cuts to 259 bytes, so the sum below covers exactly what the receiver rebuilds.
  p.resize(kPayload, 0);
  Bytes f(kSerialFrame, 0x80);
  f[0] = 0x03;
  f[300] = 0x04;
  for (size_t g = 0; g < 37; ++g) {
    uint8_t tops = 0x80;
    for (size_t k = 0; k < 7; ++k) {
      size_t i = g * 7 + k;
      uint8_t b = i < kPayload ? p[i] : 0;
      f[1 + g * 8 + k] = static_cast<uint8_t>(0x80 | (b & 0x7F));
      // Payload byte 10 = 0xC1 is group 1, k 3: f[12] becomes 0xC1 and bit 3 makes that group's
      // f[16] 0x88.
      if (b & 0x80) tops = static_cast<uint8_t>(tops | (1 << k));
    }
    f[1 + g * 8 + 7] = tops;
  }
  uint16_t s = Sum16(p);
  uint8_t lo = static_cast<uint8_t>(s), hi = static_cast<uint8_t>(s >> 8);
  f[297] = static_cast<uint8_t>(0x80 | (lo & 0x7F));
  f[298] = static_cast<uint8_t>(0x80 | (hi & 0x7F));
  // Sum 0x81C0 gives 0xC0, 0x81, 0x83.
  f[299] = static_cast<uint8_t>(0x80 | (lo >> 7) | ((hi >> 7) << 1));
  return f;
}

// Reads 301 bytes from f without a length argument; payload is overwritten even when the result is
// false.
bool UnpackSerial(const uint8_t* f, Bytes& payload) {
  payload.assign(kPayload, 0);
  for (size_t i = 0; i < kPayload; ++i) {
    size_t g = i / 7, k = i % 7;
    uint8_t low = f[1 + g * 8 + k] & 0x7F;
    uint8_t top = (f[1 + g * 8 + 7] >> k) & 1;
    payload[i] = static_cast<uint8_t>(low | (top << 7));
  }
  uint8_t lo = static_cast<uint8_t>((f[297] & 0x7F) | ((f[299] & 1) << 7));
  uint8_t hi = static_cast<uint8_t>((f[298] & 0x7F) | (((f[299] >> 1) & 1) << 7));
  return Sum16(payload) == static_cast<uint16_t>(lo | (hi << 8));
}

Bytes Payload(uint8_t command, uint16_t param, const Bytes& data) {
  Bytes p(kPayload, 0);
  p[0] = command;
  p[1] = static_cast<uint8_t>(param);
  p[2] = static_cast<uint8_t>(param >> 8);
  // Data past 256 bytes are dropped.
  std::copy_n(data.begin(), std::min<size_t>(data.size(), 256), p.begin() + 3);
  return p;
}

std::array<uint8_t, 4> SnField(uint32_t sn) {
  std::array<uint8_t, 4> out{};
  // 123456789 keeps 23456789 and is stored as 89 67 45 23.
  uint32_t v = sn % 100000000u;
  for (auto& b : out) {
    uint32_t pair = v % 100;
    b = static_cast<uint8_t>(((pair / 10) << 4) | (pair % 10));
    v /= 100;
  }
  return out;
}

uint32_t SnFromField(const uint8_t* field) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v * 100 + (field[i] >> 4) * 10 + (field[i] & 0x0F);
  return v;
}

}  // namespace scalesim::wire

namespace scalesim {

namespace {
// The caller keeps at + n within r.
void PutBE(Bytes& r, size_t at, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}
}  // namespace

Bytes IdentityRecordQ8(const Identity& id) {
  Bytes r(256, 0);
  r[0] = 0xAA;
  r[1] = 'Q';
  r[2] = '8';
  PutBE(r, 3, id.machine_id, 4);
  // A name of 16 or more characters leaves no terminating zero.
  for (size_t i = 0; i < 16 && i < id.name.size(); ++i) r[7 + i] = static_cast<uint8_t>(id.name[i]);
  PutBE(r, 23, id.second_id, 2);
  r[25] = id.info1;
  for (size_t i = 0; i < 4; ++i) r[26 + i] = id.ip[i];
  r[30] = id.amount_decimals;
  r[31] = id.extra_decimals;
  r[32] = id.quantity_decimals;
  r[33] = id.rate_decimals;
  r[34] = id.info2;
  r[35] = id.info3;
  PutBE(r, 38, id.word1, 2);
  PutBE(r, 40, id.word2, 2);
  return r;
}

Bytes IdentityRecordNB6() {
  Bytes r(256, 0);
  r[0] = 'N';
  r[1] = 'B';
  r[2] = '6';
  return r;
}

Bytes IdentityRecordOld() {
  Bytes r(256, 0);
  r[0] = 'K';
  r[1] = 'V';
  r[2] = '9';
  return r;
}

}  // namespace scalesim
