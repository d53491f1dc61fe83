#pragma once
// The P-Bus wire formats: the 259-byte payload, its 16-bit sum, the 7-bit
// packed 301-byte serial frame, the S/N and date-time fields, and the table
// of the commands the library sends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/byte_order.h"
#include "platform/clock.h"

namespace tovem {

// Serial rate of a P-Bus link; the value is also the rate byte of the
// connect command.
enum TBaudRate : uint8_t { tbr9600 = 0, tbr19200 = 1, tbr38400 = 2, tbr57600 = 3, tbr115200 = 4 };
// Transport of a P-Bus link.
enum TMode : uint8_t { tmRS232 = 0, tmTCPIP = 1 };
// Type byte of a serial broadcast connect.
enum TBroadCastScaleType : uint8_t { tbs1024 = 0, tbs5120 = 1 };

int BaudRateValue(TBaudRate rate);
// The TBaudRate of 9600, 19200, 38400, 57600 or 115200; false for any other.
bool BaudRateFromValue(int baud, TBaudRate& out);

// Rates the serial connect tries, in this order.
inline constexpr std::array<int, 5> PBusRateTable = {9600, 115200, 19200, 38400, 57600};

// Command byte, 16-bit parameter low byte first, 256 data bytes.
struct TPBusFrame {
  static constexpr size_t kSize = 259;
  static constexpr size_t kDataSize = 256;
  std::array<uint8_t, kSize> bytes{};

  uint8_t Command() const { return bytes[0]; }
  uint16_t Param() const { return platform::LoadLe16(&bytes[1]); }
  uint8_t* Data() { return bytes.data() + 3; }
  const uint8_t* Data() const { return bytes.data() + 3; }
  // Zeroes the payload, then sets command, parameter and (when given) data.
  void Set(uint8_t command, uint16_t param, const uint8_t* data256);
};

inline constexpr size_t kPBusSerialSize = 301;
using TPBusSerialFrame = std::array<uint8_t, kPBusSerialSize>;
inline constexpr uint8_t kPBusStart = 0x03;
inline constexpr uint8_t kPBusEnd = 0x04;
inline constexpr uint8_t kPBusTrailer = 0xFF;  // written after every frame
inline constexpr uint8_t kPBusAccepted = 0x02;
inline constexpr uint8_t kPBusRefused = 0x55;

// Sum of the 259 payload bytes modulo 65536.
uint16_t PBusSum(const TPBusFrame& frame);
TPBusSerialFrame PackSerial(const TPBusFrame& frame, uint16_t sum);
// Rebuilds payload and sum; true when the sum matches the payload.
bool UnpackSerial(const TPBusSerialFrame& serial, TPBusFrame& frame, uint16_t& sum);

// ------------------------------------------------------------- S/N

class InvalidSN : public std::runtime_error {
 public:
  InvalidSN() : std::runtime_error("Invalid S/N") {}
};

// Dotted: exactly four decimal parts 0-255 of one to three digits, joined
// by points, 8 to 16 characters in all. Not dotted: one to eight decimal
// digits. Anything else throws InvalidSN.
uint32_t ParseSN(const std::string& text, bool dotted);
std::string FormatSN(uint32_t value, bool dotted);

// 16·((v div 10) mod 10) + v mod 10.
uint8_t ByteToBcd(unsigned value);
// The value's last eight decimal digits as BCD, most significant pair first.
std::array<uint8_t, 4> NumberToBcd(uint32_t value);
// The S/N field: NumberToBcd reversed, least significant pair first.
std::array<uint8_t, 4> SnField(uint32_t sn);
// Year's last two digits, month, day, hour, minute, second, BCD.
std::array<uint8_t, 6> DateTimeField(const platform::LocalDateTime& t);

// ------------------------------------------------------------- commands

namespace pbus {
inline constexpr uint8_t kControl = 14;
inline constexpr uint16_t kConnect = 1;
inline constexpr uint16_t kTimeSync = 2;
inline constexpr uint16_t kIdentify = 3;
inline constexpr uint16_t kClearPLU = 4;
inline constexpr uint16_t kMessagesFollow = 27;
inline constexpr uint8_t kProgram = 15;
inline constexpr uint16_t kProgramStart = 0;
inline constexpr uint16_t kProgramEnd = 1;
inline constexpr uint16_t kFirmwareBlockBase = 16;
inline constexpr uint8_t kPLUBlock = 11;
inline constexpr uint8_t kMessageBlock = 98;
inline constexpr uint8_t kHotkeyBlock = 2;
inline constexpr uint16_t kHotkeyBlockBase = 1016;
inline constexpr uint8_t kDiscountFollow = 0xB1;
inline constexpr uint8_t kDiscountBlock = 0xB0;
inline constexpr uint8_t kLabelFormatBlock = 0x90;
inline constexpr uint8_t kLabelMapBlock = 0x91;
}  // namespace pbus

// One row of the P-Bus commands the library sends.
struct TPBusCommandInfo {
  uint8_t command;
  int32_t param;       // fixed parameter, or -1 when it numbers blocks
  bool request;        // answered by a reply frame, not by one byte
  const char* meaning;
};
extern const std::array<TPBusCommandInfo, 16> kPBusCommands;

// Length after which a UDP reply frame to this request is complete.
size_t PBusUdpReplyLength(uint8_t command, uint16_t param);

// Data of the connect command (14/1).
struct ConnectFields {
  uint32_t sn = 0;
  platform::LocalDateTime time;
  bool serial = false;
  TBaudRate rate = tbr9600;
  bool broadcast = false;
  TBroadCastScaleType scale_type = tbs1024;
  const uint32_t* broadcast_sns = nullptr;  // 56 entries, broadcast only
};
void FillConnectData(uint8_t* data256, const ConnectFields& f);
// Data of the time sync (14/2).
void FillTimeSyncData(uint8_t* data256, uint32_t sn, const platform::LocalDateTime& t);

}  // namespace tovem
