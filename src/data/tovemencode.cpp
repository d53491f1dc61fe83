#include "data/tovemencode.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "data/decimal_scaling.h"

namespace tovem {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks and control characters, as the host's trimming treats them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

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
    const int lo = HexValue(text[end - 1]);
    const int hi = end >= 2 ? HexValue(text[end - 2]) : 0;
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
    if (TRegionalFormat::ParseInt64(Trim(value.Text()), whole)) {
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

TTovemencode::Outcome TTovemencode::EncodeOne(TFieldCode type, const TFieldValue& value,
                                               std::span<uint8_t> buf, int32_t pos, int32_t len,
                                               int32_t decimals, TFieldMode mode) const {
  const bool checked = (mode & fmChecked) != 0;
  switch (type) {
    case fcBcd:
    case fcBcdPadF:
    case fcBcdPadFTrim: {
      if (!Fits(buf.size(), pos, len)) return Outcome::Raise;
      const std::string form = value.AsText(Regional);
      // fcBcdPadF keeps blanks, which then stop the packing and fail it.
      const std::string_view text = type == fcBcdPadF ? std::string_view(form) : Trim(form);
      if (checked && !DecimalDigitsFit(text, len)) return Outcome::Fail;
      if (type == fcBcd) {
        PackDigits(text, buf.data() + pos, len);
        return Outcome::Ok;
      }
      const bool ok = PackDigits(PadLeadingZeros(text), buf.data() + pos, len);
      if (type == fcBcdPadFTrim) return Outcome::Ok;
      return ok ? Outcome::Ok : Outcome::Fail;
    }

    case fcInteger: {
      if (!Fits(buf.size(), pos, len)) return Outcome::Raise;
      int64_t v = 0;
      if (!ScaledIntegerOf(value, Regional, decimals, v)) return Outcome::Fail;
      if (checked) {
        const bool want_unsigned = (mode & fmUnsigned) != 0 || ((mode & fmSigned) == 0 && Unsigned != 0);
        const bool want_signed = (mode & fmSigned) != 0;
        if (len == 0) {
          if (v != 0) return Outcome::Fail;
        } else if (len < 8) {
          const int64_t span = int64_t{1} << (8 * len);
          const int64_t lo = want_unsigned ? 0 : -(span / 2);
          const int64_t hi = want_signed ? span / 2 - 1 : span - 1;
          if (v < lo || v > hi) return Outcome::Fail;
        } else if (want_unsigned && v < 0) {
          return Outcome::Fail;
        }
      }
      const uint64_t u = static_cast<uint64_t>(v);
      for (int32_t i = 0; i < len; ++i) {
        uint8_t b;
        if (i < 8) {
          b = static_cast<uint8_t>(u >> (8 * i));
        } else {
          b = v < 0 ? 0xFF : 0x00;
        }
        buf[static_cast<size_t>(pos + len - 1 - i)] = b;
      }
      return Outcome::Ok;
    }

    case fcText: {
      if (!Fits(buf.size(), pos, len)) return Outcome::Raise;
      if (len == 0) return Outcome::Ok;
      const std::string form = value.AsText(Regional);
      std::string_view text(form);
      const size_t nul = text.find('\0');
      if (nul != std::string_view::npos) text = text.substr(0, nul);
      uint8_t* out = buf.data() + pos;
      if (text.size() < static_cast<size_t>(len)) {
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = 0;
      } else {
        std::memcpy(out, text.data(), static_cast<size_t>(len));
      }
      return Outcome::Ok;
    }

    case fcDateTimeYY:
    case fcDate:
    case fcDateTimeYYYY: {
      const int64_t width = type == fcDateTimeYYYY ? 6 : len;
      if (len < 0 || !Fits(buf.size(), pos, width)) return Outcome::Raise;
      double days = 0;
      TDateTimeParts p;
      if (!value.AsDateTime(Regional, days) || !DecodeDateTime(days, p)) return Outcome::Raise;
      std::string digits;
      if (type == fcDateTimeYY) {
        AppendTwo(digits, p.Year % 100);
      } else {
        AppendTwo(digits, p.Year / 100);
        AppendTwo(digits, p.Year % 100);
      }
      AppendTwo(digits, p.Month);
      AppendTwo(digits, p.Day);
      if (type != fcDate) {
        AppendTwo(digits, p.Hour);
        AppendTwo(digits, p.Minute);
      }
      if (type == fcDateTimeYY) AppendTwo(digits, p.Second);
      PackDigits(digits, buf.data() + pos, static_cast<int32_t>(width));
      return Outcome::Ok;
    }

    case fcDouble: {
      if (len < 0 || !Fits(buf.size(), pos, 8)) return Outcome::Raise;
      double x = 0;
      if (!value.AsNumber(Regional, x)) return Outcome::Fail;
      x = decimals >= 0 ? x * PowerOfTen(decimals) : x / PowerOfTen(-decimals);
      const uint64_t bits = std::bit_cast<uint64_t>(x);
      for (int i = 0; i < 8; ++i) {
        buf[static_cast<size_t>(pos + i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
      }
      return Outcome::Ok;
    }

    default:  // fcTime, the reserved codes and unknown codes have no encoder
      return Outcome::Fail;
  }
}

TTovemencode::Outcome TTovemencode::DecodeOne(TFieldCode type, std::span<const uint8_t> buf,
                                               int32_t pos, int32_t len, int32_t decimals,
                                               TFieldMode mode, TFieldValue& value) const {
  static const char kHex[] = "0123456789ABCDEF";
  switch (type) {
    case fcBcd:
    case fcBcdPadF:
    case fcBcdPadFTrim: {
      if (!Fits(buf.size(), pos, len)) return Outcome::Raise;
      std::string text;
      text.reserve(static_cast<size_t>(len) * 2);
      for (int32_t i = 0; i < len; ++i) {
        const uint8_t b = buf[static_cast<size_t>(pos + i)];
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
      }
      value = TFieldValue(type == fcBcd ? std::move(text) : StripPad(text));
      return Outcome::Ok;
    }

    case fcInteger: {
      if (len > 8 || !Fits(buf.size(), pos, len)) return Outcome::Raise;
      uint64_t n = 0;
      for (int32_t i = 0; i < len; ++i) n = n << 8 | buf[static_cast<size_t>(pos + i)];
      const bool read_unsigned =
          (mode & fmUnsigned) != 0 || ((mode & fmSigned) == 0 && Unsigned != 0);
      const bool negative = len > 0 && (buf[static_cast<size_t>(pos)] & 0x80) != 0;
      double result;
      if (read_unsigned || !negative) {
        result = Unscale(static_cast<double>(n), decimals);
      } else if ((mode & fmSigned) != 0 || TwosComplement != 0) {
        const uint64_t extended = len == 8 ? n : n | (~uint64_t{0} << (8 * len));
        result = Unscale(static_cast<double>(static_cast<int64_t>(extended)), decimals);
      } else {
        // Sign and magnitude: the first byte gives only the sign.
        const uint64_t magnitude = len == 8 ? n & ~(uint64_t{0xFF} << 56)
                                            : n & ((uint64_t{1} << (8 * (len - 1))) - 1);
        result = -Unscale(static_cast<double>(magnitude), decimals);
      }
      value = TFieldValue(result);
      return Outcome::Ok;
    }

    case fcText: {
      if (!Fits(buf.size(), pos, len)) return Outcome::Raise;
      std::string text;
      for (int32_t i = 0; i < len; ++i) {
        const uint8_t b = buf[static_cast<size_t>(pos + i)];
        if (b == 0) break;
        text += b == 0x01 ? ' ' : static_cast<char>(b);
      }
      value = TFieldValue(std::move(text));
      return Outcome::Ok;
    }

    case fcDateTimeYY:
    case fcDateTimeYYYY: {
      if (!Fits(buf.size(), pos, 6)) return Outcome::Raise;
      const uint8_t* b = buf.data() + pos;
      int f[6];
      bool digits_ok = true;
      for (int i = 0; i < 6; ++i) {
        f[i] = BcdByte(b[i]);
        if (f[i] < 0) digits_ok = false;
      }
      TDateTimeParts p;
      double days = 0;
      if (type == fcDateTimeYY) {
        // The century byte is ignored; a zero month or day means "no date".
        bool ok = true;
        for (int i = 1; i < 6; ++i) ok = ok && f[i] >= 0;
        if (ok && f[2] != 0 && f[3] != 0) {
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
      if (!digits_ok) return Outcome::Raise;
      p.Year = f[0] * 100 + f[1];
      p.Month = f[2];
      p.Day = f[3];
      p.Hour = f[4];
      p.Minute = f[5];
      if (!EncodeDateTime(p, days)) return Outcome::Raise;
      value = TFieldValue(TDateTime{days});
      return Outcome::Ok;
    }

    case fcDate: {
      if (!Fits(buf.size(), pos, 4)) return Outcome::Raise;
      const uint8_t* b = buf.data() + pos;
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

    case fcTime: {
      const int32_t width = len >= 3 ? 3 : 2;
      if (len < 0 || !Fits(buf.size(), pos, width)) return Outcome::Raise;
      const uint8_t* b = buf.data() + pos;
      const int h = BcdByte(b[0]), m = BcdByte(b[1]), s = width == 3 ? BcdByte(b[2]) : 0;
      double days = 0;
      if (h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59) {
        days = static_cast<double>((h * 60 + m) * 60 + s) / 86400.0;
      }
      value = TFieldValue(TDateTime{days});
      return Outcome::Ok;
    }

    case fcDouble: {
      if (len < 0 || !Fits(buf.size(), pos, 8)) return Outcome::Raise;
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | buf[static_cast<size_t>(pos + i)];
      double x = Unscale(std::bit_cast<double>(bits), decimals);
      if (!std::isfinite(x)) x = 0;
      value = TFieldValue(x);
      return Outcome::Ok;
    }

    default:  // reserved and unknown codes: the empty text stays
      if (pos < 0 || len < 0) return Outcome::Raise;
      return Outcome::Ok;
  }
}

bool TTovemencode::Encode(TFieldCode type, const TFieldValue& value, std::span<uint8_t> buf,
                          int32_t& pos, int32_t len, int32_t decimals, TFieldMode mode) const {
  const Outcome o = EncodeOne(type, value, buf, pos, len, decimals, mode);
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
  const Outcome o = EncodeOne(type, value, scratch, 0, len, decimals, mode);
  if (o == Outcome::Raise) return false;
  if (len > 0) std::memcpy(dest.data() + pos, scratch.data(), scratch.size());
  if (AutoAdvance != 0) pos += len;
  return o == Outcome::Ok;
}

bool TTovemencode::Decode(TFieldCode type, std::span<const uint8_t> buf, int32_t& pos, int32_t len,
                          int32_t decimals, TFieldValue& value, TFieldMode mode) const {
  value = TFieldValue();
  const Outcome o = DecodeOne(type, buf, pos, len, decimals, mode, value);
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
  const Outcome o = DecodeOne(type, scratch, 0, len, decimals, mode, value);
  if (o == Outcome::Raise) {
    value = TFieldValue();
    return false;
  }
  if (AutoAdvance != 0) pos += len;
  return true;
}

bool TTovemencode::EncodeField(const TFieldSpec& spec, const TFieldValue& value,
                               std::span<uint8_t> buf) const {
  return EncodeOne(spec.Code, value, buf, spec.Offset, spec.Len, spec.Decimals, spec.Mode) ==
         Outcome::Ok;
}

bool TTovemencode::DecodeField(const TFieldSpec& spec, std::span<const uint8_t> buf,
                               TFieldValue& value) const {
  value = TFieldValue();
  if (DecodeOne(spec.Code, buf, spec.Offset, spec.Len, spec.Decimals, spec.Mode, value) ==
      Outcome::Ok) {
    return true;
  }
  value = TFieldValue();
  return false;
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

struct CrcTable {
  uint16_t entry[256];
};

constexpr CrcTable MakeCrcTable() {
  CrcTable table{};
  for (int n = 0; n < 256; ++n) table.entry[n] = CrcBitwise(0, static_cast<uint8_t>(n));
  return table;
}

// A byte at a time: every block on the wire is checked, so the bitwise loop
// showed up in the per-block cost.
constexpr CrcTable kCrcTable = MakeCrcTable();
static_assert(kCrcTable.entry[1] == 0x1021);

}  // namespace

uint16_t TTovemencode::CrcStep(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc << 8) ^ kCrcTable.entry[((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t TTovemencode::Crc16(std::span<const uint8_t> data) {
  uint16_t crc = 0;
  for (uint8_t b : data) crc = CrcStep(crc, b);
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
