/*
 * Converts numbers, dates and times between their stored values and text in a regional format. A
 * date-time is a double counting days from 1899-12-30, with the time of day as its fraction.
 * Formatting splits the double into calendar parts and writes them along a pattern; parsing reads
 * the parts in the order of the same pattern and puts the double together again. The parse
 * functions return false on bad text and then leave the caller's value unchanged. The system's
 * default format is read once and shared from then on.
 */
#include "data/regional.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "data/decimal_scaling.h"
#include "platform/regional_settings.h"
#include "platform/immortal.h"

namespace tovem {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kEpochShift = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// algorithm; exact integer arithmetic for any year).
int64_t UnixDays(int64_t y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the year and out of the way of the month formula.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1 and year 399 of that era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of a year that starts on 1 March: 1 March gives 0 and 1 April gives (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

// The inverse of UnixDays. For z = 0 the era is 4, the day of the era 135080, the year of the era
// 369 and the day of the year 306, which is 1 January; the year is 1600 + 369 + 1 = 1970.
void CivilFromUnixDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term keeps the final day of an era,
  // 146096, in year 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the array, so it must already be known to lie between 1 and 12.
int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Counts control characters as blanks too. The cast keeps bytes from 0x80 up, negative where char
// is signed, from passing as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The result is a view into the caller's text and lives no longer than that text.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// An empty prefix matches nothing, so a locale without AM and PM texts does not find a designator
// everywhere. Case is ignored for ASCII letters only.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (prefix.empty() || s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(s[i]) != Upper(prefix[i])) return false;
  }
  return true;
}

// The padding goes between sign and digits and the sign is not counted: 7 with two digits gives
// "07", -7 gives "-07".
void AppendNumber(std::string& out, int64_t value, int min_digits) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  const int n = static_cast<int>(r.ptr - buf);
  if (value < 0) out += '-';
  for (int i = n; i < min_digits; ++i) out += '0';
  out.append(buf, r.ptr);
}

// One token of a date or time pattern: a run of one pattern letter, or a
// literal text.
struct Token {
  char letter = 0;   // 0 for a literal
  int count = 0;
  std::string literal;
};

// Calls `visit` with each token of the pattern in turn, the same token
// object each time: every date and time a host file holds is read by its
// pattern, and a list of tokens built each time was a good part of reading
// a whole file.
template <class Visit>
void ForEachToken(std::string_view pattern, Visit&& visit) {
  // The visitor must copy what it wants to keep, as the token is overwritten by the next one.
  // "yyyy-MM-dd" yields y with count 4, "-", M with count 2, "-", d with count 2.
  Token t;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    t.literal.clear();
    if (c == 'd' || c == 'M' || c == 'y' || c == 'h' || c == 'H' || c == 'm' || c == 's' ||
        c == 't' || c == 'g') {
      size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      t.letter = c;
      t.count = static_cast<int>(j - i);
      i = j;
    } else if (c == '\'') {
      t.letter = 0;
      t.count = 0;
      ++i;
      // Inside quotes a doubled quote stands for one quote character. A quote that is never closed
      // takes the rest of the pattern as literal text.
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            t.literal += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.literal += pattern[i++];
      }
    } else {
      t.letter = 0;
      t.count = 0;
      // Unquoted text arrives one character per token, which SeparatorsOf relies on when it looks
      // for literals of size 1.
      t.literal.assign(1, c);
      ++i;
    }
    visit(static_cast<const Token&>(t));
  }
}

std::string FormatPattern(std::string_view pattern, const TDateTimeParts& p,
                          const TRegionalFormat& fmt) {
  std::string out;
  ForEachToken(pattern, [&](const Token& t) {
    switch (t.letter) {
      case 0: out += t.literal; break;
      // Longer runs of d or M also end up as two-digit numbers; no day or month names are written.
      case 'd': AppendNumber(out, p.Day, t.count >= 2 ? 2 : 1); break;
      case 'M': AppendNumber(out, p.Month, t.count >= 2 ? 2 : 1); break;
      case 'y':
        // For 2005 "yy" gives "05" and "y" gives "5", while three or more letters give "2005".
        if (t.count <= 2) {
          AppendNumber(out, p.Year % 100, t.count);
        } else {
          AppendNumber(out, p.Year, 4);
        }
        break;
      case 'h': {
        // On the 12-hour clock midnight and noon are both 12: hour 0 gives 12, and hour 13 gives
        // 1.
        int h = p.Hour % 12;
        if (h == 0) h = 12;
        AppendNumber(out, h, t.count >= 2 ? 2 : 1);
        break;
      }
      case 'H': AppendNumber(out, p.Hour, t.count >= 2 ? 2 : 1); break;
      case 'm': AppendNumber(out, p.Minute, t.count >= 2 ? 2 : 1); break;
      case 's': AppendNumber(out, p.Second, t.count >= 2 ? 2 : 1); break;
      case 't': {
        const std::string& d = p.Hour < 12 ? fmt.TimeAMString : fmt.TimePMString;
        out += t.count >= 2 ? d : d.substr(0, 1);
        break;
      }
      default: break;  // era: nothing to write for the Gregorian calendar
    }
  });
  return out;
}

