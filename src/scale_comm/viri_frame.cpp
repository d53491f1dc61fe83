#include "scale_comm/viri_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/text.h"

namespace tovem {

namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v) { platform::StoreBe16(&out[at], v); }

uint16_t GetU16(std::span<const uint8_t> in, size_t at) { return platform::LoadBe16(&in[at]); }

}  // namespace

namespace {

// Each byte's three characters and one more, so that a byte is one copy of
// four; the spare character is overwritten by the next byte's or cut.
struct HexCells {
  char cell[256][4];
};

constexpr HexCells MakeHexCells() {
  HexCells t{};
  for (int b = 0; b < 256; ++b) {
    t.cell[b][0] = platform::kHexDigits[b >> 4];
    t.cell[b][1] = platform::kHexDigits[b & 0x0F];
    t.cell[b][2] = ' ';
    t.cell[b][3] = ' ';
  }
  return t;
}

constexpr HexCells kHexCells = MakeHexCells();

}  // namespace

void SetHexLogText(std::string& out, std::string_view prefix, std::span<const uint8_t> bytes) {
  // Sized once and filled in place: a frame's line is three characters a
  // byte, written twice a block.
  const size_t size = prefix.size() + bytes.size() * 3;
  out.resize(size + 1);
  char* p = out.data();
  std::copy(prefix.begin(), prefix.end(), p);
  p += prefix.size();
  for (uint8_t b : bytes) {
    std::memcpy(p, kHexCells.cell[b], 4);
    p += 3;
  }
  out.resize(size);
}

std::string HexLogText(std::string_view prefix, std::span<const uint8_t> bytes) {
  std::string out;
  SetHexLogText(out, prefix, bytes);
  return out;
}

// ---------------------------------------------------------------- frame

THecrprotocol::THecrprotocol() : RevBuffer(kViriSplitBuffer, 0) {}

int32_t THecrprotocol::Pack(std::span<const uint8_t> data, std::span<const uint8_t> para,
                            std::vector<uint8_t>& bytes) {
  bytes.clear();
  const int32_t n = ALength > 0 ? ALength : 0;
  // A length that the 16-bit field cannot carry, or data that is not all
  // there, would put a frame on the wire that lies about itself.
  if (n > kViriMaxData || static_cast<size_t>(n) > data.size()) return 0;
  const size_t length = n == 0 ? kViriHeaderSize : static_cast<size_t>(n) + 15;
  std::vector<uint8_t> out(length, 0);
  encoding_.Unsigned = 1;
  out[0] = Option == poOpBox ? 0xAB : 0xAA;
  // A machine id that is not a number leaves its four bytes zero.
  int32_t pos = 1;
  encoding_.Encode(fcInteger, TFieldValue(machineid), out, pos, 4, 0);
  PutU16(out, 5, command);
  PutU16(out, 7, Address);
  out[9] = para.empty() ? 0 : para[0];
  PutU16(out, 10, static_cast<uint32_t>(n));
  out[12] = TTovemencode::Sum8(std::span<const uint8_t>(out).first(12));
  if (n > 0) {
    std::copy_n(data.begin(), n, out.begin() + kViriHeaderSize);
    const uint16_t crc = TTovemencode::Crc16(data.first(static_cast<size_t>(n)));
    PutU16(out, kViriHeaderSize + static_cast<size_t>(n), crc);
  }
  SetHexLogText(Log, "Package:", out);
  bytes = std::move(out);
  return static_cast<int32_t>(length);
}

bool THecrprotocol::Unpack(std::span<const uint8_t> bytes) {
  const size_t count = std::min(static_cast<size_t>(std::max<int32_t>(ALength, 0)), bytes.size());
  const std::span<const uint8_t> in = bytes.first(count);
  ErrorID = kViriErrNone;
  SetHexLogText(Log, "UnPackage:", in);
  encoding_.Unsigned = 1;
  if (in.size() < static_cast<size_t>(kViriHeaderSize)) {
    ErrorID = kViriErrShort;
    return false;
  }
  if (in[0] != 0xAA && in[0] != 0xAB) {
    ErrorID = kViriErrBadStart;
    return false;
  }
  Option = in[0] == 0xAB ? poOpBox : poScale;
  TFieldValue id;
  int32_t pos = 1;
  encoding_.Decode(fcInteger, in, pos, 4, 0, id);
  machineid = TRegionalFormat::FormatInt(static_cast<int64_t>(id.Number()));
  command = GetU16(in, 5);
  Address = GetU16(in, 7);
  ParaVal = in[9];
  const uint16_t n = GetU16(in, 10);
  const size_t need = n == 0 ? kViriHeaderSize : static_cast<size_t>(n) + 15;
  if (in.size() < need) {
    ErrorID = kViriErrIncomplete;
    return false;
  }
  ALength = n;
  if (Chksum && TTovemencode::Sum8(in.first(12)) != in[12]) {
    ErrorID = kViriErrHeaderSum;
    return false;
  }
  if (n > 0) {
    const auto block = in.subspan(kViriHeaderSize, n);
    RevBuffer.assign(block.begin(), block.end());
    if (Chksum && TTovemencode::Crc16(block) != GetU16(in, kViriHeaderSize + n)) {
      ErrorID = kViriErrCrc;
      return false;
    }
  }
  return true;
}

