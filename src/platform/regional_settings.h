#pragma once
// The user's regional settings as the platform reports them. Only the
// Windows build has any; elsewhere the read gives false and callers keep
// their own defaults.
#include <cstdint>
#include <string>

namespace tovem::platform {

struct UserRegionalSettings {
  std::string decimal_separator;
  std::string short_date;   // Windows pattern, e.g. "dd.MM.yyyy"
  std::string long_time;    // Windows pattern, e.g. "HH:mm:ss"
  std::string am;
  std::string pm;
  int two_digit_year_max = 0;  // 0 when not reported
  uint32_t ansi_code_page = 0;
};

bool ReadUserRegionalSettings(UserRegionalSettings& out);

}  // namespace tovem::platform
