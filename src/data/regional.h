#pragma once
// Regional text conventions for numbers and date-times in host files.
//
// Host files carry numbers and dates "as the PC's regional settings write
// them". Rather than let any code consult the C locale, the whole convention
// is one explicit value that every text import and export receives. The
// process default is read once (on Windows from the user's regional
// settings, elsewhere '.' with ISO-like dates); tests pin their own.
//
// All conversions here are locale-free: numbers go through std::to_chars /
// std::from_chars (exact, shortest-correct), dates through integer civil-date
// arithmetic.
#include <cstdint>
#include <string>
#include <string_view>

namespace tovem {

// A date-time is a day number: whole days since 1899-12-30, the time of day
// as the fraction. Before the epoch the sign belongs to the day only
// (-1.25 is 1899-12-29 06:00), as host programs of this platform store it.
struct TDateTimeParts {
  int Year = 1899;   // 1..9999
  int Month = 12;    // 1..12
  int Day = 30;      // 1..days in month
  int Hour = 0;      // 0..23
  int Minute = 0;    // 0..59
  int Second = 0;    // 0..59
  int Millisecond = 0;  // 0..999
};

// Day number of a civil date and time; false for an impossible one (month 13,
// 30 February, hour 24, year 0 or 10000 and so on).
bool EncodeDateTime(const TDateTimeParts& parts, double& value);
// Splits a day number into its civil parts, rounding to the millisecond
// first (so 23:59:59.9996 becomes the next day's 00:00:00.000). False for a
// non-finite value or one outside years 1..9999.
bool DecodeDateTime(double value, TDateTimeParts& parts);
// Days from 1899-12-30 to the given date (proleptic Gregorian), no checks.
int64_t DaysFromCivil(int64_t year, int month, int day);
bool IsValidDate(int year, int month, int day);

struct TRegionalFormat {
  char DecimalSeparator = '.';
  // Windows-style patterns: d dd M MM yy yyyy for dates, h hh (12-hour),
  // H HH (24-hour), m mm, s ss, t tt (AM/PM) for times, text in '...'
  // quoted; other characters are separators and are written as they stand.
  std::string ShortDateFormat = "yyyy-MM-dd";
  std::string LongTimeFormat = "HH:mm:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  // A two-digit year yy is read as the year in (TwoDigitYearMax-99 ..
  // TwoDigitYearMax] that ends in yy.
  int TwoDigitYearMax = 2049;
  // The ANSI code page of host texts. Texts are never re-encoded; this is
  // for code that hands texts to other software that needs to know.
  uint32_t AnsiCodePage = 1252;

  // '.' with "yyyy-MM-dd" and "HH:mm:ss": the default off Windows.
  static TRegionalFormat Iso();
  // The process default, read once: on Windows the user's regional settings
  // at load time, elsewhere Iso().
  static const TRegionalFormat& SystemDefault();

  // -- numbers -------------------------------------------------------------
  // General format, up to 15 significant digits, no thousands separators, no
  // trailing zeros: 12.5, 3, 0.001, 1.5E-6, 1E20, -0 as 0; NAN, INF, -INF.
  std::string FormatFloat(double value) const;
  // Optional blanks, sign, digits with at most one DecimalSeparator, optional
  // exponent (E or e, optional sign), optional blanks. At least one digit.
  bool ParseFloat(std::string_view text, double& value) const;
  // Decimal integers with an optional sign and leading blanks; false when the
  // text has anything else or the value does not fit.
  static bool ParseInt64(std::string_view text, int64_t& value);
  static bool ParseInt32(std::string_view text, int32_t& value);
  static std::string FormatInt(int64_t value);

  // -- date-times ----------------------------------------------------------
  std::string FormatDate(double value) const;  // ShortDateFormat
  std::string FormatTime(double value) const;  // LongTimeFormat
  // Short date, a blank and the long time; the time is left out when it is
  // exactly midnight. Empty text for a value outside years 1..9999.
  std::string FormatDateTime(double value) const;
  // A date in the order of ShortDateFormat (three numbers separated by its
  // separator characters), optionally followed by blanks and a time
  // (h[:m[:s[.zzz]]] with the time separator of LongTimeFormat, and an
  // optional AM/PM designator); or a time alone. Leading and trailing blanks
  // are ignored. False for anything else or an impossible date or time.
  bool ParseDateTime(std::string_view text, double& value) const;
};

}  // namespace tovem