void THecrprotocol::LoadRaw(std::span<const uint8_t> bytes) {
  ALength = static_cast<int32_t>(bytes.size());
  RevBuffer.assign(std::max(bytes.size(), static_cast<size_t>(kViriSplitBuffer)), 0);
  std::copy(bytes.begin(), bytes.end(), RevBuffer.begin());
}

void THecrprotocol::Assign(const THecrprotocol& source) {
  if (&source == this) return;
  machineid = source.machineid;
  command = source.command;
  Address = source.Address;
  ALength = source.ALength;
  ErrorID = source.ErrorID;
  Option = source.Option;
  Log = source.Log;
  const size_t n = static_cast<size_t>(std::max<int32_t>(ALength, 0));
  const size_t have = std::min(n, source.RevBuffer.size());
  RevBuffer.assign(source.RevBuffer.begin(), source.RevBuffer.begin() + static_cast<ptrdiff_t>(have));
  RevBuffer.resize(n, 0);
}

// ---------------------------------------------------------------- collection

THecrprotocol& THecrprotocols::Add() {
  items_.push_back(std::make_unique<THecrprotocol>());
  return *items_.back();
}

THecrprotocol& THecrprotocols::AddFrame(std::span<const uint8_t> bytes) {
  THecrprotocol& item = Add();
  item.Chksum = Chksum;
  item.ALength = static_cast<int32_t>(bytes.size());
  item.Unpack(bytes);
  return item;
}

THecrprotocol& THecrprotocols::AddRaw(std::span<const uint8_t> bytes) {
  THecrprotocol& item = Add();
  item.LoadRaw(bytes);
  return item;
}

int THecrprotocols::SplitStream(std::span<const uint8_t> stream, size_t* position) {
  constexpr size_t kPBusUnit = 301;
  size_t i = 0;
  while (i < stream.size()) {
    const uint8_t b = stream[i];
    const size_t left = stream.size() - i;
    if (b == 0x02) {
      AddRaw(stream.subspan(i, 1));
      i += 1;
    } else if (b == 0x03) {
      // When checking, a 0x03 is the start of a P-Bus frame only as long as
      // what follows looks like one (bit 7 set in every byte up to the end
      // byte 0x04); a stray one inside a broken frame must not swallow the
      // 300 bytes behind it.
      if (Chksum) {
        const size_t seen = std::min(left, kPBusUnit);
        bool plausible = true;
        for (size_t k = 1; k < seen && plausible; ++k)
          plausible = k < kPBusUnit - 1 ? (stream[i + k] & 0x80) != 0 : stream[i + k] == 0x04;
        if (!plausible) {
          i += 1;
          continue;
        }
      }
      if (left < kPBusUnit) break;
      AddRaw(stream.subspan(i, kPBusUnit));
      i += kPBusUnit;
    } else if (b == 0xAA || b == 0xAB) {
      if (left < static_cast<size_t>(kViriHeaderSize)) break;
      const auto header = stream.subspan(i, kViriHeaderSize);
      const uint16_t n = GetU16(header, 10);
      // More data than the work buffer holds, or (when checking) a header
      // that does not add up: noise that happens to look like a start byte.
      // Skip that byte so a bogus length cannot hold back the frames behind.
      if (n > kViriSplitMaxData || (Chksum && TTovemencode::Sum8(header.first(12)) != header[12])) {
        i += 1;
        continue;
      }
      const size_t length = n == 0 ? kViriHeaderSize : static_cast<size_t>(n) + 15;
      if (left < length) break;
      const auto frame = stream.subspan(i, length);
      if (Chksum && n > 0 &&
          TTovemencode::Crc16(frame.subspan(kViriHeaderSize, n)) != GetU16(frame, kViriHeaderSize + n)) {
        i += 1;
        continue;
      }
      AddFrame(frame);
      i += length;
    } else {
      i += 1;
    }
  }
  if (position != nullptr) *position = i;
  return 2;
}

}  // namespace tovem
