/*
 * Turns S/Ns, times and commands into P-Bus bytes and back. A payload is filled by Set, summed by
 * PBusSum and, for a serial line, packed by PackSerial; UnpackSerial runs the same layout
 * backwards and checks the sum. The S/N and date-time helpers produce the BCD fields that the
 * connect and time sync data are put together from. The functions keep no state between calls, so
 * the caller owns every buffer.
 */
#include "scale_comm/pbus_frame.h"

#include <cstring>

#include "platform/byte_order.h"

namespace tovem {

int BaudRateValue(TBaudRate rate) {
  switch (rate) {
    case tbr9600: return 9600;
    case tbr19200: return 19200;
    case tbr38400: return 38400;
    case tbr57600: return 57600;
    case tbr115200: return 115200;
  }
  // Reached only by a value outside the enumerators, for example one cast from a stored number.
  return 9600;
}

// On false, out keeps its former value.
bool BaudRateFromValue(int baud, TBaudRate& out) {
  switch (baud) {
    case 9600: out = tbr9600; return true;
    case 19200: out = tbr19200; return true;
    case 38400: out = tbr38400; return true;
    case 57600: out = tbr57600; return true;
    case 115200: out = tbr115200; return true;
    default: return false;
  }
}

// data256 must point to 256 readable bytes outside this frame, because the payload is zeroed
// before the copy. With null the data stays all zero.
void TPBusFrame::Set(uint8_t command, uint16_t param, const uint8_t* data256) {
  bytes.fill(0);
  bytes[0] = command;
  platform::StoreLe16(&bytes[1], param);
  if (data256) std::memcpy(Data(), data256, kDataSize);
}

uint16_t PBusSum(const TPBusFrame& frame) {
  unsigned sum = 0;
  for (uint8_t b : frame.bytes) sum += b;
  // The cast does the modulo: 259 bytes of 0xFF add up to 66045, which leaves 509.
  return static_cast<uint16_t>(sum);
}

// Each group of seven payload bytes takes eight serial bytes: the low seven bits of each, then one
// byte collecting their top bits. The 259 bytes make 37 groups at 1 to 296, followed by the sum at
// 297 to 299. Payload byte 8 with value 0x85 is in group 1 with k 1: out[10] gets 0x05 and out[16]
// gets bit 1.
TPBusSerialFrame PackSerial(const TPBusFrame& frame, uint16_t sum) {
  TPBusSerialFrame out{};
  out[0] = kPBusStart;
  out[300] = kPBusEnd;
  for (size_t i = 0; i < TPBusFrame::kSize; ++i) {
    size_t group = i / 7, k = i % 7;
    uint8_t b = frame.bytes[i];
    out[group * 8 + k + 1] = b & 0x7F;
    if (b & 0x80) out[group * 8 + 8] |= static_cast<uint8_t>(1u << k);
  }
  uint8_t lo = sum & 0xFF, hi = sum >> 8;
  out[297] = lo & 0x7F;
  out[298] = hi & 0x7F;
  if (lo & 0x80) out[299] |= 0x01;
  if (hi & 0x80) out[299] |= 0x02;
  // Setting the top bit last keeps every inner byte at 0x80 or above, so none can equal the start
  // or end byte.
  for (size_t i = 1; i <= 299; ++i) out[i] |= 0x80;
  return out;
}

// The start and end bytes are not examined, so the caller must pass an aligned frame. frame and
// sum are overwritten even when the result is false.
bool UnpackSerial(const TPBusSerialFrame& serial, TPBusFrame& frame, uint16_t& sum) {
  for (size_t i = 0; i < TPBusFrame::kSize; ++i) {
    size_t group = i / 7, k = i % 7;
    uint8_t b = serial[group * 8 + k + 1] & 0x7F;
    // k is at most 6, so the marker in bit 7 of the collecting byte is never taken for data.
    if (serial[group * 8 + 8] & (1u << k)) b |= 0x80;
    frame.bytes[i] = b;
  }
  uint8_t lo = serial[297] & 0x7F, hi = serial[298] & 0x7F;
  if (serial[299] & 0x01) lo |= 0x80;
  if (serial[299] & 0x02) hi |= 0x80;
  sum = static_cast<uint16_t>(lo | (hi << 8));
  return PBusSum(frame) == sum;
}

// ------------------------------------------------------------------ S/N

namespace {

// Checked before std::stoul, which by itself would accept leading blanks, a sign or trailing text.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

uint32_t ParseSN(const std::string& text, bool dotted) {
  if (!dotted) {
    if (text.size() > 8 || !AllDigits(text)) throw InvalidSN();
    // Eight digits give at most 99999999, so the conversion cannot overflow.
    return static_cast<uint32_t>(std::stoul(text));
  }
  // Four parts 0-255 and nothing else: a part out of range or text after
  // the fourth part would address some other scale.
  if (text.size() < 8 || text.size() > 16) throw InvalidSN();
  uint32_t value = 0;
  size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    size_t dot = text.find('.', start);
    if (part < 3 && dot == std::string::npos) throw InvalidSN();
    if (part == 3) {
      if (dot != std::string::npos) throw InvalidSN();
      // The last part has no point behind it, so the end of the text stands in for one.
      dot = text.size();
    }
    std::string piece = text.substr(start, dot - start);
    if (piece.size() > 3 || !AllDigits(piece)) throw InvalidSN();
    unsigned v = static_cast<unsigned>(std::stoul(piece));
    if (v > 255) throw InvalidSN();
    value = (value << 8) | v;
    start = dot + 1;
  }
  return value;
}

std::string FormatSN(uint32_t value, bool dotted) {
  if (!dotted) return std::to_string(value);
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
         std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

uint8_t ByteToBcd(unsigned value) {
  // 59 becomes 0x59; hundreds are dropped, so 123 becomes 0x23.
  return static_cast<uint8_t>(16 * ((value / 10) % 10) + value % 10);
}

std::array<uint8_t, 4> NumberToBcd(uint32_t value) {
  std::array<uint8_t, 4> out{};
  // Only eight digits fit into four bytes, so S/Ns that differ by a multiple of 100000000 share
  // one field.
  uint32_t v = value % 100000000u;
  for (int i = 3; i >= 0; --i) {
    out[i] = ByteToBcd(v % 100);
    v /= 100;
  }
  return out;
}

std::array<uint8_t, 4> SnField(uint32_t sn) {
  auto bcd = NumberToBcd(sn);
  // 12345678 goes out as 78 56 34 12.
  return {bcd[3], bcd[2], bcd[1], bcd[0]};
}

std::array<uint8_t, 6> DateTimeField(const platform::LocalDateTime& t) {
  return {ByteToBcd(static_cast<unsigned>(t.year % 100)), ByteToBcd(static_cast<unsigned>(t.month)),
          ByteToBcd(static_cast<unsigned>(t.day)),        ByteToBcd(static_cast<unsigned>(t.hour)),
          ByteToBcd(static_cast<unsigned>(t.minute)),     ByteToBcd(static_cast<unsigned>(t.second))};
}

// ------------------------------------------------------------- commands

const std::array<TPBusCommandInfo, 16> kPBusCommands = {{
    {pbus::kControl, pbus::kConnect, false, "connect, with the serial rate and the PC's date and time"},
    {pbus::kControl, pbus::kTimeSync, false, "time sync, sent when a link is closed"},
    {pbus::kControl, pbus::kIdentify, true, "identification"},
    {pbus::kControl, pbus::kClearPLU, false, "clear the PLU table"},
    {pbus::kControl, pbus::kMessagesFollow, false, "announces the message blocks"},
    {pbus::kProgram, pbus::kProgramStart, false, "program download start (serial)"},
    {pbus::kProgram, pbus::kProgramStart, false, "firmware start frame (serial)"},
    {pbus::kProgram, -1, false, "firmware block k, parameter 16 + k (serial)"},
    {pbus::kProgram, pbus::kProgramEnd, false, "program download end (serial)"},
    {pbus::kPLUBlock, -1, false, "PLU block k"},
    {pbus::kMessageBlock, -1, false, "message block k"},
    {pbus::kHotkeyBlock, -1, false, "hotkey block k, parameter 1016 + k"},
    {pbus::kDiscountFollow, 0, false, "announces the discount blocks"},
    {pbus::kDiscountBlock, -1, false, "discount block k"},
    {pbus::kLabelFormatBlock, -1, false, "label format n, block k, parameter n + 256 k"},
    {pbus::kLabelMapBlock, -1, false, "label background map n, block k, parameter n + 256 k"},
}};

// The identification reply counts as complete after 256 bytes; waiting for 259 would run into the
// timeout.
size_t PBusUdpReplyLength(uint8_t command, uint16_t param) {
  return command == pbus::kControl && param == pbus::kIdentify ? 256 : TPBusFrame::kSize;
}

void FillConnectData(uint8_t* data, const ConnectFields& f) {
  std::memset(data, 0, TPBusFrame::kDataSize);
  // In a broadcast the first four bytes stay zero, since no single scale is addressed.
  if (!f.broadcast) {
    auto sn = SnField(f.sn);
    std::memcpy(data, sn.data(), 4);
  }
  auto dt = DateTimeField(f.time);
  std::memcpy(data + 4, dt.data(), 6);
  // Over UDP the data ends with the date and time; the rate and the broadcast fields belong to the
  // serial connect.
  if (!f.serial) return;
  data[10] = static_cast<uint8_t>(f.rate);
  if (!f.broadcast) return;
  data[11] = f.scale_type == tbs1024 ? 0x5A : 0xA5;
  // 56 entries of four bytes from offset 32 end exactly at byte 256. A null list leaves the area
  // zero.
  for (int i = 0; i < 56 && f.broadcast_sns; ++i) {
    auto sn = SnField(f.broadcast_sns[i]);
    std::memcpy(data + 32 + 4 * i, sn.data(), 4);
  }
}

void FillTimeSyncData(uint8_t* data, uint32_t sn, const platform::LocalDateTime& t) {
  std::memset(data, 0, TPBusFrame::kDataSize);
  auto f = SnField(sn);
  std::memcpy(data, f.data(), 4);
  auto dt = DateTimeField(t);
  std::memcpy(data + 4, dt.data(), 6);
}

}  // namespace tovem
