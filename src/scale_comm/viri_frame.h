#pragma once
// VIRI frames: a 13-byte header with an 8-bit header sum, optionally
// followed by a data block and its CRC-16, and the splitter that cuts a
// serial receive stream into frames, single 0x02 bytes and 301-byte P-Bus
// units.
//
// Frame layout (big-endian): 0 start byte (0xAA poScale, 0xAB poOpBox),
// 1-4 machine id, 5-6 command, 7-8 address, 9 parameter byte, 10-11 data
// length N, 12 sum of bytes 0-11, then when N > 0: N data bytes and the
// CRC-16/XMODEM of the data, high byte first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/scale_types.h"
#include "data/tovemencode.h"

namespace tovem {

constexpr int32_t kViriHeaderSize = 13;
constexpr int32_t kViriMaxData = 65535;
// The serial splitter's work buffer; a frame announcing more data than fits
// in it is taken for noise.
constexpr int32_t kViriSplitBuffer = 4096;
constexpr int32_t kViriSplitMaxData = kViriSplitBuffer - kViriHeaderSize - 2;  // 4081

constexpr uint16_t kViriAck = 0x800E;
constexpr uint16_t kViriErrorReply = 0x800D;

// ErrorID values of Unpack.
enum : int32_t {
  kViriErrNone = -1,        // not decided, or the frame was taken
  kViriErrBadStart = 1,     // first byte neither 0xAA nor 0xAB
  kViriErrShort = 2,        // fewer than 13 bytes
  kViriErrHeaderSum = 4,    // only with Chksum
  kViriErrCrc = 5,          // only with Chksum
  kViriErrIncomplete = 6,   // fewer bytes than the length field requires
};

// One frame and its coding state.
class THecrprotocol {
 public:
  THecrprotocol();

  TTovemencode& Encoding() { return encoding_; }

  std::string machineid;      // decimal text
  uint16_t command = 0;
  uint16_t Address = 0;
  // Before Pack: the number of data bytes to send. Before Unpack: the number
  // of valid input bytes. After Unpack (once the length field was read): N.
  int32_t ALength = 0;
  std::string Log;            // "Package:" / "UnPackage:" hex line of the last pack/unpack
  bool Chkcrc = false;        // kept, has no effect
  bool Chksum = false;        // Unpack checks header sum and CRC when set
  int32_t ErrorID = 0;
  // 4096 zero bytes at first; after unpacking a frame with N > 0 exactly its
  // N data bytes; raw units are loaded here too.
  std::vector<uint8_t> RevBuffer;
  TProtocolOption Option = poScale;
  int32_t ParaVal = 0;        // parameter byte of the last unpacked frame

  // Builds the frame from the fields, the first ALength bytes of Data and the
  // first byte of Para (0 when Para is empty) into Bytes, sets Log and gives
  // the frame length (13, or ALength + 15). Gives 0, leaving Bytes empty and
  // Log as it was, when ALength exceeds 65535 or Data holds fewer bytes.
  int32_t Pack(std::span<const uint8_t> data, std::span<const uint8_t> para,
               std::vector<uint8_t>& bytes);
  // Parses the first frame of the first ALength bytes of Bytes (never more
  // than Bytes holds); sets Log and ErrorID; true when the frame was taken.
  bool Unpack(std::span<const uint8_t> bytes);
  // ALength := Count; RevBuffer cleared (4096 bytes, more when Count is
  // larger) and the bytes copied to its start.
  void LoadRaw(std::span<const uint8_t> bytes);
  // Copies machineid, command, Address, ALength, ErrorID, Option, Log and the
  // first ALength bytes of RevBuffer (resized to ALength).
  void Assign(const THecrprotocol& source);

 private:
  TTovemencode encoding_;
};

class THecrprotocols {
 public:
  THecrprotocols() = default;

  // When set, the splitter tests a frame's header sum as soon as its 13
  // bytes are there and its CRC once complete; a frame failing either is
  // taken for noise, its start byte skipped and the search resumes behind
  // it. A 0x03 is likewise skipped as soon as a byte behind it cannot
  // belong to a P-Bus serial frame (bit 7 clear before byte 300, or byte
  // 300 not 0x04). Off by default: units are then taken as they come.
  bool Chksum = false;

  THecrprotocol& Add();
  THecrprotocol& GetItem(int32_t index) { return *items_.at(static_cast<size_t>(index)); }
  const THecrprotocol& GetItem(int32_t index) const { return *items_.at(static_cast<size_t>(index)); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Clear() { items_.clear(); }

  // Adds an item, sets its ALength to the byte count and unpacks the bytes
  // into it (the item's Chksum follows the collection's).
  THecrprotocol& AddFrame(std::span<const uint8_t> bytes);
  // Adds an item holding raw bytes; its command stays 0.
  THecrprotocol& AddRaw(std::span<const uint8_t> bytes);

  // Appends one item per unit found in the stream: a raw item per 0x02 byte,
  // a raw item per complete 301-byte unit starting 0x03, a frame per
  // complete 0xAA/0xAB frame; other bytes are skipped. A unit cut short by
  // the end of the stream ends the split (it is left for a later split of
  // the grown stream). Gives 2; *position (when given) is where reading
  // stopped.
  int SplitStream(std::span<const uint8_t> stream, size_t* position = nullptr);

 private:
  std::vector<std::unique_ptr<THecrprotocol>> items_;
};

// "Package:"/"UnPackage:" style hex text: each byte as two upper-case hex
// digits followed by a blank.
std::string HexLogText(std::string_view prefix, std::span<const uint8_t> bytes);
// The same into `out`, whose room is kept for the next line.
void SetHexLogText(std::string& out, std::string_view prefix, std::span<const uint8_t> bytes);

}  // namespace tovem
