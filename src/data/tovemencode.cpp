#include "data/tovemencode.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "data/decimal_scaling.h"
#include "platform/text.h"

namespace tovem {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool Fits(size_t size, int32_t pos, int64_t width) {
  return pos >= 0 && width >= 0 && static_cast<uint64_t>(pos) + static_cast<uint64_t>(width) <= size;
}

// Packs hexadecimal digit text right-aligned into field[0..len-1], two
// characters a byte from the end of the text; a leftover first character
// reads as if preceded by '0'. Stops at the first pair holding a character
// that is not a hexadecimal digit (false) or when len bytes are written.
bool PackDigits(std::string_view text, uint8_t* field, int32_t len) {
  size_t end = text.size();
  int32_t written = 0;
  while (end > 0 && written < len) {
    const int lo = platform::HexDigitValue(text[end - 1]);
    const int hi = end >= 2 ? platform::HexDigitValue(text[end - 2]) : 0;
    if (lo < 0 || hi < 0) return false;
    field[len - 1 - written] = static_cast<uint8_t>(hi << 4 | lo);
    ++written;
    end = end >= 2 ? end - 2 : 0;
  }
  return true;
}

// A decimal number in a digit field: only decimal digits, and the part that
// does not fit into 2*len digits holds nothing but zeros.
bool DecimalDigitsFit(std::string_view text, int32_t len) {
  for (char c : text) {
    if (!IsDecimalDigit(c)) return false;
  }
  const size_t room = static_cast<size_t>(len) * 2;
  if (text.size() > room) {
    for (char c : text.substr(0, text.size() - room)) {
      if (c != '0') return false;
    }
  }
  return true;
}

std::string PadLeadingZeros(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c != '0') break;
    c = 'F';
  }
  return s;
}

void AppendTwo(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// One packed BCD byte as a number 0..99; -1 when a nibble is above 9.
int BcdByte(uint8_t b) {
  const int hi = b >> 4, lo = b & 0x0F;
  if (hi > 9 || lo > 9) return -1;
  return hi * 10 + lo;
}

// The numeric form of a value, scaled by 10^decimals and rounded half to
// even, as a 64-bit integer.
bool ScaledIntegerOf(const TFieldValue& value, const TRegionalFormat& fmt, int32_t decimals,
                     int64_t& out) {
  if (value.Kind() == fkInteger) return ScaleInteger(value.Integer(), decimals, out);
  if (value.Kind() == fkText) {
    int64_t whole = 0;
    if (TRegionalFormat::ParseInt64(platform::Trim(value.Text()), whole)) {
      return ScaleInteger(whole, decimals, out);
    }
  }
  double x = 0;
  if (!value.AsNumber(fmt, x)) return false;
  return ScaleToInt64(x, decimals, out);
}

}  // namespace

// ---------------------------------------------------------------- value

std::string TFieldValue::AsText(const TRegionalFormat& fmt) const {
  switch (kind_) {
    case fkText: return text_;
    case fkInteger: return TRegionalFormat::FormatInt(integer_);
    case fkDouble: return fmt.FormatFloat(number_);
    case fkDateTime: return fmt.FormatDateTime(number_);
  }
  return {};
}

bool TFieldValue::AsNumber(const TRegionalFormat& fmt, double& out) const {
  switch (kind_) {
    case fkText: return fmt.ParseFloat(text_, out);
    case fkInteger: out = static_cast<double>(integer_); return true;
    case fkDouble:
    case fkDateTime: out = number_; return true;
  }
  return false;
}

bool TFieldValue::AsDateTime(const TRegionalFormat& fmt, double& out) const {
  switch (kind_) {
    case fkText: return fmt.ParseDateTime(text_, out);
    case fkInteger: out = static_cast<double>(integer_); return true;
    case fkDouble:
    case fkDateTime: out = number_; return true;
  }
  return false;
}

// ---------------------------------------------------------------- codec

TTovemencode::TTovemencode() : Regional(TRegionalFormat::SystemDefault()) {}

TTovemencode::TTovemencode(const TRegionalFormat& fmt) : Regional(fmt) {}

// ---------------------------------------------------------------- coders