// The characters of a pattern that separate its fields (literal text
// outside quotes, blanks excluded).
std::string SeparatorsOf(std::string_view pattern) {
  // Each separator is listed once, as the result serves as a set for SkipOneOf: "dd.MM.yyyy" gives
  // ".".
  std::string seps;
  ForEachToken(pattern, [&](const Token& t) {
    if (t.letter != 0 || t.literal.size() != 1) return;
    const char c = t.literal[0];
    if (!IsBlank(c) && seps.find(c) == std::string::npos) seps += c;
  });
  return seps;
}

// Reads up to max_digits decimal digits; false when there are none.
bool ReadNumber(std::string_view s, size_t& i, int max_digits, int& value, int& digits) {
  // A number with more than max_digits digits also fails, and i has then already moved past the
  // digits read. The callers therefore work on a copy of their position. The small limits they
  // pass keep the int from overflowing.
  value = 0;
  digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    if (digits == max_digits) return false;
    value = value * 10 + (s[i] - '0');
    ++digits;
    ++i;
  }
  return digits > 0;
}

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
}

bool SkipOneOf(std::string_view s, size_t& i, std::string_view set) {
  if (i < s.size() && set.find(s[i]) != std::string_view::npos) {
    ++i;
    return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- calendar

int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Moves the day count to the 1899-12-30 origin: that date gives 0 and 1970-01-01 gives 25569.
  return UnixDays(year, month, day) + kEpochShift;
}

bool IsValidDate(int year, int month, int day) {
  // The month is tested before DaysInMonth is called, since it is used there as an index.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool EncodeDateTime(const TDateTimeParts& p, double& value) {
  if (!IsValidDate(p.Year, p.Month, p.Day)) return false;
  if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 ||
      p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(p.Year, p.Month, p.Day);
  const int64_t ms = ((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000LL + p.Millisecond;
  const double time = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  // Before the origin the time is subtracted, because the fraction counts away from zero:
  // 1899-12-29 06:00 is day -1 and a quarter, stored as -1.25. DecodeDateTime reads it back the
  // same way.
  value = days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
  return true;
}

bool DecodeDateTime(double value, TDateTimeParts& p) {
  // Rejects NaN and infinity and keeps the conversion to int64_t in range. The limit lies a little
  // above the last day of year 9999, which is 2958465, so the year is tested again below.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return false;
  // The sign belongs to the day: the time of day is |fraction|.
  const double whole = std::trunc(value);
  int64_t day = static_cast<int64_t>(whole);
  const double frac = std::fabs(value - whole);  // exact
  // Round frac * 86400000 to the millisecond, ties to even, on the exact
  // product, before the time of day is split.
  double hi, lo;
  // hi is the rounded product and lo what the rounding lost. When hi ends in exactly one half, the
  // sign of lo tells on which side the true product lies.
  TwoProduct(frac, static_cast<double>(kMsPerDay), hi, lo);
  const double fl = std::floor(hi);
  const double rest = hi - fl;
  int64_t ms = static_cast<int64_t>(fl);
  if (rest > 0.5 || (rest == 0.5 && (lo > 0 || (lo == 0 && (ms & 1) != 0)))) ++ms;
  // Rounding up can complete the day; the time then becomes 00:00 and the date moves on by one,
  // instead of giving an hour 24.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    day += 1;
  }
  int64_t y;
  int m, d;
  CivilFromUnixDays(day - kEpochShift, y, m, d);
  if (y < 1 || y > 9999) return false;
  p.Year = static_cast<int>(y);
  p.Month = m;
  p.Day = d;
  p.Millisecond = static_cast<int>(ms % 1000);
  const int64_t secs = ms / 1000;
  p.Second = static_cast<int>(secs % 60);
  p.Minute = static_cast<int>((secs / 60) % 60);
  p.Hour = static_cast<int>(secs / 3600);
  return true;
}

// ---------------------------------------------------------------- defaults

TRegionalFormat TRegionalFormat::Iso() { return TRegionalFormat{}; }

namespace {

// Starts from the ISO format, so a failed read returns that format and an empty or out-of-range
// setting keeps its value. The AM and PM texts are the exception and are taken over even when
// empty.
TRegionalFormat ReadSystemDefault() {
  TRegionalFormat fmt = TRegionalFormat::Iso();
  platform::UserRegionalSettings user;
  if (!platform::ReadUserRegionalSettings(user)) return fmt;
  if (!user.decimal_separator.empty()) fmt.DecimalSeparator = user.decimal_separator[0];
  if (!user.short_date.empty()) fmt.ShortDateFormat = user.short_date;
  if (!user.long_time.empty()) fmt.LongTimeFormat = user.long_time;
  fmt.TimeAMString = user.am;
  fmt.TimePMString = user.pm;
  // The two-digit years cover the 100 years that end with this one, so a maximum below 99 would
  // start them before year 0.
  if (user.two_digit_year_max >= 99 && user.two_digit_year_max <= 9999) {
    fmt.TwoDigitYearMax = user.two_digit_year_max;
  }
  if (user.ansi_code_page != 0) fmt.AnsiCodePage = user.ansi_code_page;
  return fmt;
}

}  // namespace

// The settings are read in the first call only; a change the user makes later is not seen by the
// running process.
const TRegionalFormat& TRegionalFormat::SystemDefault() {
  static const platform::Immortal<TRegionalFormat> fmt(ReadSystemDefault());
  return *fmt;
}

namespace {
// Read the settings when the library is loaded, not at some later first use.
[[maybe_unused]] const TRegionalFormat& g_loaded_default = TRegionalFormat::SystemDefault();
}  // namespace

// ---------------------------------------------------------------- numbers

std::string TRegionalFormat::FormatInt(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the buffer always suffices.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Takes the digits and the exponent from the scientific form and lays them out anew: 1234.5 gives
// digits "12345" and exponent 3, hence four digits before the separator. No group separators are
// written.
std::string TRegionalFormat::FormatFloat(double value) const {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Negative zero compares equal to 0 as well, so it is written without a sign.
  if (value == 0) return "0";
  char buf[40];
  // One digit before the point and 14 after it make 15 significant digits, which hides binary
  // residue: 0.1 + 0.2 comes out as 0.3 once the trailing zeros are dropped.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  const size_t epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos)) {
    if (IsDigit(c)) digits += c;
  }
  int exp = 0;
  {
    std::string_view es = s.substr(epos + 1);
    bool eneg = false;
    // std::from_chars accepts no plus sign, so the sign is taken off and applied by hand.
    if (!es.empty() && (es.front() == '+' || es.front() == '-')) {
      eneg = es.front() == '-';
      es.remove_prefix(1);
    }
    std::from_chars(es.data(), es.data() + es.size(), exp);
    if (eneg) exp = -exp;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (negative) out += '-';
  const int n = static_cast<int>(digits.size());
  // Plain notation covers exponents from -4 to 14: 0.0001 is written out, while 0.00001 becomes
  // "1E-5" and 1e15 becomes "1E15".
  if (exp >= 15 || exp < -4) {
    out += digits[0];
    if (n > 1) {
      out += DecimalSeparator;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    AppendNumber(out, exp, 1);
  } else if (exp < 0) {
    out += '0';
    out += DecimalSeparator;
    // 0.00125 has exponent -3, so two zeros go between the separator and "125".
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  } else {
    const int int_digits = exp + 1;
    if (n <= int_digits) {
      out += digits;
      // The trailing zeros dropped above are restored where they belong to the integer part: 1200
      // has digits "12" and exponent 3, so two zeros follow.
      out.append(static_cast<size_t>(int_digits - n), '0');
    } else {
      out.append(digits, 0, static_cast<size_t>(int_digits));
      out += DecimalSeparator;
      out.append(digits, static_cast<size_t>(int_digits), std::string::npos);
    }
  }
  return out;
}

// Checks the text and rewrites it into the form std::from_chars reads, which knows only '.' and no
// leading plus. With a comma as separator, ",5" becomes "0.5" and "5," becomes "5.0", while "1.5"
// is refused.
bool TRegionalFormat::ParseFloat(std::string_view text, double& value) const {
  std::string_view s = TrimBlanks(text);
  std::string norm;
  norm.reserve(s.size() + 2);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') norm += '-';
    ++i;
  }
  size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    norm += s[i++];
    ++int_digits;
  }
  if (i < s.size() && s[i] == DecimalSeparator) {
    ++i;
    if (int_digits == 0) norm += '0';
    norm += '.';
    while (i < s.size() && IsDigit(s[i])) {
      norm += s[i++];
      ++frac_digits;
    }
    if (frac_digits == 0) norm += '0';
  }
  // A sign or a separator alone is not a number.
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    norm += 'e';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      if (s[i] == '-') norm += '-';
      ++i;
    }
    size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
      norm += s[i++];
      ++exp_digits;
    }
    if (exp_digits == 0) return false;
  }
  // Leftover characters fail the whole text, group separators among them: "1,234.5" is refused
  // when the separator is '.'.
  if (i != s.size()) return false;
  double v = 0;
  auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v, std::chars_format::general);
  // A number outside the range of double, such as 1e999, fails here.
  if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) return false;
  value = v;
  return true;
}

