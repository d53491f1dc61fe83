/*
 * Pins down how dates, scaled decimals and regional text convert to and from plain doubles and
 * integers. The calendar tests come first because the later date tests build their expected values
 * with Dt, the same day-number scheme: whole days from 1899-12-30 plus a fraction for the time.
 * Number and date text is then checked against an ISO, a German and a United States format, mostly
 * through tables of cases, and formatted output is fed back into the parser. Each test builds its
 * own format objects; the one shared object is the reference that SystemDefault returns, examined
 * in the last test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/decimal_scaling.h"
#include "data/regional.h"
#include "regional_formats.h"
#include "date_values.h"

using namespace tovem;
using tovem::testing::Dt;
using tovem::testing::GermanFormat;

namespace {

// Sets only the two date and time patterns, so the remaining fields keep their defaults. It brings
// in what the ISO and German formats lack: month before day, no zero padding, and a twelve-hour
// clock with an AM/PM marker.
TRegionalFormat UnitedStates() {
  TRegionalFormat f;
  f.ShortDateFormat = "M/d/yyyy";
  f.LongTimeFormat = "h:mm:ss tt";
  return f;
}

}  // namespace

TEST(Calendar, DayNumbersOfKnownDates) {
  EXPECT_EQ(DaysFromCivil(1899, 12, 30), 0);
  EXPECT_EQ(DaysFromCivil(1899, 12, 31), 1);
  EXPECT_EQ(DaysFromCivil(1900, 1, 1), 2);
  EXPECT_EQ(DaysFromCivil(1900, 3, 1), 61);  // 1900 is no leap year
  EXPECT_EQ(DaysFromCivil(2000, 1, 1), 36526);
  EXPECT_EQ(DaysFromCivil(2024, 5, 17), 45429);
  EXPECT_EQ(DaysFromCivil(1, 1, 1), -693593);
  EXPECT_EQ(DaysFromCivil(9999, 12, 31), 2958465);
  EXPECT_EQ(Dt(2024, 5, 17, 12), 45429.5);
  // Day -1 at 06:00 is -1 - 0.25, not -1 + 0.25: the fraction grows away from zero on negative
  // days. Adding it plainly would give -0.75, which belongs to day 0.
  EXPECT_EQ(Dt(1899, 12, 29, 6), -1.25);  // before the epoch the sign is the day's
}

TEST(Calendar, EveryDayRoundTrips) {
  TDateTimeParts p;
  // Counted up by one per valid date, independently of the month and leap year arithmetic under
  // test. A skipped or doubled day therefore shows up at the first date where the count and the
  // encoder disagree.
  int64_t expected = DaysFromCivil(1, 1, 1);
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        // Days 29 to 31 are tried in every month, so IsValidDate decides which dates count. If it
        // let through a date too many or too few, the running count would drift and the comparison
        // below would fail.
        if (!IsValidDate(y, m, d)) continue;
        const TDateTimeParts in{y, m, d, 0, 0, 0, 0};
        double v = 0;
        ASSERT_TRUE(EncodeDateTime(in, v));
        ASSERT_EQ(v, static_cast<double>(expected)) << y << "-" << m << "-" << d;
        ASSERT_TRUE(DecodeDateTime(v, p));
        ASSERT_TRUE(p.Year == y && p.Month == m && p.Day == d) << y << "-" << m << "-" << d;
        ++expected;
      }
    }
  }
}

TEST(Calendar, TimesRoundTripToTheMillisecond) {
  // Every millisecond step of a few days across the range, both signs.
  for (int day : {-693593, -1, 0, 1, 45429, 2958465}) {
    // 997 shares no factor with 1000, so the millisecond part runs through all its values while
    // the step still covers the whole day in 86,660 times.
    for (int64_t ms = 0; ms < 86400000; ms += 997) {
      TDateTimeParts in;
      double base_days = static_cast<double>(day);
      TDateTimeParts base;
      ASSERT_TRUE(DecodeDateTime(base_days, base));
      in = base;
      // Splits the time with integer arithmetic only, so the expected fields carry no
      // floating-point error. For example, ms = 49559999 gives 13:45:59.999.
      in.Hour = static_cast<int>(ms / 3600000);
      in.Minute = static_cast<int>(ms / 60000 % 60);
      in.Second = static_cast<int>(ms / 1000 % 60);
      in.Millisecond = static_cast<int>(ms % 1000);
      double v = 0;
      ASSERT_TRUE(EncodeDateTime(in, v));
      TDateTimeParts out;
      ASSERT_TRUE(DecodeDateTime(v, out));
      ASSERT_TRUE(out.Year == in.Year && out.Month == in.Month && out.Day == in.Day &&
                  out.Hour == in.Hour && out.Minute == in.Minute && out.Second == in.Second &&
                  out.Millisecond == in.Millisecond)
          << day << " " << ms;
    }
  }
}

TEST(Calendar, RoundsBeforeSplitting) {
  TDateTimeParts p;
  // 13:45:59.9996 is 13:46:00.000, and just before midnight is the next day.
  ASSERT_TRUE(DecodeDateTime(Dt(2024, 5, 17, 13, 45, 59, 999) + 0.0006 / 86400, p));
  EXPECT_EQ(p.Hour, 13);
  EXPECT_EQ(p.Minute, 46);
  EXPECT_EQ(p.Second, 0);
  EXPECT_EQ(p.Millisecond, 0);
  // Less than a microsecond short of midnight, so the carry goes through every time field and on
  // into the date.
  ASSERT_TRUE(DecodeDateTime(Dt(2024, 5, 17) + 0.99999999999, p));
  EXPECT_EQ(p.Day, 18);
  EXPECT_EQ(p.Hour, 0);
  // 1/3 of a day is 08:00:00.000 although the double is not exact.
  ASSERT_TRUE(DecodeDateTime(45429.0 + 1.0 / 3.0, p));
  EXPECT_EQ(p.Hour, 8);
  EXPECT_EQ(p.Minute, 0);
  EXPECT_EQ(p.Second, 0);
  EXPECT_EQ(p.Millisecond, 0);
  EXPECT_FALSE(DecodeDateTime(std::numeric_limits<double>::quiet_NaN(), p));
  // Decoding covers years 1 to 9999. These two values are the first day after that range and the
  // last day before it.
  EXPECT_FALSE(DecodeDateTime(DaysFromCivil(10000, 1, 1), p));
  EXPECT_FALSE(DecodeDateTime(DaysFromCivil(0, 12, 31), p));
}

TEST(Calendar, ImpossibleDatesAndTimes) {
  double v = 0;
  // Each entry breaks a single field, and the last four keep a valid date so that only the time
  // can cause the refusal. The failure message prints just the date, so those four look alike in
  // the output.
  for (const TDateTimeParts& p : {TDateTimeParts{2023, 2, 29}, TDateTimeParts{2024, 13, 1},
                                  TDateTimeParts{2024, 4, 31}, TDateTimeParts{0, 1, 1},
                                  TDateTimeParts{10000, 1, 1}, TDateTimeParts{2024, 1, 1, 24},
                                  TDateTimeParts{2024, 1, 1, 0, 60},
                                  TDateTimeParts{2024, 1, 1, 0, 0, 60},
                                  TDateTimeParts{2024, 1, 1, 0, 0, 0, 1000}}) {
    EXPECT_FALSE(EncodeDateTime(p, v)) << p.Year << "-" << p.Month << "-" << p.Day;
  }
  // 2000 is a leap year because 400 divides it, while 1900 is divisible by 100 but not by 400.
  EXPECT_TRUE(EncodeDateTime(TDateTimeParts{2024, 2, 29}, v));
  EXPECT_TRUE(EncodeDateTime(TDateTimeParts{2000, 2, 29}, v));
  EXPECT_FALSE(EncodeDateTime(TDateTimeParts{1900, 2, 29}, v));
}

TEST(Scaling, RoundsTheExactProductHalfToEven) {
  struct Case {
    double value;
    int decimals;
    int64_t expected;
  } cases[] = {
      {2.5, 0, 2},      {3.5, 0, 4},      {-2.5, 0, -2},    {-3.5, 0, -4},  {0.125, 2, 12},
      {0.375, 2, 38},   {12.34, 2, 1234}, {1.005, 2, 100},  // the double is below 1.005
      {0.015, 2, 1},    {0.005, 2, 1},    // the doubles are below/above the tie
      {2.675, 2, 267},  {1e15, 3, 1000000000000000000LL},   {125, -1, 12},
      {135, -1, 14},    {-125, -1, -12},  {0.49999999999999994, 0, 0},
      {4503599627370497.0, 0, 4503599627370497LL},
  };
  for (const auto& k : cases) {
    int64_t out = 0;
    ASSERT_TRUE(ScaleToInt64(k.value, k.decimals, out)) << k.value;
    EXPECT_EQ(out, k.expected) << k.value << " e" << k.decimals;
  }
  int64_t out = 0;
  // The limit is about 9.22e18. The first value exceeds it as it stands, the second only after
  // scaling, to 1e19.
  EXPECT_FALSE(ScaleToInt64(9.3e18, 0, out));
  EXPECT_FALSE(ScaleToInt64(1e17, 2, out));
  EXPECT_FALSE(ScaleToInt64(std::numeric_limits<double>::infinity(), 0, out));
  EXPECT_FALSE(ScaleToInt64(std::numeric_limits<double>::quiet_NaN(), 0, out));
  // 10^22 is the largest power of ten that a double holds exactly.
  EXPECT_EQ(PowerOfTen(22), 1e22);
  EXPECT_EQ(PowerOfTen(-3), 0.001);
}

// Output has at most 15 significant digits without trailing zeros, which hides binary noise such
// as 0.30000000000000004. Exponent form starts at 1E15 and for values below 0.0001. The choice
// depends on the rounded number: 999999999999999.9 becomes 1E15, not sixteen plain digits.
// Negative zero loses its sign, and the words for NaN and infinity are the same in both formats.
TEST(RegionalNumbers, FormatGeneralFifteenDigits) {
  const TRegionalFormat iso = TRegionalFormat::Iso();
  const TRegionalFormat de = GermanFormat();
  struct Case {
    double value;
    const char* iso;
    const char* de;
  } cases[] = {
      {12.5, "12.5", "12,5"},
      {3.0, "3", "3"},
      {-2.25, "-2.25", "-2,25"},
      {0.1 + 0.2, "0.3", "0,3"},
      {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
      {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15", "1,23456789012346E15"},
      {1e15, "1E15", "1E15"},
      {1e20, "1E20", "1E20"},
      {0.0001, "0.0001", "0,0001"},
      {0.00001, "1E-5", "1E-5"},
      {1.5e-7, "1.5E-7", "1,5E-7"},
      {999999999999999.9, "1E15", "1E15"},
      {100, "100", "100"},
      {0.0, "0", "0"},
      {-0.0, "0", "0"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
      {std::numeric_limits<double>::infinity(), "INF", "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(iso.FormatFloat(k.value), k.iso);
    EXPECT_EQ(de.FormatFloat(k.value), k.de);
  }
}

// Each format accepts only its own decimal separator, and there is no digit grouping, so "1,000.5"
// fails in both. Digits may be missing on one side of the separator, but an exponent needs at
// least one. Overflow such as "1e400" is a failure, not infinity, and the words that FormatFloat
// writes for special values are not read back.
TEST(RegionalNumbers, ParseWithTheRegionalSeparator) {
  const TRegionalFormat iso = TRegionalFormat::Iso();
  const TRegionalFormat de = GermanFormat();
  struct Case {
    const char* text;
    bool iso_ok;
    bool de_ok;
    double value;
  } cases[] = {
      {"12.5", true, false, 12.5},
      {"12,5", false, true, 12.5},
      {" -0.25 ", true, false, -0.25},
      {"-0,25", false, true, -0.25},
      {"+7", true, true, 7},
      {"1.5E3", true, false, 1500},
      {"1,5e-3", false, true, 0.0015},
      {"2e2", true, true, 200},
      {".5", true, false, 0.5},
      {",5", false, true, 0.5},
      {"5.", true, false, 5},
      {"0.1", true, false, 0.1},
      {"", false, false, 0},
      {"  ", false, false, 0},
      {"NULL", false, false, 0},
      {"1e", false, false, 0},
      {"1e+", false, false, 0},
      {"1.2.3", false, false, 0},
      {"1 000", false, false, 0},
      {"1,000.5", false, false, 0},
      {"nan", false, false, 0},
      {"inf", false, false, 0},
      {"1e400", false, false, 0},
      {"-", false, false, 0},
      {"0x10", false, false, 0},
  };
  for (const auto& k : cases) {
    // A value that no case expects, so a parser that reports success without storing a result is
    // caught. What the variable holds after a failed parse is not checked.
    double v = -99;
    EXPECT_EQ(iso.ParseFloat(k.text, v), k.iso_ok) << k.text;
    if (k.iso_ok) {
      EXPECT_EQ(v, k.value) << k.text;
    }
    v = -99;
    EXPECT_EQ(de.ParseFloat(k.text, v), k.de_ok) << k.text;
    if (k.de_ok) {
      EXPECT_EQ(v, k.value) << k.text;
    }
  }
}

TEST(RegionalNumbers, FormattedNumbersReadBack) {
  for (const TRegionalFormat& f : {TRegionalFormat::Iso(), GermanFormat()}) {
    // Fifteen digits cannot restore every double, 1.0 / 7.0 for instance, so this comparison needs
    // a tolerance. Rounding there changes a value by at most 5 parts in 10^15, half of what is
    // allowed.
    for (double v : {0.1, 12.34, -1e-5, 123456.789, 9.87654321e100, 1.0 / 7.0}) {
      double back = 0;
      ASSERT_TRUE(f.ParseFloat(f.FormatFloat(v), back)) << f.FormatFloat(v);
      // 15 significant digits: the same number to within that precision.
      EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << f.FormatFloat(v);
    }
  }
}

// Leading blanks are accepted but trailing ones are not, unlike in ParseFloat. The int64_t minimum
// is a case of its own because its magnitude, 9223372036854775808, does not fit the positive
// range; reading the digits first and negating afterwards would overflow.
TEST(RegionalNumbers, Integers) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"-12", true, -12},
      {"+12", true, 12},
      {"  7", true, 7},
      {"7 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1.0", false, 0},
      {"NULL", false, 0},
      {"9223372036854775807", true, 9223372036854775807LL},
      {"9223372036854775808", false, 0},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
      {"-9223372036854775809", false, 0},
      {"00012", true, 12},
  };
  for (const auto& k : cases) {
    int64_t v = -99;
    EXPECT_EQ(TRegionalFormat::ParseInt64(k.text, v), k.ok) << k.text;
    if (k.ok) {
      EXPECT_EQ(v, k.value) << k.text;
    }
  }
  int32_t i = 0;
  EXPECT_TRUE(TRegionalFormat::ParseInt32("2147483647", i));
  EXPECT_EQ(i, 2147483647);
  EXPECT_FALSE(TRegionalFormat::ParseInt32("2147483648", i));
  EXPECT_TRUE(TRegionalFormat::ParseInt32("-2147483648", i));
  EXPECT_EQ(TRegionalFormat::FormatInt(-42), "-42");
  // Negating this value to print its digits would overflow, so it needs care when formatting too.
  EXPECT_EQ(TRegionalFormat::FormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(RegionalDates, FormatInBothConventions) {
  const TRegionalFormat iso = TRegionalFormat::Iso();
  const TRegionalFormat de = GermanFormat();
  const TRegionalFormat us = UnitedStates();
  // Month and day are single digits and differ, so both zero padding and field order show in the
  // expected text.
  const double when = Dt(2024, 5, 7, 13, 5, 9);
  EXPECT_EQ(iso.FormatDateTime(when), "2024-05-07 13:05:09");
  EXPECT_EQ(de.FormatDateTime(when), "07.05.2024 13:05:09");
  EXPECT_EQ(us.FormatDateTime(when), "5/7/2024 1:05:09 PM");
  // On the twelve-hour clock hour 0 is written as 12 AM.
  EXPECT_EQ(us.FormatDateTime(Dt(2024, 5, 7, 0, 30)), "5/7/2024 12:30:00 AM");
  // The time is left out at exactly midnight.
  EXPECT_EQ(iso.FormatDateTime(Dt(2024, 5, 7)), "2024-05-07");
  EXPECT_EQ(de.FormatDateTime(0), "30.12.1899");
  EXPECT_EQ(de.FormatDateTime(-1.25), "29.12.1899 06:00:00");
  // The value rounds up to midnight, and the time is left out on the strength of that rounded
  // result. Testing the raw fraction for zero would append 00:00:00.
  EXPECT_EQ(iso.FormatDateTime(Dt(2024, 5, 7) + 0.99999999999), "2024-05-08");
  // Ten million days lies beyond year 9999 (day 2958465), and a value that cannot be decoded gives
  // empty text.
  EXPECT_EQ(iso.FormatDateTime(1e7), "");
  EXPECT_EQ(de.FormatDate(when), "07.05.2024");
  EXPECT_EQ(de.FormatTime(when), "13:05:09");
  TRegionalFormat quoted;
  // Letters inside single quotes are copied literally, so the quoted y, m and h are not taken as
  // fields.
  quoted.ShortDateFormat = "yy'y'MM'm'd";
  quoted.LongTimeFormat = "H'h'mm";
  EXPECT_EQ(quoted.FormatDateTime(when), "24y05m7 13h05");
}

TEST(RegionalDates, ParseInBothConventions) {
  const TRegionalFormat iso = TRegionalFormat::Iso();
  const TRegionalFormat de = GermanFormat();
  const TRegionalFormat us = UnitedStates();
  struct Case {
    // Points at the local formats above, which must outlive the table.
    const TRegionalFormat* fmt;
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {&iso, "2024-05-17", true, Dt(2024, 5, 17)},
      {&iso, "2024-05-17 13:45:59", true, Dt(2024, 5, 17, 13, 45, 59)},
      {&iso, " 2024-5-7  8:05 ", true, Dt(2024, 5, 7, 8, 5)},
      {&iso, "2024-05-17 13:45:59.250", true, Dt(2024, 5, 17, 13, 45, 59, 250)},
      {&iso, "13:45", true, Dt(1899, 12, 30, 13, 45)},
      {&iso, "17.05.2024", false, 0},
      {&de, "17.05.2024", true, Dt(2024, 5, 17)},
      {&de, "17.05.2024 13:45:59", true, Dt(2024, 5, 17, 13, 45, 59)},
      {&de, "17.05.24", true, Dt(2024, 5, 17)},     // two-digit year, pivot 2049
      {&de, "17.05.49", true, Dt(2049, 5, 17)},
      {&de, "17.05.50", true, Dt(1950, 5, 17)},
      {&de, "1.1.00", true, Dt(2000, 1, 1)},
      {&de, "2024-05-17", false, 0},
      {&de, "31.02.2024", false, 0},
      {&de, "17.05.2024 24:00:00", false, 0},
      {&de, "17.05.2024 13:60", false, 0},
      {&de, "17.05.2024 13", false, 0},
      {&de, "17.05.2024x", false, 0},
      {&de, "17.05", false, 0},
      {&de, "NULL", false, 0},
      {&de, "", false, 0},
      {&us, "5/17/2024 1:45:59 PM", true, Dt(2024, 5, 17, 13, 45, 59)},
      {&us, "5/17/2024 12:00:00 AM", true, Dt(2024, 5, 17)},
      {&us, "5/17/2024 12:30 pm", true, Dt(2024, 5, 17, 12, 30)},
      {&us, "5/17/2024 13:30", true, Dt(2024, 5, 17, 13, 30)},
      {&us, "5/17/2024 13:30 PM", false, 0},
      {&us, "17/5/2024", false, 0},
  };
  for (const auto& k : cases) {
    double v = -99;
    EXPECT_EQ(k.fmt->ParseDateTime(k.text, v), k.ok) << k.text;
    if (k.ok) {
      // Compared exactly, so parsing must arrive at the very double that Dt builds. A time without
      // a date falls on day 0, and an hour above 12 is accepted without a marker but refused with
      // one.
      EXPECT_EQ(v, k.value) << k.text;
    }
  }
  TRegionalFormat pivot = de;
  // The setting is the last year of a hundred-year window. With 2029 the window is 1930 to 2029,
  // so 30 means 1930; under the 2049 used above it would mean 2030.
  pivot.TwoDigitYearMax = 2029;
  double v = 0;
  ASSERT_TRUE(pivot.ParseDateTime("1.1.30", v));
  EXPECT_EQ(v, Dt(1930, 1, 1));
}

TEST(RegionalDates, FormattedDateTimesReadBack) {
  for (const TRegionalFormat& f : {TRegionalFormat::Iso(), GermanFormat(), UnitedStates()}) {
    // All values are whole seconds, since the patterns carry no milliseconds, and so exact
    // equality can be demanded. Year 1 must not come back as 2001 through the two-digit rule, and
    // the last value has a negative day number.
    for (double v : {Dt(2024, 5, 17, 13, 45, 59), Dt(1, 1, 1), Dt(9999, 12, 31, 23, 59, 59),
                     Dt(2000, 2, 29), Dt(1899, 12, 29, 6)}) {
      double back = 0;
      ASSERT_TRUE(f.ParseDateTime(f.FormatDateTime(v), back)) << f.FormatDateTime(v);
      EXPECT_EQ(back, v) << f.FormatDateTime(v);
    }
  }
}

TEST(RegionalDefaults, IsoAndSystem) {
  const TRegionalFormat iso = TRegionalFormat::Iso();
  EXPECT_EQ(iso.DecimalSeparator, '.');
  EXPECT_EQ(iso.ShortDateFormat, "yyyy-MM-dd");
  EXPECT_EQ(iso.LongTimeFormat, "HH:mm:ss");
  EXPECT_EQ(iso.TwoDigitYearMax, 2049);
  const TRegionalFormat& sys = TRegionalFormat::SystemDefault();
  // Compares addresses, not contents: both calls must return the same object.
  EXPECT_EQ(&sys, &TRegionalFormat::SystemDefault());  // read once
#ifdef _WIN32
  // These settings vary from machine to machine, so only their presence is checked, not particular
  // values.
  EXPECT_NE(sys.DecimalSeparator, 0);
  EXPECT_FALSE(sys.ShortDateFormat.empty());
  EXPECT_NE(sys.AnsiCodePage, 0u);
  // Whatever the user's settings, a date written in them reads back.
  double back = 0;
  const double when = Dt(2024, 5, 17, 13, 45, 59);
  ASSERT_TRUE(sys.ParseDateTime(sys.FormatDateTime(when), back)) << sys.FormatDateTime(when);
  EXPECT_EQ(back, when);
#else
  EXPECT_EQ(sys.DecimalSeparator, '.');
  EXPECT_EQ(sys.ShortDateFormat, "yyyy-MM-dd");
#endif
}
