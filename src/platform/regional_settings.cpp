/*
 * Fills a record with the Windows user's separator, date and time patterns, day-half texts and
 * code page. A text the system does not give stays empty, and the read still counts as successful.
 */
#include "platform/regional_settings.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovem::platform {

#ifdef _WIN32
namespace {

std::string LocaleText(LCTYPE type) {
  char buf[128] = {};
  int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, static_cast<int>(sizeof buf));
  // The count includes the terminating zero: "." gives 2 and a string of length 1; 0 means the
  // call failed.
  if (n <= 1) return {};
  return std::string(buf, static_cast<size_t>(n - 1));
}

}  // namespace

bool ReadUserRegionalSettings(UserRegionalSettings& out) {
  out.decimal_separator = LocaleText(LOCALE_SDECIMAL);
  out.short_date = LocaleText(LOCALE_SSHORTDATE);
  out.long_time = LocaleText(LOCALE_STIMEFORMAT);
  out.am = LocaleText(LOCALE_S1159);
  out.pm = LocaleText(LOCALE_S2359);
  DWORD year_max = 0;
  if (GetCalendarInfoA(LOCALE_USER_DEFAULT, CAL_GREGORIAN, CAL_ITWODIGITYEARMAX | CAL_RETURN_NUMBER,
                       nullptr, 0, &year_max) != 0) {
    out.two_digit_year_max = static_cast<int>(year_max);
  }
  out.ansi_code_page = GetACP();
  return true;
}
#else
bool ReadUserRegionalSettings(UserRegionalSettings&) { return false; }
#endif

}  // namespace tovem::platform
