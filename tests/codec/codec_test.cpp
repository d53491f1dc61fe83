/*
 * Checks how TTovemencode turns single field values into record bytes and back, and what happens
 * to the buffer and the cursor when that fails. Enc, DecNum and DecText run one field from cursor
 * 0 in a fresh buffer and hand back hex text or a value, so the vectors read as byte strings;
 * tests about bounds, the cursor and whole records call Encode, Decode, EncodeTo and DecodeFrom
 * directly. Behaviour hangs on the codec's flags and regional format, with a mode per field that
 * can override the flags. Where a buffer is prefilled with EE, a byte still EE was not written.
 * The last part compares the block CRC with the bytewise one and pins the flag defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/tovemencode.h"
#include "hex_bytes.h"
#include "regional_formats.h"
#include "date_values.h"

using namespace tovem;
using tovem::testing::Dt;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;
using tovem::testing::HexBytes;
using tovem::testing::HexText;

namespace {

// Encodes one field into a buffer of `size` bytes prefilled with `fill`.
struct EncodeResult {
  // What Encode returned; false does not by itself mean that the cursor stayed, so tests look at
  // pos as well.
  bool ok;
  // The whole buffer as hex, including bytes the encoder left alone, which still show the fill.
  std::string bytes;
  // The cursor after the call, counted from a start at 0.
  int32_t pos;
};

// A size of 0 means a buffer of exactly len bytes. Pass a size where the coder writes more than
// len, or where len is 0 and a surrounding byte has to be watched. A negative len must not come
// through here without a size, because the cast would turn it into a huge allocation.
EncodeResult Enc(const TTovemencode& c, TFieldCode code, const TFieldValue& v, int32_t len,
                 int32_t decimals = 0, TFieldMode mode = fmDefault, size_t size = 0,
                 uint8_t fill = 0) {
  std::vector<uint8_t> buf(size ? size : static_cast<size_t>(len), fill);
  int32_t pos = 0;
  const bool ok = c.Encode(code, v, buf, pos, len, decimals, mode);
  return {ok, HexText(buf), pos};
}

// The checks are EXPECT and not ASSERT because a fatal gtest assertion cannot be used in a
// function that returns a value. A failed decode therefore still returns v.Number(), and the test
// reports both failures. Decoders that answer a bad field with 0 must still return true to pass
// here.
double DecNum(const TTovemencode& c, TFieldCode code, std::string_view hex, int32_t len,
              int32_t decimals = 0, TFieldMode mode = fmDefault) {
  const auto buf = HexBytes(hex);
  int32_t pos = 0;
  TFieldValue v;
  EXPECT_TRUE(c.Decode(code, buf, pos, len, decimals, v, mode)) << hex;
  EXPECT_FALSE(v.IsText()) << hex;
  return v.Number();
}

// Takes no decimals or mode, since the text results it serves are tested with the defaults. The
// IsText check keeps a numeric result from passing as its text form.
std::string DecText(const TTovemencode& c, TFieldCode code, std::string_view hex, int32_t len) {
  const auto buf = HexBytes(hex);
  int32_t pos = 0;
  TFieldValue v;
  EXPECT_TRUE(c.Decode(code, buf, pos, len, 0, v)) << hex;
  EXPECT_TRUE(v.IsText()) << hex;
  return v.Text();
}

}  // namespace

// ---------------------------------------------------------------- digit fields

TEST(FieldCodec, BcdPacksFromTheRight) {
  TTovemencode c(IsoFormat());
  struct Case {
    const char* text;
    int32_t len;
    const char* bytes;  // on a buffer prefilled with EE: untouched bytes stay EE
  } cases[] = {
      {"12345", 2, "23 45"},
      {"12345", 4, "EE 01 23 45"},
      {"12345", 3, "01 23 45"},
      {"1234", 3, "EE 12 34"},
      {"", 3, "EE EE EE"},
      {"  12\t", 2, "EE 12"},        // trimmed
      {"12ab", 2, "12 AB"},          // hexadecimal digits pack as they are
      {"9X123", 3, "EE EE 23"},      // a non-digit stops packing at its pair
      {"1-5", 2, "EE EE"},
      {"1234567", 3, "23 45 67"},    // raw packer keeps the last digits
  };
  // Digits are taken in pairs from the end of the text, and bytes to the left of the last pair
  // stay as they were. "12345" in 4 bytes gives 45, 23, then 01 for the odd digit, and leaves the
  // first byte EE. "1-5" writes nothing, because its very first pair, "-5", already holds a
  // non-digit.
  for (const auto& k : cases) {
    const auto r = Enc(c, fcBcd, k.text, k.len, 0, fmDefault, 0, 0xEE);
    EXPECT_TRUE(r.ok) << k.text;
    EXPECT_EQ(r.bytes, k.bytes) << k.text;
    EXPECT_EQ(r.pos, k.len);
  }
}

// Decoding gives two characters for each byte, so leading zeros stay, and the digits A to F come
// out in upper case. The result is text, not a number.
TEST(FieldCodec, BcdDecodesToHexDigitText) {
  TTovemencode c(IsoFormat());
  EXPECT_EQ(DecText(c, fcBcd, "00 00 01", 3), "000001");
  EXPECT_EQ(DecText(c, fcBcd, "00 12 34", 3), "001234");
  EXPECT_EQ(DecText(c, fcBcd, "9A fc", 2), "9AFC");
  EXPECT_EQ(DecText(c, fcBcd, "", 0), "");
}

// Decimal numbers in digit fields: the raw packer silently drops what does
// not fit and stops at a sign, so a PLU 1234567 would overwrite PLU 234567
// and a price of -1.50 would go out as 0.50. The checked mode refuses them.
TEST(FieldCodec, CheckedBcdRefusesWhatWouldBeLost) {
  TTovemencode c(IsoFormat());
  struct Case {
    TFieldValue value;
    int32_t len;
    bool ok;
    const char* bytes;
  } cases[] = {
      {1234567, 3, false, "EE EE EE"},
      {123456, 3, true, "12 34 56"},
      {"001234", 2, true, "12 34"},  // dropped digits are zeros
      {"0001234", 3, true, "00 12 34"},
      {-150, 6, false, "EE EE EE EE EE EE"},
      {"1.5", 3, false, "EE EE EE"},
      {12.5, 3, false, "EE EE EE"},
      {"12A", 3, false, "EE EE EE"},
      {"1 2", 3, false, "EE EE EE"},
      {" 42 ", 2, true, "EE 42"},     // trimming still applies
      {"", 2, true, "EE EE"},
      {0, 2, true, "EE 00"},
  };
  for (const auto& k : cases) {
    // The EE fill proves that a refusal happens before the first byte is written. It also shows
    // that an accepted value still does not clear the bytes in front of it: 0 in 2 bytes gives EE
    // 00.
    const auto r = Enc(c, fcBcd, k.value, k.len, 0, fmChecked, 0, 0xEE);
    EXPECT_EQ(r.ok, k.ok) << k.value.AsText(IsoFormat());
    EXPECT_EQ(r.bytes, k.bytes) << k.value.AsText(IsoFormat());
  }
  // What the raw packer makes of the same values.
  EXPECT_EQ(Enc(c, fcBcd, -150, 6).bytes, "00 00 00 00 00 50");
  EXPECT_EQ(Enc(c, fcBcd, 1234567, 3).bytes, "23 45 67");
}

TEST(FieldCodec, PadFVectors) {
  TTovemencode c(IsoFormat());
  EXPECT_EQ(Enc(c, fcBcdPadF, "0000", 2).bytes, "FF FF");
  EXPECT_EQ(DecText(c, fcBcdPadF, "FF FF", 2), "0000");
  EXPECT_EQ(Enc(c, fcBcdPadF, "120", 2).bytes, "01 20");
  EXPECT_EQ(DecText(c, fcBcdPadF, "01 20", 2), "120");
  // Zeros alone are all padding and give an empty text, which is how an empty code stays distinct
  // from "0000", stored as FF FF.
  EXPECT_EQ(DecText(c, fcBcdPadF, "00 00", 2), "");
  EXPECT_EQ(Enc(c, fcBcdPadF, "00123", 4).bytes, "00 0F F1 23");
  EXPECT_EQ(DecText(c, fcBcdPadF, "00 0F F1 23", 4), "00123");
  // A leading zero that was not written as F cannot be told from padding, so 00 00 01 23 gives
  // "123" and not "00123".
  EXPECT_EQ(DecText(c, fcBcdPadF, "00 00 01 23", 4), "123");
  EXPECT_EQ(DecText(c, fcBcdPadFTrim, "00 0F F1 23", 4), "00123");
  // 16-digit item code with leading zeros.
  EXPECT_EQ(Enc(c, fcBcdPadF, "0000002000123456", 8).bytes, "FF FF FF 20 00 12 34 56");

  // Not trimmed: a blank is not a digit, and the encode fails.
  auto r = Enc(c, fcBcdPadF, " 12", 2);
  // The blank makes the plain variant fail, while the trimming variant below accepts blanks on
  // both sides.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.pos, 2);  // an ordinary false still moves the cursor
  EXPECT_FALSE(Enc(c, fcBcdPadF, "1x", 2).ok);
  // The trimming variant always reports success.
  EXPECT_EQ(Enc(c, fcBcdPadFTrim, " 0012 ", 2).bytes, "FF 12");
  EXPECT_TRUE(Enc(c, fcBcdPadFTrim, "1x", 2).ok);

  // Checked: digits only, nothing but padding dropped.
  EXPECT_TRUE(Enc(c, fcBcdPadF, "00123", 2, 0, fmChecked).ok);
  // Two bytes hold four digits, so the leading 1 of "10123" would be lost; "00123" above passes
  // because it loses only a zero.
  EXPECT_FALSE(Enc(c, fcBcdPadF, "10123", 2, 0, fmChecked).ok);
  // With the checked mode even the trimming variant can fail, here on the sign.
  EXPECT_FALSE(Enc(c, fcBcdPadFTrim, "-12", 2, 0, fmChecked).ok);
}

TEST(FieldCodec, StripPad) {
  // Two steps: the leading zeros go as padding, leaving "FF123", then the F run at the front turns
  // back into zeros, giving "00123".
  EXPECT_EQ(TTovemencode::StripPad("000FF123"), "00123");
  EXPECT_EQ(TTovemencode::StripPad("0000"), "");
  EXPECT_EQ(TTovemencode::StripPad("FFFF"), "0000");
  // Only the first run of F counts. After the padding zero is dropped, "F0F" becomes "00F": the
  // zero in the middle ends the run and the last F stays.
  EXPECT_EQ(TTovemencode::StripPad("0F0F"), "00F");
}

// ---------------------------------------------------------------- integers

TEST(FieldCodec, IntegerEncodeScalesAndRoundsHalfToEven) {
  TTovemencode c(IsoFormat());
  struct Case {
    TFieldValue value;
    int32_t len, decimals;
    const char* bytes;
  } cases[] = {
      {12.34, 2, 2, "04 D2"},
      {0.125, 2, 2, "00 0C"},   // 12.5 -> 12
      {0.375, 2, 2, "00 26"},   // 37.5 -> 38
      {2.5, 1, 0, "02"},
      {3.5, 1, 0, "04"},
      {-2.5, 2, 0, "FF FE"},
      {0.015, 1, 2, "01"},      // the double is just below 0.015: 1.4999... -> 1
      {0.005, 1, 2, "01"},      // the double is just above 0.005
      {1234567, 4, 2, "07 5B CC BC"},
      {"12.5", 2, 1, "00 7D"},
      {"  7 ", 1, 0, "07"},
      {0, 3, 0, "00 00 00"},
      {4294967295.0, 4, 0, "FF FF FF FF"},
      {-1, 2, 0, "FF FF"},
      {256, 1, 0, "00"},        // unchecked: the low bytes
      {-1, 10, 0, "FF FF FF FF FF FF FF FF FF FF"},
      {1, 10, 0, "00 00 00 00 00 00 00 00 00 01"},
      {TDateTime{45429.5}, 4, 1, "00 06 EE 97"},
      {125, 1, -1, "0C"},       // 12.5 -> 12
      {135, 1, -1, "0E"},       // 13.5 -> 14
  };
  for (const auto& k : cases) {
    // The value is multiplied by ten to the power of decimals, rounded with halves going to the
    // even neighbour, and stored high byte first. 12.34 with 2 decimals becomes 1234, or 04 D2. A
    // negative decimals count divides, and a field wider than eight bytes is filled in front with
    // the sign.
    const auto r = Enc(c, fcInteger, k.value, k.len, k.decimals);
    EXPECT_TRUE(r.ok) << k.value.AsText(IsoFormat());
    EXPECT_EQ(r.bytes, k.bytes) << k.value.AsText(IsoFormat());
  }
}

TEST(FieldCodec, IntegerEncodeFailures) {
  TTovemencode c(IsoFormat());
  auto r = Enc(c, fcInteger, "abc", 2, 0, fmDefault, 2, 0xEE);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "EE EE");
  // The text was no number, so nothing was written, yet the cursor moved over the field. Code that
  // writes a record must look at the result, since the cursor does not show the failure.
  EXPECT_EQ(r.pos, 2);
  EXPECT_FALSE(Enc(c, fcInteger, "NULL", 2).ok);
  // NaN has no integer form, and the next two lines leave the 64-bit range: 1e300 from the start,
  // the largest int64 once it is multiplied by ten. These fail without the checked mode, unlike a
  // value that is merely too wide for its field.
  EXPECT_FALSE(Enc(c, fcInteger, std::numeric_limits<double>::quiet_NaN(), 2).ok);
  EXPECT_FALSE(Enc(c, fcInteger, 1e300, 8).ok);
  EXPECT_FALSE(Enc(c, fcInteger, std::numeric_limits<int64_t>::max(), 8, 1).ok);
  // Regional text: the decimal separator of the codec's format.
  TTovemencode g(GermanFormat());
  EXPECT_EQ(Enc(g, fcInteger, "12,5", 2, 1).bytes, "00 7D");
  // With a comma as decimal separator the point is refused, so text must be written in the same
  // format the codec was built with.
  EXPECT_FALSE(Enc(g, fcInteger, "12.5", 2, 1).ok);
}

TEST(FieldCodec, CheckedIntegerRange) {
  TTovemencode c(IsoFormat());
  struct Case {
    int64_t value;
    int32_t len;
    TFieldMode mode;
    bool ok;
  } cases[] = {
      {255, 1, fmChecked, true},        {256, 1, fmChecked, false},
      {-128, 1, fmChecked, true},       {-129, 1, fmChecked, false},
      {-1, 1, fmChecked | fmUnsigned, false},
      {255, 1, fmChecked | fmUnsigned, true},
      {128, 1, fmChecked | fmSigned, false},
      {127, 1, fmChecked | fmSigned, true},
      {-32768, 2, fmChecked | fmSigned, true},
      {65535, 2, fmChecked | fmUnsigned, true},
      {65536, 2, fmChecked | fmUnsigned, false},
      {16777215, 3, fmChecked, true},   {16777216, 3, fmChecked, false},
      {4294967295LL, 4, fmChecked, true}, {4294967296LL, 4, fmChecked, false},
      {-1, 8, fmChecked, true},         {-1, 8, fmChecked | fmUnsigned, false},
      {0, 0, fmChecked, true},          {1, 0, fmChecked, false},
  };
  // With fmChecked alone a value passes if it fits the field either as signed or as unsigned, so
  // one byte takes -128 to 255. fmSigned or fmUnsigned narrows that to one of the two ranges. A
  // field of no bytes can hold only 0.
  for (const auto& k : cases) {
    // For a length of 0 the buffer gets one spare byte, so that a stray write would show.
    const auto r = Enc(c, fcInteger, k.value, k.len, 0, k.mode, k.len > 0 ? 0 : 1, 0xEE);
    EXPECT_EQ(r.ok, k.ok) << k.value << " in " << k.len;
    if (!k.ok) {
      EXPECT_EQ(r.bytes, k.len > 0 ? HexText(std::vector<uint8_t>(static_cast<size_t>(k.len), 0xEE)) : "EE");
    }
  }
  // An instance set to read unsigned checks the unsigned range.
  TTovemencode u(IsoFormat());
  // The instance flag decides the range only when the field's mode names none: -1 is refused here,
  // and accepted on the next line because fmSigned overrides the flag.
  u.Unsigned = 1;
  EXPECT_FALSE(Enc(u, fcInteger, -1, 2, 0, fmChecked).ok);
  EXPECT_TRUE(Enc(u, fcInteger, -1, 2, 0, fmChecked | fmSigned).ok);
}

TEST(FieldCodec, IntegerDecodeSettings) {
  TTovemencode def(IsoFormat());
  TTovemencode uns(IsoFormat());
  uns.Unsigned = 1;
  TTovemencode sm(IsoFormat());
  // With this flag off the field is read as sign and magnitude. The first byte gives only the sign
  // and its other bits are ignored, so FF FF FF FF is minus FF FF FF, or -16777215.
  sm.TwosComplement = 0;
  // The three settings on the same bytes.
  EXPECT_EQ(DecNum(def, fcInteger, "FF FF FF FF", 4), -1);
  EXPECT_EQ(DecNum(uns, fcInteger, "FF FF FF FF", 4), 4294967295.0);
  EXPECT_EQ(DecNum(sm, fcInteger, "FF FF FF FF", 4), -16777215);
  EXPECT_EQ(DecNum(def, fcInteger, "FF 38", 2), -200);
  // The comparison is exact, so 1234 scaled back by 2 decimals must give the very double that the
  // literal 12.34 stands for.
  EXPECT_EQ(DecNum(def, fcInteger, "04 D2", 2, 2), 12.34);
  EXPECT_EQ(DecNum(def, fcInteger, "7F", 1), 127);
  EXPECT_EQ(DecNum(def, fcInteger, "", 0), 0);
  // True two's complement over the field's width (the magnitude used to be
  // built from the bytes after the first only, so every single byte from 80
  // read -1 and 80 00 read -256).
  EXPECT_EQ(DecNum(def, fcInteger, "80", 1), -128);
  EXPECT_EQ(DecNum(def, fcInteger, "FE", 1), -2);
  EXPECT_EQ(DecNum(def, fcInteger, "80 00", 2), -32768);
  EXPECT_EQ(DecNum(def, fcInteger, "80 00 00", 3), -8388608);
  EXPECT_EQ(DecNum(def, fcInteger, "FF FF FF FF FF FF FF FE", 8), -2);
  EXPECT_EQ(DecNum(def, fcInteger, "80 00 00 00 00 00 00 00", 8), -9223372036854775808.0);
  // FF 85 is 65413, less 65536 gives -123, and 2 decimals make it -1.23.
  EXPECT_EQ(DecNum(def, fcInteger, "FF 85", 2, 2), -1.23);
  // Sign and magnitude as set.
  EXPECT_EQ(DecNum(sm, fcInteger, "80 05", 2), -5);
  // The only byte supplies the sign, so no magnitude is left. The comparison cannot tell -0.0 from
  // 0.0 and passes for either.
  EXPECT_EQ(DecNum(sm, fcInteger, "85", 1), -0.0);
  // Per-field choice over the instance flags.
  EXPECT_EQ(DecNum(def, fcInteger, "FF", 1, 0, fmUnsigned), 255);
  EXPECT_EQ(DecNum(def, fcInteger, "80 00", 2, 0, fmUnsigned), 32768);
  EXPECT_EQ(DecNum(uns, fcInteger, "FF", 1, 0, fmSigned), -1);
  // fmSigned means two's complement even on an instance set to sign and magnitude, which would
  // read this byte as zero.
  EXPECT_EQ(DecNum(sm, fcInteger, "FF", 1, 0, fmSigned), -1);
  EXPECT_EQ(DecNum(uns, fcInteger, "FF FF", 2, 0, fmChecked), 65535);  // checked does not change decoding
}

TEST(FieldCodec, IntegerWiderThanEightBytesDoesNotDecode) {
  TTovemencode c(IsoFormat());
  const auto buf = HexBytes("00 00 00 00 00 00 00 00 01");
  int32_t pos = 0;
  // Starting from a value that is neither empty nor a number shows that a failed decode resets the
  // output instead of leaving the old content. The encoder does accept such widths, so the limit
  // holds for decoding only.
  TFieldValue v = "stale";
  EXPECT_FALSE(c.Decode(fcInteger, buf, pos, 9, 0, v));
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(v, TFieldValue());
}

TEST(FieldCodec, IntegerRoundTripsEveryWidth) {
  TTovemencode c(IsoFormat());
  for (int32_t len = 1; len <= 8; ++len) {
    // Eight bytes are a case apart: shifting 1 by 63 reaches the sign bit, and subtracting 1 from
    // that would overflow. For 2 bytes the formula gives 32767, and the line below gives -32768.
    const int64_t max = len == 8 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (8 * len - 1)) - 1;
    const int64_t min = len == 8 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (8 * len - 1));
    for (int64_t v : {min, min + 1, int64_t{-1}, int64_t{0}, int64_t{1}, max - 1, max}) {
      std::vector<uint8_t> buf(static_cast<size_t>(len));
      int32_t pos = 0;
      ASSERT_TRUE(c.Encode(fcInteger, TFieldValue(v), buf, pos, len, 0, fmChecked | fmSigned));
      // Encode left the cursor behind the field, so it has to go back before the same bytes are
      // read.
      pos = 0;
      TFieldValue out;
      ASSERT_TRUE(c.Decode(fcInteger, buf, pos, len, 0, out, fmSigned));
      // Both sides are compared as doubles, which hold whole numbers exactly only up to 2 to the
      // power of 53. At seven and eight bytes neighbours such as max - 1 and max become the same
      // double, so an error of one there would go unseen.
      EXPECT_EQ(out.Number(), static_cast<double>(v)) << len << " " << v;
    }
  }
}

// ---------------------------------------------------------------- text

TEST(FieldCodec, TextVectors) {
  TTovemencode c(IsoFormat());
  // One zero byte ends a text shorter than its field, and what follows keeps its old content. A
  // text that fills the field gets no terminator, so a reader must stop at the field's length too.
  EXPECT_EQ(Enc(c, fcText, "ABC", 5, 0, fmDefault, 0, 0xEE).bytes, "41 42 43 00 EE");
  EXPECT_EQ(Enc(c, fcText, "ABCDEFG", 5, 0, fmDefault, 0, 0xEE).bytes, "41 42 43 44 45");
  EXPECT_EQ(Enc(c, fcText, "ABCDE", 5, 0, fmDefault, 0, 0xEE).bytes, "41 42 43 44 45");
  EXPECT_EQ(Enc(c, fcText, "ABCD", 5, 0, fmDefault, 0, 0xEE).bytes, "41 42 43 44 00");
  EXPECT_EQ(Enc(c, fcText, std::string("AB\0CD", 5), 5, 0, fmDefault, 0, 0xEE).bytes,
            "41 42 00 EE EE");
  // A field of no length succeeds and writes nothing, not even the terminating zero.
  auto r = Enc(c, fcText, "ABC", 0, 0, fmDefault, 2, 0xEE);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, "EE EE");
  // 8-bit texts go through untouched.
  EXPECT_EQ(Enc(c, fcText, "\xC4\xE3", 3).bytes, "C4 E3 00");
  // The zero byte ends the text, so the 43 behind it is ignored, and the control byte 01 is read
  // as a blank.
  EXPECT_EQ(DecText(c, fcText, "41 01 42 00 43", 5), "A B");
  EXPECT_EQ(DecText(c, fcText, "41 42 43", 3), "ABC");
  EXPECT_EQ(DecText(c, fcText, "C4 E3 FF", 3), "\xC4\xE3\xFF");
  // Numbers as text take the regional form.
  TTovemencode g(GermanFormat());
  EXPECT_EQ(Enc(g, fcText, 2.5, 4).bytes, "32 2C 35 00");
}

// ---------------------------------------------------------------- date-times

TEST(FieldCodec, DateTimeYYYYVectors) {
  TTovemencode c(IsoFormat());
  // Two BCD digits to a byte: four of the year, then month, day, hour and minute. The 59 seconds
  // are cut off, not rounded into the minute.
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, TDateTime{Dt(2024, 5, 17, 13, 45, 59)}, 6).bytes,
            "20 24 05 17 13 45");
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, TDateTime{0}, 6).bytes, "18 99 12 30 00 00");      // epoch
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, TDateTime{Dt(2024, 5, 17)}, 6).bytes, "20 24 05 17 00 00");
  // In a negative TDateTime the whole part counts days back from 30 December 1899, but the
  // fraction still runs forward from midnight. So -1.25 is the 29th at 06:00, not the 28th at
  // 18:00.
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, TDateTime{-1.25}, 6).bytes, "18 99 12 29 06 00");  // before the epoch
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, TDateTime{Dt(9999, 12, 31, 23, 59)}, 6).bytes, "99 99 12 31 23 59");
  // Rounded to the millisecond before the time is split.
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, TDateTime{Dt(2024, 5, 17) + 0.99999999999}, 6).bytes,
            "20 24 05 18 00 00");
  // Six bytes whatever Len says.
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, TDateTime{Dt(2024, 5, 17, 13, 45)}, 2, 0, fmDefault, 6).bytes,
            "20 24 05 17 13 45");
  // From regional text.
  TTovemencode g(GermanFormat());
  EXPECT_EQ(Enc(g, fcDateTimeYYYY, "17.05.2024 13:45:59", 6).bytes, "20 24 05 17 13 45");
  EXPECT_EQ(Enc(c, fcDateTimeYYYY, "2024-05-17", 6).bytes, "20 24 05 17 00 00");

  // Decoding.
  EXPECT_EQ(DecNum(c, fcDateTimeYYYY, "20 24 05 17 13 45", 6), Dt(2024, 5, 17, 13, 45));
  EXPECT_EQ(DecNum(c, fcDateTimeYYYY, "18 99 12 30 00 00", 6), 0);
  // Impossible dates and times and the hexadecimal digit A make this decoder return false with the
  // cursor unmoved. The two-digit-year decoder answers such fields with 0 and success instead.
  for (const char* bad : {"00 00 00 00 00 00", "20 24 13 01 00 00", "20 24 02 30 00 00",
                          "20 24 05 17 24 00", "20 24 05 17 12 60", "20 2A 05 17 00 00"}) {
    const auto buf = HexBytes(bad);
    int32_t pos = 0;
    TFieldValue v;
    EXPECT_FALSE(c.Decode(fcDateTimeYYYY, buf, pos, 6, 0, v)) << bad;
    EXPECT_EQ(pos, 0) << bad;
  }
}

// The two directions use different layouts: encoding writes yy MM dd hh mm ss, while decoding
// expects a century in front and no seconds. That is why they have vectors of their own and no
// round trip.
TEST(FieldCodec, DateTimeYYVectors) {
  TTovemencode c(IsoFormat());
  const double when = Dt(2024, 5, 17, 13, 45, 59);
  EXPECT_EQ(Enc(c, fcDateTimeYY, TDateTime{when}, 6).bytes, "24 05 17 13 45 59");
  // The six bytes are aligned to the right of the field, so a Len of 3 keeps the last three, the
  // time, and a Len of 7 leaves the first byte untouched.
  EXPECT_EQ(Enc(c, fcDateTimeYY, TDateTime{when}, 3).bytes, "13 45 59");
  EXPECT_EQ(Enc(c, fcDateTimeYY, TDateTime{when}, 7, 0, fmDefault, 0, 0xEE).bytes,
            "EE 24 05 17 13 45 59");
  EXPECT_EQ(Enc(c, fcDateTimeYY, TDateTime{0}, 6).bytes, "99 12 30 00 00 00");
  // The added 1e-9 of a day is about 0.09 ms, which rounding to the millisecond removes. The 999
  // ms are then cut off, so the time stays 23:59:59 and does not roll over into the next day.
  EXPECT_EQ(Enc(c, fcDateTimeYY, TDateTime{Dt(2024, 5, 17, 23, 59, 59, 999) + 1e-9}, 6).bytes,
            "24 05 17 23 59 59");
  // Decoding reads cc yy MM dd hh mm and ignores the century.
  EXPECT_EQ(DecNum(c, fcDateTimeYY, "20 24 05 17 13 45", 6), Dt(2024, 5, 17, 13, 45));
  EXPECT_EQ(DecNum(c, fcDateTimeYY, "19 24 05 17 13 45", 6), Dt(2024, 5, 17, 13, 45));
  EXPECT_EQ(DecNum(c, fcDateTimeYY, "20 00 01 01 00 00", 6), Dt(2000, 1, 1));
  // DecNum also expects Decode to return true, so each of these fields counts as decoded, with 0
  // as its value. The last one is 29 February in a year that is no leap year.
  for (const char* zero : {"00 00 00 00 00 00", "20 24 00 17 13 45", "20 24 05 00 13 45",
                           "20 24 13 17 13 45", "20 24 05 17 25 45", "20 24 0A 17 13 45",
                           "20 23 02 29 00 00"}) {
    EXPECT_EQ(DecNum(c, fcDateTimeYY, zero, 6), 0) << zero;
  }
  // A value that is no date-time is an error, not a false result.
  const auto r = Enc(c, fcDateTimeYY, "yesterday", 6, 0, fmDefault, 0, 0xEE);
  EXPECT_FALSE(r.ok);
  // The cursor stays at the start of the field here, whereas unreadable text in an integer field
  // still moves it.
  EXPECT_EQ(r.pos, 0);
  EXPECT_EQ(r.bytes, "EE EE EE EE EE EE");
}

TEST(FieldCodec, DateAndTimeVectors) {
  TTovemencode c(IsoFormat());
  EXPECT_EQ(Enc(c, fcDate, TDateTime{Dt(2024, 5, 17, 13, 45)}, 4).bytes, "20 24 05 17");
  // A shorter field keeps the right-hand end of the date, here month and day without the year.
  EXPECT_EQ(Enc(c, fcDate, TDateTime{Dt(2024, 5, 17)}, 2).bytes, "05 17");
  EXPECT_EQ(DecNum(c, fcDate, "20 24 05 17", 4), Dt(2024, 5, 17));
  EXPECT_EQ(DecNum(c, fcDate, "20 24 02 30", 4), 0);
  EXPECT_EQ(DecNum(c, fcDate, "20 2F 02 01", 4), 0);
  // A time is returned on day zero of TDateTime, so the value is just the fraction of a day. With
  // two bytes the seconds are 0.
  EXPECT_EQ(DecNum(c, fcTime, "13 45 30", 3), Dt(1899, 12, 30, 13, 45, 30));
  EXPECT_EQ(DecNum(c, fcTime, "13 45", 2), Dt(1899, 12, 30, 13, 45));
  EXPECT_EQ(DecNum(c, fcTime, "23 59 59", 3), Dt(1899, 12, 30, 23, 59, 59));
  EXPECT_EQ(DecNum(c, fcTime, "24 00 00", 3), 0);
  EXPECT_EQ(DecNum(c, fcTime, "12 5A", 2), 0);
  // fcTime has no encoder.
  auto r = Enc(c, fcTime, TDateTime{0.5}, 3, 0, fmDefault, 0, 0xEE);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "EE EE EE");
  // The cursor still passes over the field, as it does for codes that have no coder.
  EXPECT_EQ(r.pos, 3);
}

// ---------------------------------------------------------------- doubles

TEST(FieldCodec, DoubleVectors) {
  TTovemencode c(IsoFormat());
  EXPECT_EQ(Enc(c, fcDouble, 1.5, 8).bytes, "3F F8 00 00 00 00 00 00");
  EXPECT_EQ(Enc(c, fcDouble, "1.5", 8, 2).bytes, "40 62 C0 00 00 00 00 00");  // 150
  EXPECT_EQ(Enc(c, fcDouble, -2, 8).bytes, "C0 00 00 00 00 00 00 00");
  EXPECT_EQ(Enc(c, fcDouble, 150, 8, -2).bytes, "3F F8 00 00 00 00 00 00");
  // A double takes its full eight bytes whatever Len says, so the helper needs an explicit buffer
  // size. The bytes are stored high byte first.
  EXPECT_EQ(Enc(c, fcDouble, 1.5, 4, 0, fmDefault, 8).bytes, "3F F8 00 00 00 00 00 00");
  auto r = Enc(c, fcDouble, "abc", 8, 0, fmDefault, 0, 0xEE);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "EE EE EE EE EE EE EE EE");
  EXPECT_EQ(DecNum(c, fcDouble, "3F F8 00 00 00 00 00 00", 8), 1.5);
  EXPECT_EQ(DecNum(c, fcDouble, "40 62 C0 00 00 00 00 00", 8, 2), 1.5);
  EXPECT_EQ(DecNum(c, fcDouble, "7F F8 00 00 00 00 00 00", 8), 0);  // NaN gives 0
  TTovemencode g(GermanFormat());
  EXPECT_EQ(Enc(g, fcDouble, "1,5", 8).bytes, "3F F8 00 00 00 00 00 00");
}

// ---------------------------------------------------------------- cursor, bounds

TEST(FieldCodec, CodesWithoutCoderMoveTheCursor) {
  TTovemencode c(IsoFormat());
  for (uint8_t code : {6, 9, 10, 12, 255}) {
    std::vector<uint8_t> buf(4, 0xEE);
    int32_t pos = 1;
    EXPECT_FALSE(c.Encode(static_cast<TFieldCode>(code), "12", buf, pos, 2)) << int(code);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(HexText(buf), "EE EE EE EE");
    pos = 1;
    TFieldValue v = 5;
    // Code 6 is left out of the decoding half. The others decode successfully to empty text, which
    // replaces the 5 put into v beforehand.
    if (code != 6) {
      EXPECT_TRUE(c.Decode(static_cast<TFieldCode>(code), buf, pos, 2, 0, v)) << int(code);
      EXPECT_EQ(v, TFieldValue(""));
      EXPECT_EQ(pos, 3);
    }
  }
  TTovemencode still(IsoFormat());
  // With AutoAdvance off the cursor stays put even on success, so the decode below reads back the
  // field just written without a reset.
  still.AutoAdvance = 0;
  std::vector<uint8_t> buf(4);
  int32_t pos = 1;
  EXPECT_TRUE(still.Encode(fcBcd, "12", buf, pos, 2));
  EXPECT_EQ(pos, 1);
  TFieldValue v;
  EXPECT_TRUE(still.Decode(fcBcd, buf, pos, 2, 0, v));
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(v.Text(), "0012");
}

TEST(FieldCodec, FieldsAdvanceThroughARecord) {
  TTovemencode c(IsoFormat());
  std::vector<uint8_t> rec(16);
  int32_t pos = 0;
  ASSERT_TRUE(c.Encode(fcBcd, 123456, rec, pos, 3));
  ASSERT_TRUE(c.Encode(fcText, "AB", rec, pos, 4));
  ASSERT_TRUE(c.Encode(fcInteger, 513, rec, pos, 2));
  ASSERT_TRUE(c.Encode(fcDateTimeYYYY, TDateTime{Dt(2024, 5, 17, 13, 45)}, rec, pos, 6));
  // The widths 3, 4, 2 and 6 add up to 15, so the last of the 16 bytes is never written.
  EXPECT_EQ(pos, 15);
  EXPECT_EQ(HexText(rec), "12 34 56 41 42 00 00 02 01 20 24 05 17 13 45 00");
  pos = 0;
  TFieldValue v;
  ASSERT_TRUE(c.Decode(fcBcd, rec, pos, 3, 0, v));
  EXPECT_EQ(v.Text(), "123456");
  ASSERT_TRUE(c.Decode(fcText, rec, pos, 4, 0, v));
  EXPECT_EQ(v.Text(), "AB");
  ASSERT_TRUE(c.Decode(fcInteger, rec, pos, 2, 0, v));
  EXPECT_EQ(v.Number(), 513);
  ASSERT_TRUE(c.Decode(fcDateTimeYYYY, rec, pos, 6, 0, v));
  // The decoder marks the value as a date-time, so it is not taken for a plain number.
  EXPECT_EQ(v.Kind(), fkDateTime);
  EXPECT_EQ(v.Number(), Dt(2024, 5, 17, 13, 45));
  EXPECT_EQ(pos, 15);
}

// Every coder checks the bytes it really touches; a field that does not fit
// fails without writing or reading past the buffer, and the cursor stays.
TEST(FieldCodec, FieldsOutsideTheBufferFail) {
  TTovemencode c(IsoFormat());
  struct Case {
    TFieldCode code;
    TFieldValue value;
    size_t size;
    int32_t pos, len;
  } encodes[] = {
      {fcBcd, "12", 3, 2, 2},
      {fcBcdPadF, "12", 3, 2, 2},
      {fcBcdPadFTrim, "12", 3, 2, 2},
      {fcInteger, 1, 3, 0, 4},
      {fcText, "A", 3, 1, 3},
      {fcDateTimeYY, TDateTime{1}, 5, 0, 6},
      {fcDate, TDateTime{1}, 3, 0, 4},
      {fcDateTimeYYYY, TDateTime{1}, 5, 0, 2},  // writes 6 whatever Len says
      {fcDouble, 1.0, 7, 0, 4},                 // writes 8
      {fcBcd, "12", 3, -1, 2},
      {fcInteger, 1, 3, 0, -1},
  };
  // Each row misses the buffer by its start or by the bytes it really touches: two bytes at
  // position 2 of 3 would need a fourth. The untouched EE bytes show that the bounds are checked
  // before anything is written.
  for (const auto& k : encodes) {
    std::vector<uint8_t> buf(k.size, 0xEE);
    int32_t pos = k.pos;
    EXPECT_FALSE(c.Encode(k.code, k.value, buf, pos, k.len)) << int(k.code);
    EXPECT_EQ(pos, k.pos) << int(k.code);
    EXPECT_EQ(buf, std::vector<uint8_t>(k.size, 0xEE)) << int(k.code);
    std::vector<uint8_t> dest(k.size, 0xEE);
    // The cursor is set again so that EncodeTo starts from the row's own position, whatever the
    // call above did to it.
    pos = k.pos;
    EXPECT_FALSE(c.EncodeTo(k.code, k.value, dest, pos, k.len)) << int(k.code);
    EXPECT_EQ(dest, std::vector<uint8_t>(k.size, 0xEE)) << int(k.code);
  }
  struct DCase {
    TFieldCode code;
    size_t size;
    int32_t pos, len;
  } decodes[] = {
      {fcBcd, 3, 2, 2},        {fcBcdPadF, 3, 0, 4},    {fcInteger, 3, 0, 4},
      {fcText, 3, 1, 3},       {fcDateTimeYY, 5, 0, 3},  // reads 6
      {fcDateTimeYYYY, 5, 0, 6}, {fcDate, 3, 0, 2},     // reads 4
      {fcTime, 2, 0, 3},       {fcTime, 1, 0, 2},       {fcDouble, 7, 0, 8},
      {fcDouble, 7, 0, 2},     {fcBcd, 3, -1, 1},
  };
  for (const auto& k : decodes) {
    const std::vector<uint8_t> buf(k.size, 0x11);
    int32_t pos = k.pos;
    // The old text must be gone after the failure, so a caller cannot mistake a previous field's
    // value for this one.
    TFieldValue v = "stale";
    EXPECT_FALSE(c.Decode(k.code, buf, pos, k.len, 0, v)) << int(k.code);
    EXPECT_EQ(pos, k.pos) << int(k.code);
    EXPECT_EQ(v, TFieldValue()) << int(k.code);
    pos = k.pos;
    EXPECT_FALSE(c.DecodeFrom(k.code, buf, pos, k.len, 0, v)) << int(k.code);
  }
}

TEST(FieldCodec, EncodeToZeroFillsTheWholeField) {
  TTovemencode c(IsoFormat());
  std::vector<uint8_t> dest(8, 0xEE);
  int32_t pos = 1;
  EXPECT_TRUE(c.EncodeTo(fcText, "ABC", dest, pos, 5));
  EXPECT_EQ(pos, 6);
  // The second zero behind ABC is the difference from Encode, which would have left EE there. The
  // bytes outside the field stay EE.
  EXPECT_EQ(HexText(dest), "EE 41 42 43 00 00 EE EE");
  EXPECT_TRUE(c.EncodeTo(fcBcd, "7", dest, pos, 2));
  EXPECT_EQ(HexText(dest), "EE 41 42 43 00 00 00 07");
  // A false encoder result still copies the (zero) scratch and moves on.
  pos = 0;
  EXPECT_FALSE(c.EncodeTo(fcInteger, "x", dest, pos, 2));
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(HexText(dest), "00 00 42 43 00 00 00 07");
  // A field wider than 8 needs no more than its Len.
  std::vector<uint8_t> wide(300, 0xEE);
  pos = 0;
  // The field is longer than any number coder needs, and its last byte must be cleared as well.
  EXPECT_TRUE(c.EncodeTo(fcText, "Z", wide, pos, 300));
  EXPECT_EQ(wide[0], 'Z');
  EXPECT_EQ(wide[299], 0);
}

TEST(FieldCodec, DecodeFromReadsAtTheCursor) {
  TTovemencode c(IsoFormat());
  const auto src = HexBytes("EE 04 D2 41 42");
  int32_t pos = 1;
  TFieldValue v;
  EXPECT_TRUE(c.DecodeFrom(fcInteger, src, pos, 2, 2, v));
  EXPECT_EQ(v.Number(), 12.34);
  // The cursor counts in the source, not in the field: it starts at 1, and the two-byte fields
  // take it to 3 and then to 5.
  EXPECT_EQ(pos, 3);
  EXPECT_TRUE(c.DecodeFrom(fcText, src, pos, 2, 0, v));
  EXPECT_EQ(v.Text(), "AB");
  EXPECT_EQ(pos, 5);
}

TEST(FieldCodec, RecordLaidOutFieldByField) {
  // A small record written and read field by field at the cursor, the way
  // the record coders lay theirs out.
  struct Field {
    int32_t offset, len;
    TFieldCode code;
    int32_t decimals;
    TFieldMode mode;
  };
  // Each offset must be the one before plus its length, ending at 30, because the loop below
  // compares it with the cursor as it advances. A changed length means changing all later offsets
  // and the expected bytes.
  const Field layout[] = {
      {0, 3, fcBcd, 0, fmChecked},
      {3, 8, fcBcdPadF, 0, fmDefault},
      {11, 6, fcText, 0, fmDefault},
      {17, 1, fcInteger, 0, fmChecked | fmUnsigned},
      {18, 4, fcBcd, 2, fmChecked},
      {22, 2, fcInteger, 2, fmChecked | fmSigned},
      {24, 6, fcDateTimeYYYY, 0, fmDefault},
  };
  // Matched to the layout by index, so both tables must keep the same order and count.
  const TFieldValue values[] = {
      1234, "0000000000012345", "Apple", 200, 1250, -1.5, TDateTime{Dt(2024, 5, 17, 8, 30)},
  };
  TTovemencode c(IsoFormat());
  std::vector<uint8_t> rec(32);
  int32_t pos = 0;
  for (size_t i = 0; i < std::size(layout); ++i) {
    ASSERT_EQ(pos, layout[i].offset) << i;
    // Decimals scale the integer fields only: -1.5 with 2 decimals goes out as -150, or FF 6A,
    // while 1250 in the BCD field is packed as its digits, 00 00 12 50.
    ASSERT_TRUE(c.Encode(layout[i].code, values[i], rec, pos, layout[i].len, layout[i].decimals, layout[i].mode))
        << i;
  }
  EXPECT_EQ(HexText(rec),
            "00 12 34 FF FF FF FF FF F1 23 45 41 70 70 6C 65 00 C8 00 00 12 50 FF 6A 20 24 05 17 08 30 00 00");
  TFieldValue v[std::size(layout)];
  pos = 0;
  for (size_t i = 0; i < std::size(layout); ++i) {
    ASSERT_TRUE(c.Decode(layout[i].code, rec, pos, layout[i].len, layout[i].decimals, v[i], layout[i].mode)) << i;
  }
  EXPECT_EQ(pos, 30);
  // The number 1234 comes back as text with its leading zeros, since a BCD field decodes to
  // digits.
  EXPECT_EQ(v[0].Text(), "001234");
  EXPECT_EQ(v[1].Text(), "0000000000012345");
  EXPECT_EQ(v[2].Text(), "Apple");
  EXPECT_EQ(v[3].Number(), 200);
  EXPECT_EQ(v[5].Number(), -1.5);
  EXPECT_EQ(v[6].Number(), Dt(2024, 5, 17, 8, 30));
  // A field outside the record fails and leaves the cursor.
  pos = 30;
  // The record has 32 bytes, and both this field, 30 plus 4, and the one below, 28 plus 6, would
  // end at 34.
  EXPECT_FALSE(c.Encode(fcBcd, 1, rec, pos, 4));
  EXPECT_EQ(pos, 30);
  pos = 28;
  EXPECT_FALSE(c.Decode(fcDateTimeYY, rec, pos, 6, 0, v[0]));
  EXPECT_EQ(pos, 28);
}

// ---------------------------------------------------------------- checksums

TEST(FieldCodec, Checksums) {
  const std::string digits = "123456789";
  const std::span<const uint8_t> d(reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
  EXPECT_EQ(TTovemencode::Crc16(d), 0x31C3);
  EXPECT_EQ(TTovemencode::Crc16({}), 0);
  const std::string abc = "abc";
  // The letters add up to 0x126, of which only the low byte is kept.
  EXPECT_EQ(TTovemencode::Sum8({reinterpret_cast<const uint8_t*>(abc.data()), 3}), 0x26);
  EXPECT_EQ(TTovemencode::Sum8({}), 0);
  const auto ff = HexBytes("FF FF 02");
  EXPECT_EQ(TTovemencode::Sum8(ff), 0x00);
  // CrcStep must start from 0 and take the bytes in order to agree with Crc16 over the whole span.
  uint16_t crc = 0;
  for (uint8_t b : d) crc = TTovemencode::CrcStep(crc, b);
  EXPECT_EQ(crc, 0x31C3);
  EXPECT_EQ(TTovemencode::Crc16(HexBytes("00")), 0x0000);
  // A single 01 gives the generator polynomial itself. With a start value of 0, zero bytes at the
  // front leave the CRC at 0, so it does not notice how many there are.
  EXPECT_EQ(TTovemencode::Crc16(HexBytes("01")), 0x1021);
  EXPECT_EQ(TTovemencode::Crc16(HexBytes("FF")), 0x1EF0);
}

// The block CRC takes eight bytes at a time: every length and alignment
// must give what one byte at a time gives, the tail of 1 to 7 bytes above
// all.
TEST(FieldCodec, BlockCrcEqualsTheByteAtATimeOne) {
  std::vector<uint8_t> bytes(600);
  // A fixed seed gives the same bytes on every run, so a failure can be repeated. The bytes come
  // from bit 16 up, because the low bits of such a generator repeat after a short period.
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  // The starts shift the data against an eight-byte boundary, and n runs from the empty span to
  // the end of the buffer, so every tail length occurs with each start.
  for (size_t start : {0u, 1u, 3u, 7u})
    for (size_t n = 0; n + start <= bytes.size(); ++n) {
      const std::span<const uint8_t> part(bytes.data() + start, n);
      uint16_t one = 0;
      for (uint8_t b : part) one = TTovemencode::CrcStep(one, b);
      // A fatal check ends the test at the first mismatch instead of reporting hundreds that share
      // one cause.
      ASSERT_EQ(TTovemencode::Crc16(part), one) << "from " << start << ", " << n << " bytes";
    }
}

TEST(FieldCodec, FlagDefaults) {
  // Built without a format, since only the flags matter here. The vectors above rely on these
  // defaults: a moving cursor and signed two's complement.
  TTovemencode c;
  EXPECT_EQ(c.AutoAdvance, 1);
  EXPECT_EQ(c.TwosComplement, 1);
  EXPECT_EQ(c.Unsigned, 0);
}
