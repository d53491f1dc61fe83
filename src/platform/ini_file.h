#pragma once
// A small reader of Windows-style settings files ("[section]", "key=value"),
// as the host's "system.ini" is written. Section and key names compare
// without regard to case; values are trimmed and may be quoted.
#include <cstdint>
#include <string>
#include <vector>

namespace tovem::platform {

class IniFile {
 public:
  // Reads the whole file now; a missing or unreadable file reads as empty.
  explicit IniFile(const std::string& path);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // The value as a whole decimal number (or "$"/"0x" hexadecimal, as the
  // settings of the original host programs allow); anything else, and a
  // missing key, gives the fallback.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const;

 private:
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  std::vector<Entry> entries_;
};

}  // namespace tovem::platform