// Blanks are skipped at the front only: " 42" is read, "42 " is refused.
bool TRegionalFormat::ParseInt64(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  // The negative range reaches one further than the positive one.
  const uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, so the magnitude never passes the limit. After 922337203685477580
    // a positive number can still take the digit 7 but not 8.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // The negation is done on the unsigned value, because the magnitude of the smallest int64_t has
  // no positive signed counterpart.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool TRegionalFormat::ParseInt32(std::string_view text, int32_t& value) {
  int64_t v = 0;
  if (!ParseInt64(text, v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}

// ---------------------------------------------------------------- date-times

std::string TRegionalFormat::FormatDate(double value) const {
  TDateTimeParts p;
  // A value that is no date between years 1 and 9999 gives an empty text, here and in the two
  // functions below.
  if (!DecodeDateTime(value, p)) return {};
  return FormatPattern(ShortDateFormat, p, *this);
}

std::string TRegionalFormat::FormatTime(double value) const {
  TDateTimeParts p;
  if (!DecodeDateTime(value, p)) return {};
  return FormatPattern(LongTimeFormat, p, *this);
}

std::string TRegionalFormat::FormatDateTime(double value) const {
  TDateTimeParts p;
  if (!DecodeDateTime(value, p)) return {};
  std::string out = FormatPattern(ShortDateFormat, p, *this);
  // At exact midnight the date stands alone, and ParseDateTime reads such a text back as midnight.
  // Milliseconds count in this test although the pattern has no letter for them.
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0) {
    out += ' ';
    out += FormatPattern(LongTimeFormat, p, *this);
  }
  return out;
}

namespace {

// Parses a time of day at s[i..]; on success i is behind it.
bool ParseTimePart(std::string_view s, size_t& i, const TRegionalFormat& fmt, int64_t& ms_out) {
  std::string tseps = SeparatorsOf(fmt.LongTimeFormat);
  // A pattern without separators of its own still lets times be read with ':'.
  if (tseps.empty()) tseps.push_back(':');
  auto designator = [&](size_t& k, int& which) {
    // which: 0 none, 1 AM, 2 PM. The locale's texts first, then the English
    // ones that every host program writes.
    const std::string_view rest = s.substr(k);
    const std::string_view names[4] = {fmt.TimeAMString, fmt.TimePMString, "AM", "PM"};
    // Even indexes are AM and odd ones PM, in both pairs of names, so n % 2 + 1 gives 1 or 2. The
    // first match wins.
    for (int n = 0; n < 4; ++n) {
      if (StartsWithNoCase(rest, names[n])) {
        k += names[n].size();
        which = n % 2 + 1;
        return true;
      }
    }
    return false;
  };
  int ampm = 0;
  size_t k = i;
  // Some locales write the designator before the hour, so it is looked for here first and behind
  // the time only if none was found.
  if (designator(k, ampm)) SkipBlanks(s, k);
  int hour = 0, minute = 0, second = 0, ms = 0, digits = 0;
  if (!ReadNumber(s, k, 2, hour, digits)) return false;
  bool have_minute = false;
  if (SkipOneOf(s, k, tseps)) {
    if (!ReadNumber(s, k, 2, minute, digits)) return false;
    have_minute = true;
    if (SkipOneOf(s, k, tseps)) {
      if (!ReadNumber(s, k, 2, second, digits)) return false;
      // The separator is taken only when a digit follows; otherwise it is left for the caller to
      // judge.
      if (k < s.size() && (s[k] == '.' || s[k] == fmt.DecimalSeparator) && k + 1 < s.size() &&
          IsDigit(s[k + 1])) {
        ++k;
        int frac = 0;
        if (!ReadNumber(s, k, 3, frac, digits)) return false;
        // Scales the fraction to milliseconds by its number of digits: ".5" is 500, ".25" is 250
        // and ".125" is 125.
        ms = frac * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
      }
    }
  }
  if (ampm == 0) {
    size_t k2 = k;
    SkipBlanks(s, k2);
    // The position moves past the blanks only if a designator follows them.
    if (designator(k2, ampm)) k = k2;
  }
  // A lone number is not a time: "5" fails, while "5 PM" and "5:00" pass.
  if (!have_minute && ampm == 0) return false;
  if (ampm != 0) {
    if (hour < 1 || hour > 12) return false;
    // 12 AM becomes hour 0, 12 PM stays 12 and 5 PM becomes 17.
    hour = hour % 12 + (ampm == 2 ? 12 : 0);
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  ms_out = ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
  i = k;
  return true;
}

// Parses a date at s[i..] in the order of the short date pattern.
bool ParseDatePart(std::string_view s, size_t& i, const TRegionalFormat& fmt, int& year, int& month,
                   int& day) {
  char order[3] = {0, 0, 0};
  int n = 0;
  ForEachToken(fmt.ShortDateFormat, [&](const Token& t) {
    if (t.letter != 'd' && t.letter != 'M' && t.letter != 'y') return;
    // Only the first run of each letter sets the order, so in "dddd, dd MM yyyy" the second run of
    // d is passed over.
    if (n < 3 && std::memchr(order, t.letter, static_cast<size_t>(n)) == nullptr) {
      order[n++] = t.letter;
    }
  });
  // A pattern that lacks the day, month or year gives no usable order, so year, month, day is
  // assumed.
  if (n != 3) {
    order[0] = 'y';
    order[1] = 'M';
    order[2] = 'd';
  }
  std::string seps = SeparatorsOf(fmt.ShortDateFormat);
  if (seps.empty()) seps.push_back('/');
  size_t k = i;
  int values[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      // Blanks are allowed on both sides of a separator, but the separator itself is required.
      SkipBlanks(s, k);
      if (!SkipOneOf(s, k, seps)) return false;
      SkipBlanks(s, k);
    }
    if (!ReadNumber(s, k, order[f] == 'y' ? 4 : 2, values[f], digits[f])) return false;
  }
  // A trailing separator (as in "2024. 05. 17.") belongs to the date.
  SkipOneOf(s, k, seps);
  for (int f = 0; f < 3; ++f) {
    switch (order[f]) {
      case 'y': {
        year = values[f];
        if (digits[f] <= 2) {
          const int max = fmt.TwoDigitYearMax;
          // Picks the year with these last two digits among the 100 years ending at the maximum.
          // With 2049, 49 gives 2049 - 0 = 2049 and 50 gives 2049 - 99 = 1950.
          year = max - (((max % 100) - year) % 100 + 100) % 100;
        }
        break;
      }
      case 'M': month = values[f]; break;
      default: day = values[f]; break;
    }
  }
  i = k;
  return true;
}

}  // namespace

bool TRegionalFormat::ParseDateTime(std::string_view text, double& value) const {
  const std::string_view s = TrimBlanks(text);
  if (s.empty()) return false;
  TDateTimeParts p;
  size_t i = 0;
  int64_t ms = 0;
  // A date is tried first, with an optional time behind it. If that fails, the whole text has to
  // be a time, and the result is just the fraction of a day: "06:00" gives 0.25.
  if (ParseDatePart(s, i, *this, p.Year, p.Month, p.Day)) {
    if (i < s.size()) {
      // At least one blank must part date and time, so digits or letters stuck to the date are
      // refused.
      if (!IsBlank(s[i])) return false;
      SkipBlanks(s, i);
      if (!ParseTimePart(s, i, *this, ms)) return false;
      if (i != s.size()) return false;
    }
  } else {
    i = 0;
    if (!ParseTimePart(s, i, *this, ms) || i != s.size()) return false;
    double t = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    value = t;
    return true;
  }
  // Without a time part ms is still 0, which makes the result midnight.
  p.Millisecond = static_cast<int>(ms % 1000);
  p.Second = static_cast<int>((ms / 1000) % 60);
  p.Minute = static_cast<int>((ms / 60000) % 60);
  p.Hour = static_cast<int>(ms / 3600000);
  // ParseDatePart checks no ranges, so an impossible date such as 30 February is turned down here.
  return EncodeDateTime(p, value);
}

}  // namespace tovem
