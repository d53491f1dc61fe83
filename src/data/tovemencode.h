#pragma once
// The field codec: writes or reads one fixed-width field of a scale record at
// a cursor, chosen by a one-byte field code, plus the two checksums of the
// VIRI frame. Every record layout of the system is a sequence of such fields.
//
// Each owner keeps its own instance; the flags are per instance.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/regional.h"

namespace tovem {

// One byte on the wire of the layouts; values without a coder are allowed
// (they encode to false and decode to an empty text).
enum TFieldCode : uint8_t {
  fcBcd = 0,           // packed digit text, trimmed; decodes to 2*Len hex digits
  fcBcdPadF = 1,       // leading zeros written as F, not trimmed
  fcInteger = 2,       // big-endian binary, scaled by 10^Decimals
  fcText = 3,          // 8-bit text, NUL-terminated when shorter than Len
  fcDateTimeYY = 4,    // encode yy MM dd hh mm ss into Len; decode cc yy MM dd hh mm
  fcDate = 5,          // cc yy MM dd
  fcTime = 6,          // decode only: hh mm [ss]
  fcDouble = 7,        // IEEE 754 double, most significant byte first
  fcBcdPadFTrim = 8,   // as fcBcdPadF, trimmed first
  fcReserved9 = 9,
  fcReserved10 = 10,
  fcDateTimeYYYY = 11  // cc yy MM dd hh mm
};

// Per-field choices layered over the instance flags.
enum TFieldMode : uint8_t {
  fmDefault = 0,
  // Digit fields that hold decimal numbers: a sign, a separator, a
  // non-decimal character or a non-zero digit that would not fit makes the
  // encode fail (nothing is written). fcInteger: a value outside the field's
  // range fails (see EncodeInteger). Decoding is not affected.
  fmChecked = 1,
  // fcInteger read as two's complement over the field's width, whatever the
  // instance flags say.
  fmSigned = 2,
  // fcInteger read as unsigned, whatever the instance flags say.
  fmUnsigned = 4,
};
constexpr TFieldMode operator|(TFieldMode a, TFieldMode b) {
  return static_cast<TFieldMode>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// A date-time as a value kind of its own: the day number since 1899-12-30.
struct TDateTime {
  double Days = 0;
};

enum TFieldValueKind : uint8_t { fkText = 0, fkInteger = 1, fkDouble = 2, fkDateTime = 3 };

// The variant that fields are encoded from and decoded into.
class TFieldValue {
 public:
  TFieldValue() = default;  // empty text
  TFieldValue(std::string text) : kind_(fkText), text_(std::move(text)) {}
  TFieldValue(std::string_view text) : kind_(fkText), text_(text) {}
  TFieldValue(const char* text) : kind_(fkText), text_(text ? text : "") {}
  TFieldValue(int value) : kind_(fkInteger), integer_(value) {}
  TFieldValue(unsigned value) : kind_(fkInteger), integer_(value) {}
  TFieldValue(long value) : kind_(fkInteger), integer_(value) {}
  TFieldValue(long long value) : kind_(fkInteger), integer_(value) {}
  TFieldValue(unsigned long value) : kind_(fkInteger), integer_(static_cast<int64_t>(value)) {}
  TFieldValue(unsigned long long value) : kind_(fkInteger), integer_(static_cast<int64_t>(value)) {}
  TFieldValue(double value) : kind_(fkDouble), number_(value) {}
  TFieldValue(TDateTime value) : kind_(fkDateTime), number_(value.Days) {}

  TFieldValueKind Kind() const { return kind_; }
  bool IsText() const { return kind_ == fkText; }
  // The stored payloads (meaningful for the matching kind only).
  const std::string& Text() const { return text_; }
  int64_t Integer() const { return integer_; }
  double Number() const { return kind_ == fkInteger ? static_cast<double>(integer_) : number_; }

  // Text form: texts as they are, integers as decimal digits, doubles and
  // date-times as the regional format writes them.
  std::string AsText(const TRegionalFormat& fmt) const;
  // Numeric form: a number, a date-time's day number, or a text read as a
  // regional number. False when a text is not a number.
  bool AsNumber(const TRegionalFormat& fmt, double& out) const;
  // Date-time form: a number or day number as it is, a text read as a
  // regional date-time. False when a text is not one.
  bool AsDateTime(const TRegionalFormat& fmt, double& out) const;

  bool operator==(const TFieldValue& other) const = default;

 private:
  TFieldValueKind kind_ = fkText;
  std::string text_;
  int64_t integer_ = 0;
  double number_ = 0;
};

class TTovemencode {
 public:
  TTovemencode();
  explicit TTovemencode(const TRegionalFormat& fmt);

  // Flags, each read as false when 0. AutoAdvance: moves the caller's cursor
  // by Len after every Encode/Decode/EncodeTo/DecodeFrom. TwosComplement:
  // fcInteger negatives are two's complement (else sign and magnitude).
  // Unsigned: fcInteger is never read as negative.
  uint8_t AutoAdvance = 1;
  uint8_t TwosComplement = 1;
  uint8_t Unsigned = 0;

  // How text forms of values are written and read (numbers, date-times).
  TRegionalFormat Regional;

  // Writes one field into Buf from index Pos. The result is the encoder's;
  // codes 6, 9, 10 and unknown codes write nothing and give false. When
  // AutoAdvance is set Pos grows by Len afterwards, also after a false
  // result, except when the value does not convert to a date-time for a
  // date field or the bytes the encoder would touch lie outside Buf: then
  // nothing is written, the result is false and Pos stays.
  bool Encode(TFieldCode type, const TFieldValue& value, std::span<uint8_t> buf, int32_t& pos,
              int32_t len, int32_t decimals = 0, TFieldMode mode = fmDefault) const;
  // Encodes into a zero-filled scratch of Len bytes and copies all Len of
  // them to Dest at Pos (bytes the encoder leaves alone become zero).
  bool EncodeTo(TFieldCode type, const TFieldValue& value, std::span<uint8_t> dest, int32_t& pos,
                int32_t len, int32_t decimals = 0, TFieldMode mode = fmDefault) const;
  // Reads one field. Value is first set to an empty text; codes 9, 10 and
  // unknown codes leave it so. False (Pos unmoved) when the bytes the decoder
  // reads lie outside Buf, for fcInteger wider than 8 bytes, and for an
  // fcDateTimeYYYY field that is no valid date; the other decoders give 0 or
  // a text for bad content and succeed.
  bool Decode(TFieldCode type, std::span<const uint8_t> buf, int32_t& pos, int32_t len,
              int32_t decimals, TFieldValue& value, TFieldMode mode = fmDefault) const;
  // Copies bytes Pos..Pos+Len-1 of Source into a scratch and decodes from 0.
  bool DecodeFrom(TFieldCode type, std::span<const uint8_t> source, int32_t& pos, int32_t len,
                  int32_t decimals, TFieldValue& value, TFieldMode mode = fmDefault) const;

  // Additive 8-bit sum of the bytes.
  static uint8_t Sum8(std::span<const uint8_t> data);
  // CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final xor.
  static uint16_t Crc16(std::span<const uint8_t> data);
  static uint16_t CrcStep(uint16_t crc, uint8_t byte);

  // Remove leading '0's, then turn leading 'F's into '0's (F-padded digits).
  static std::string StripPad(std::string_view text);
};

}  // namespace tovem