// Each field code's encoder and decoder, side by side. An encoder gives Ok
// or Fail as its result, or Raise for what the caller's cursor must not
// move over (bytes outside the buffer, a value that is no date-time); a
// decoder gives Ok, or Raise for bytes outside the buffer or a value the
// code cannot give.
namespace {

enum class Outcome { Ok, Fail, Raise };

struct TEncodeArgs {
  const TTovemencode& codec;
  const TFieldValue& value;
  std::span<uint8_t> buf;
  int32_t pos;
  int32_t len;
  int32_t decimals;
  TFieldMode mode;
};

struct TDecodeArgs {
  const TTovemencode& codec;
  std::span<const uint8_t> buf;
  int32_t pos;
  int32_t len;
  int32_t decimals;
  TFieldMode mode;
};

bool ReadsUnsigned(const TTovemencode& codec, TFieldMode mode) {
  return (mode & fmUnsigned) != 0 || ((mode & fmSigned) == 0 && codec.Unsigned != 0);
}

// -- fcBcd, fcBcdPadF, fcBcdPadFTrim: packed digit text

Outcome EncodeDigits(TFieldCode type, const TEncodeArgs& a) {
  if (!Fits(a.buf.size(), a.pos, a.len)) return Outcome::Raise;
  const std::string form = a.value.AsText(a.codec.Regional);
  // fcBcdPadF keeps blanks, which then stop the packing and fail it.
  const std::string_view text = type == fcBcdPadF ? std::string_view(form) : platform::Trim(form);
  if ((a.mode & fmChecked) != 0 && !DecimalDigitsFit(text, a.len)) return Outcome::Fail;
  if (type == fcBcd) {
    PackDigits(text, a.buf.data() + a.pos, a.len);
    return Outcome::Ok;
  }
  const bool ok = PackDigits(PadLeadingZeros(text), a.buf.data() + a.pos, a.len);
  if (type == fcBcdPadFTrim) return Outcome::Ok;
  return ok ? Outcome::Ok : Outcome::Fail;
}

Outcome DecodeDigits(TFieldCode type, const TDecodeArgs& a, TFieldValue& value) {
  if (!Fits(a.buf.size(), a.pos, a.len)) return Outcome::Raise;
  std::string text;
  text.reserve(static_cast<size_t>(a.len) * 2);
  for (int32_t i = 0; i < a.len; ++i) {
    platform::AppendHex(text, a.buf[static_cast<size_t>(a.pos + i)]);
  }
  value = TFieldValue(type == fcBcd ? std::move(text) : TTovemencode::StripPad(text));
  return Outcome::Ok;
}

Outcome EncodeBcd(const TEncodeArgs& a) { return EncodeDigits(fcBcd, a); }
Outcome DecodeBcd(const TDecodeArgs& a, TFieldValue& v) { return DecodeDigits(fcBcd, a, v); }
Outcome EncodeBcdPadF(const TEncodeArgs& a) { return EncodeDigits(fcBcdPadF, a); }
Outcome DecodeBcdPadF(const TDecodeArgs& a, TFieldValue& v) { return DecodeDigits(fcBcdPadF, a, v); }
Outcome EncodeBcdPadFTrim(const TEncodeArgs& a) { return EncodeDigits(fcBcdPadFTrim, a); }
Outcome DecodeBcdPadFTrim(const TDecodeArgs& a, TFieldValue& v) { return DecodeDigits(fcBcdPadFTrim, a, v); }

// -- fcInteger: big-endian binary scaled by 10^decimals

Outcome EncodeInteger(const TEncodeArgs& a) {
  if (!Fits(a.buf.size(), a.pos, a.len)) return Outcome::Raise;
  int64_t v = 0;
  if (!ScaledIntegerOf(a.value, a.codec.Regional, a.decimals, v)) return Outcome::Fail;
  if ((a.mode & fmChecked) != 0) {
    const bool want_unsigned = ReadsUnsigned(a.codec, a.mode);
    const bool want_signed = (a.mode & fmSigned) != 0;
    if (a.len == 0) {
      if (v != 0) return Outcome::Fail;
    } else if (a.len < 8) {
      const int64_t span = int64_t{1} << (8 * a.len);
      const int64_t lo = want_unsigned ? 0 : -(span / 2);
      const int64_t hi = want_signed ? span / 2 - 1 : span - 1;
      if (v < lo || v > hi) return Outcome::Fail;
    } else if (want_unsigned && v < 0) {
      return Outcome::Fail;
    }
  }
  const uint64_t u = static_cast<uint64_t>(v);
  for (int32_t i = 0; i < a.len; ++i) {
    uint8_t b;
    if (i < 8) {
      b = static_cast<uint8_t>(u >> (8 * i));
    } else {
      b = v < 0 ? 0xFF : 0x00;
    }
    a.buf[static_cast<size_t>(a.pos + a.len - 1 - i)] = b;
  }
  return Outcome::Ok;
}

Outcome DecodeInteger(const TDecodeArgs& a, TFieldValue& value) {
  if (a.len > 8 || !Fits(a.buf.size(), a.pos, a.len)) return Outcome::Raise;
  uint64_t n = 0;
  for (int32_t i = 0; i < a.len; ++i) n = n << 8 | a.buf[static_cast<size_t>(a.pos + i)];
  const bool negative = a.len > 0 && (a.buf[static_cast<size_t>(a.pos)] & 0x80) != 0;
  double result;
  if (ReadsUnsigned(a.codec, a.mode) || !negative) {
    result = Unscale(static_cast<double>(n), a.decimals);
  } else if ((a.mode & fmSigned) != 0 || a.codec.TwosComplement != 0) {
    const uint64_t extended = a.len == 8 ? n : n | (~uint64_t{0} << (8 * a.len));
    result = Unscale(static_cast<double>(static_cast<int64_t>(extended)), a.decimals);
  } else {
    // Sign and magnitude: the first byte gives only the sign.
    const uint64_t magnitude = a.len == 8 ? n & ~(uint64_t{0xFF} << 56)
                                          : n & ((uint64_t{1} << (8 * (a.len - 1))) - 1);
    result = -Unscale(static_cast<double>(magnitude), a.decimals);
  }
  value = TFieldValue(result);
  return Outcome::Ok;
}

// -- fcText: 8-bit text, NUL-terminated when shorter than the field

Outcome EncodeText(const TEncodeArgs& a) {
  if (!Fits(a.buf.size(), a.pos, a.len)) return Outcome::Raise;
  if (a.len == 0) return Outcome::Ok;
  const std::string form = a.value.AsText(a.codec.Regional);
  std::string_view text(form);
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  uint8_t* out = a.buf.data() + a.pos;
  if (text.size() < static_cast<size_t>(a.len)) {
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
  } else {
    std::memcpy(out, text.data(), static_cast<size_t>(a.len));
  }
  return Outcome::Ok;
}

Outcome DecodeText(const TDecodeArgs& a, TFieldValue& value) {
  if (!Fits(a.buf.size(), a.pos, a.len)) return Outcome::Raise;
  std::string text;
  for (int32_t i = 0; i < a.len; ++i) {
    const uint8_t b = a.buf[static_cast<size_t>(a.pos + i)];
    if (b == 0) break;
    text += b == 0x01 ? ' ' : static_cast<char>(b);
  }
  value = TFieldValue(std::move(text));
  return Outcome::Ok;
}

// -- date-times: BCD digit pairs

// Writes the date-time's digit pairs: the year (two or four digits), month
// and day, then hour and minute, then the second, as the code keeps them.
Outcome EncodeDatePairs(const TEncodeArgs& a, int64_t width, bool fullYear, bool time, bool seconds) {
  if (a.len < 0 || !Fits(a.buf.size(), a.pos, width)) return Outcome::Raise;
  double days = 0;
  TDateTimeParts p;
  if (!a.value.AsDateTime(a.codec.Regional, days) || !DecodeDateTime(days, p)) return Outcome::Raise;
  std::string digits;
  if (fullYear) AppendTwo(digits, p.Year / 100);
  AppendTwo(digits, p.Year % 100);
  AppendTwo(digits, p.Month);
  AppendTwo(digits, p.Day);
  if (time) {
    AppendTwo(digits, p.Hour);
    AppendTwo(digits, p.Minute);
  }
  if (seconds) AppendTwo(digits, p.Second);
  PackDigits(digits, a.buf.data() + a.pos, static_cast<int32_t>(width));
  return Outcome::Ok;
}

// The six BCD bytes cc yy MM dd hh mm at the cursor; false when one is no
// two decimal digits.
bool SixPairs(const TDecodeArgs& a, int f[6]) {
  const uint8_t* b = a.buf.data() + a.pos;
  bool digits_ok = true;
  for (int i = 0; i < 6; ++i) {
    f[i] = BcdByte(b[i]);
    if (f[i] < 0) digits_ok = false;
  }
  return digits_ok;
}

// yy MM dd hh mm ss, the last 2*Len digits of them.
Outcome EncodeDateTimeYY(const TEncodeArgs& a) { return EncodeDatePairs(a, a.len, false, true, true); }

// cc yy MM dd hh mm with the century ignored; a zero month or day means "no
// date", as do bytes that make no date and time.
Outcome DecodeDateTimeYY(const TDecodeArgs& a, TFieldValue& value) {
  if (!Fits(a.buf.size(), a.pos, 6)) return Outcome::Raise;
  int f[6];
  SixPairs(a, f);
  double days = 0;
  bool ok = true;
  for (int i = 1; i < 6; ++i) ok = ok && f[i] >= 0;
  if (ok && f[2] != 0 && f[3] != 0) {
    TDateTimeParts p;
    p.Year = 2000 + f[1];
    p.Month = f[2];
    p.Day = f[3];
    p.Hour = f[4];
    p.Minute = f[5];
    if (!EncodeDateTime(p, days)) days = 0;
  }
  value = TFieldValue(TDateTime{days});
  return Outcome::Ok;
}

// cc yy MM dd hh mm, six bytes whatever the length.
Outcome EncodeDateTimeYYYY(const TEncodeArgs& a) { return EncodeDatePairs(a, 6, true, true, false); }

Outcome DecodeDateTimeYYYY(const TDecodeArgs& a, TFieldValue& value) {
  if (!Fits(a.buf.size(), a.pos, 6)) return Outcome::Raise;
  int f[6];
  if (!SixPairs(a, f)) return Outcome::Raise;
  TDateTimeParts p;
  p.Year = f[0] * 100 + f[1];
  p.Month = f[2];
  p.Day = f[3];
  p.Hour = f[4];
  p.Minute = f[5];
  double days = 0;
  if (!EncodeDateTime(p, days)) return Outcome::Raise;
  value = TFieldValue(TDateTime{days});
  return Outcome::Ok;
}

// cc yy MM dd, the last 2*Len digits of them.
Outcome EncodeDate(const TEncodeArgs& a) { return EncodeDatePairs(a, a.len, true, false, false); }

Outcome DecodeDate(const TDecodeArgs& a, TFieldValue& value) {
  if (!Fits(a.buf.size(), a.pos, 4)) return Outcome::Raise;
  const uint8_t* b = a.buf.data() + a.pos;
  const int c = BcdByte(b[0]), y = BcdByte(b[1]), m = BcdByte(b[2]), d = BcdByte(b[3]);
  double days = 0;
  if (c >= 0 && y >= 0 && m >= 0 && d >= 0) {
    TDateTimeParts p;
    p.Year = c * 100 + y;
    p.Month = m;
    p.Day = d;
    if (!EncodeDateTime(p, days)) days = 0;
  }
  value = TFieldValue(TDateTime{days});
  return Outcome::Ok;
}

// hh mm [ss]: read only.
Outcome DecodeTime(const TDecodeArgs& a, TFieldValue& value) {
  const int32_t width = a.len >= 3 ? 3 : 2;
  if (a.len < 0 || !Fits(a.buf.size(), a.pos, width)) return Outcome::Raise;
  const uint8_t* b = a.buf.data() + a.pos;
  const int h = BcdByte(b[0]), m = BcdByte(b[1]), s = width == 3 ? BcdByte(b[2]) : 0;
  double days = 0;
  if (h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59) {
    days = static_cast<double>((h * 60 + m) * 60 + s) / 86400.0;
  }
  value = TFieldValue(TDateTime{days});
  return Outcome::Ok;
}

// -- fcDouble: IEEE 754, most significant byte first

Outcome EncodeDouble(const TEncodeArgs& a) {
  if (a.len < 0 || !Fits(a.buf.size(), a.pos, 8)) return Outcome::Raise;
  double x = 0;
  if (!a.value.AsNumber(a.codec.Regional, x)) return Outcome::Fail;
  x = a.decimals >= 0 ? x * PowerOfTen(a.decimals) : x / PowerOfTen(-a.decimals);
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  for (int i = 0; i < 8; ++i) {
    a.buf[static_cast<size_t>(a.pos + i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  }
  return Outcome::Ok;
}

Outcome DecodeDouble(const TDecodeArgs& a, TFieldValue& value) {
  if (a.len < 0 || !Fits(a.buf.size(), a.pos, 8)) return Outcome::Raise;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | a.buf[static_cast<size_t>(a.pos + i)];
  double x = Unscale(std::bit_cast<double>(bits), a.decimals);
  if (!std::isfinite(x)) x = 0;
  value = TFieldValue(x);
  return Outcome::Ok;
}

// -- codes without a coder: nothing written, the empty text read

Outcome EncodeNothing(const TEncodeArgs&) { return Outcome::Fail; }

Outcome DecodeNothing(const TDecodeArgs& a, TFieldValue&) {
  if (a.pos < 0 || a.len < 0) return Outcome::Raise;
  return Outcome::Ok;
}

struct TCoder {
  Outcome (*Encode)(const TEncodeArgs& a);
  Outcome (*Decode)(const TDecodeArgs& a, TFieldValue& value);
};

// By field code.
constexpr TCoder kCoders[] = {
    {EncodeBcd, DecodeBcd},                    // 0 fcBcd
    {EncodeBcdPadF, DecodeBcdPadF},            // 1 fcBcdPadF
    {EncodeInteger, DecodeInteger},            // 2 fcInteger
    {EncodeText, DecodeText},                  // 3 fcText
    {EncodeDateTimeYY, DecodeDateTimeYY},      // 4 fcDateTimeYY
    {EncodeDate, DecodeDate},                  // 5 fcDate
    {EncodeNothing, DecodeTime},               // 6 fcTime
    {EncodeDouble, DecodeDouble},              // 7 fcDouble
    {EncodeBcdPadFTrim, DecodeBcdPadFTrim},    // 8 fcBcdPadFTrim
    {EncodeNothing, DecodeNothing},            // 9 fcReserved9
    {EncodeNothing, DecodeNothing},            // 10 fcReserved10
    {EncodeDateTimeYYYY, DecodeDateTimeYYYY},  // 11 fcDateTimeYYYY
};
static_assert(std::size(kCoders) == fcDateTimeYYYY + 1);

const TCoder& CoderOf(TFieldCode type) {
  static constexpr TCoder kUnknown = {EncodeNothing, DecodeNothing};
  return type < std::size(kCoders) ? kCoders[type] : kUnknown;
}

Outcome EncodeOne(const TTovemencode& codec, TFieldCode type, const TFieldValue& value, std::span<uint8_t> buf,
                  int32_t pos, int32_t len, int32_t decimals, TFieldMode mode) {
  return CoderOf(type).Encode({codec, value, buf, pos, len, decimals, mode});
}

Outcome DecodeOne(const TTovemencode& codec, TFieldCode type, std::span<const uint8_t> buf, int32_t pos,
                  int32_t len, int32_t decimals, TFieldMode mode, TFieldValue& value) {
  return CoderOf(type).Decode({codec, buf, pos, len, decimals, mode}, value);
}

}  // namespace

bool TTovemencode::Encode(TFieldCode type, const TFieldValue& value, std::span<uint8_t> buf,
                          int32_t& pos, int32_t len, int32_t decimals, TFieldMode mode) const {
  const Outcome o = EncodeOne(*this, type, value, buf, pos, len, decimals, mode);
  if (o == Outcome::Raise) return false;
  if (AutoAdvance != 0) pos += len;
  return o == Outcome::Ok;
}

bool TTovemencode::EncodeTo(TFieldCode type, const TFieldValue& value, std::span<uint8_t> dest,
                            int32_t& pos, int32_t len, int32_t decimals, TFieldMode mode) const {
  if (!Fits(dest.size(), pos, len)) return false;
  std::array<uint8_t, 256> small{};
  std::vector<uint8_t> large;
  std::span<uint8_t> scratch;
  if (len <= static_cast<int32_t>(small.size())) {
    scratch = std::span<uint8_t>(small.data(), static_cast<size_t>(len));
  } else {
    large.assign(static_cast<size_t>(len), 0);
    scratch = large;
  }
  const Outcome o = EncodeOne(*this, type, value, scratch, 0, len, decimals, mode);
  if (o == Outcome::Raise) return false;
  if (len > 0) std::memcpy(dest.data() + pos, scratch.data(), scratch.size());
  if (AutoAdvance != 0) pos += len;
  return o == Outcome::Ok;
}

bool TTovemencode::Decode(TFieldCode type, std::span<const uint8_t> buf, int32_t& pos, int32_t len,
                          int32_t decimals, TFieldValue& value, TFieldMode mode) const {
  value = TFieldValue();
  const Outcome o = DecodeOne(*this, type, buf, pos, len, decimals, mode, value);
  if (o == Outcome::Raise) {
    value = TFieldValue();
    return false;
  }
  if (AutoAdvance != 0) pos += len;
  return true;
}

bool TTovemencode::DecodeFrom(TFieldCode type, std::span<const uint8_t> source, int32_t& pos,
                              int32_t len, int32_t decimals, TFieldValue& value,
                              TFieldMode mode) const {
  value = TFieldValue();
  if (!Fits(source.size(), pos, len)) return false;
  const std::span<const uint8_t> scratch = source.subspan(static_cast<size_t>(pos), static_cast<size_t>(len));
  const Outcome o = DecodeOne(*this, type, scratch, 0, len, decimals, mode, value);
  if (o == Outcome::Raise) {
    value = TFieldValue();
    return false;
  }
  if (AutoAdvance != 0) pos += len;
  return true;
}

uint8_t TTovemencode::Sum8(std::span<const uint8_t> data) {
  uint8_t sum = 0;
  for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

namespace {

// The bitwise definition; the table below is built from it at compile time.
constexpr uint16_t CrcBitwise(uint16_t crc, uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool top = (crc & 0x8000) != 0;
    const bool data = ((byte >> bit) & 1) != 0;
    crc = static_cast<uint16_t>(crc << 1);
    if (top != data) crc ^= 0x1021;
  }
  return crc;
}

// entry[k][n]: the register after byte n and then k zero bytes, from zero.
struct CrcTable {
  uint16_t entry[8][256];
};

constexpr CrcTable MakeCrcTable() {
  CrcTable table{};
  for (int n = 0; n < 256; ++n) table.entry[0][n] = CrcBitwise(0, static_cast<uint8_t>(n));
  for (int k = 1; k < 8; ++k)
    for (int n = 0; n < 256; ++n) {
      const uint16_t prev = table.entry[k - 1][n];
      table.entry[k][n] = static_cast<uint16_t>((prev << 8) ^ table.entry[0][prev >> 8]);
    }
  return table;
}

// Every block on the wire is checked: a byte at a time, the table lookups'
// chain was still a good part of a block's own work, so eight bytes go at
// once (the register folded into the first two, each byte's share looked up
// for its distance from the end).
constexpr CrcTable kCrcTable = MakeCrcTable();
static_assert(kCrcTable.entry[0][1] == 0x1021);

}  // namespace

uint16_t TTovemencode::CrcStep(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc << 8) ^ kCrcTable.entry[0][((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t TTovemencode::Crc16(std::span<const uint8_t> data) {
  uint16_t crc = 0;
  const uint8_t* p = data.data();
  size_t left = data.size();
  const auto& t = kCrcTable.entry;
  for (; left >= 8; left -= 8, p += 8) {
    crc = static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; left > 0; --left) crc = CrcStep(crc, *p++);
  return crc;
}

std::string TTovemencode::StripPad(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == '0') ++i;
  std::string s(text.substr(i));
  for (char& c : s) {
    if (c != 'F') break;
    c = '0';
  }
  return s;
}

}  // namespace tovem
