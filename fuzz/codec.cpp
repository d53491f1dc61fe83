// Every field code on arbitrary buffers, cursors and widths, and the
// regional number and date readers on arbitrary texts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "data/regional.h"
#include "data/tovemencode.h"
#include "../tests/common/regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

TRegionalFormat UnitedStates() {
  TRegionalFormat f;
  f.ShortDateFormat = "M/d/yy";
  f.LongTimeFormat = "h:mm:ss tt";
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const TFieldCode code = static_cast<TFieldCode>(data[0] % 13);
  const int32_t pos = static_cast<int8_t>(data[1]);
  const int32_t len = static_cast<int8_t>(data[2]);
  const uint8_t flags = data[3];
  const std::span<const uint8_t> rest(data + 4, size - 4);
  const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());

  static const TRegionalFormat formats[3] = {TRegionalFormat::Iso(), GermanFormat(), UnitedStates()};
  const TRegionalFormat& fmt = formats[flags % 3];
  TTovemencode c(fmt);
  c.Unsigned = (flags & 8) != 0;
  c.TwosComplement = (flags & 16) != 0;
  const TFieldMode mode = static_cast<TFieldMode>((flags >> 5) & 7);
  const int32_t decimals = static_cast<int8_t>(flags) % 5;

  // Decoding the fuzz bytes as a buffer.
  TFieldValue v;
  int32_t cursor = pos;
  if (c.Decode(code, rest, cursor, len, decimals, v, mode)) {
    Require(cursor == pos + len);
  } else {
    Require(cursor == pos && v == TFieldValue());
  }
  cursor = pos;
  c.DecodeFrom(code, rest, cursor, len, decimals, v, mode);

  // Encoding the fuzz bytes as a text, as a number and as a date-time.
  std::vector<uint8_t> buf(64, 0xEE);
  for (const TFieldValue& value : {TFieldValue(text), TFieldValue(static_cast<double>(pos) / 7.0),
                                   TFieldValue(TDateTime{static_cast<double>(len) * 1000.5}),
                                   TFieldValue(static_cast<int64_t>(pos) * 1000003)}) {
    cursor = pos;
    c.Encode(code, value, buf, cursor, len, decimals, mode);
    Require(cursor == pos || cursor == pos + len);
    cursor = pos;
    c.EncodeTo(code, value, buf, cursor, len, decimals, mode);
  }

  // Regional readers: whatever they accept must write and read back.
  double d = 0;
  if (fmt.ParseFloat(text, d)) {
    double back = 0;
    Require(fmt.ParseFloat(fmt.FormatFloat(d), back));
    Require(back == d || std::fabs(back - d) <= std::fabs(d) * 1e-14);
  }
  if (fmt.ParseDateTime(text, d)) {
    TDateTimeParts p, q;
    Require(DecodeDateTime(d, p));
    double back = 0;
    Require(fmt.ParseDateTime(fmt.FormatDateTime(d), back));
    Require(DecodeDateTime(back, q));
    // A two-digit year pattern keeps only the year's last two digits, and
    // the long time has no milliseconds; everything else must come back.
    Require(q.Year % 100 == p.Year % 100 && q.Month == p.Month && q.Day == p.Day &&
            q.Hour == p.Hour && q.Minute == p.Minute && q.Second == p.Second);
  }
  int64_t i = 0;
  if (TRegionalFormat::ParseInt64(text, i)) {
    int64_t back = 0;
    Require(TRegionalFormat::ParseInt64(TRegionalFormat::FormatInt(i), back) && back == i);
  }
  return 0;
}
