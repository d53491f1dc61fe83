/*
 * Parses the settings file into a flat list of entries on construction and answers each lookup by
 * scanning that list from the front. Later changes to the file go unnoticed. Integer reads go
 * through the string read and then a strict parser.
 */
#include "platform/ini_file.h"

#include <cctype>
#include <fstream>
#include <limits>

#include "platform/text.h"

namespace tovem::platform {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Takes an optional sign, an optional "$" or "0x" prefix, then digits to the end of the text;
// "12a", "-" and an empty text are refused. out is written only on success.
bool ParseInteger(const std::string& text, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit;
    char c = text[i];
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
    // Checked after each digit, so value fits 32 bits before the next multiplication and the
    // 64-bit result cannot overflow.
    if (value > int64_t(std::numeric_limits<uint32_t>::max())) return false;
  }
  // Decimal must fit the signed range: 2147483648 is refused, -2147483648 is accepted.
  if (base == 10 && value > int64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0)) return false;
  // Hexadecimal values fill all 32 bits, as 0xFFFFFFFF reads as -1.
  int32_t result = static_cast<int32_t>(static_cast<uint32_t>(value));
  // Negating as unsigned avoids signed overflow for the lowest value; "-$1" gives -1.
  out = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(result)) : result;
  return true;
}

}  // namespace

IniFile::IniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string line, section;
  while (std::getline(in, line)) {
    const std::string text(Trim(line));
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '[') {
      size_t close = text.find(']');
      // Without a closing bracket the rest of the line is the name.
      section = Trim(std::string_view(text).substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    // The first "=" splits, so "a=b=c" gives key "a" and value "b=c"; a line without one is
    // skipped.
    size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    std::string value(Trim(std::string_view(text).substr(eq + 1)));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    entries_.push_back({section, std::string(Trim(std::string_view(text).substr(0, eq))), value});
  }
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  // The first entry of a name wins, as the system's own reader does.
  for (const Entry& e : entries_) {
    if (SameName(e.section, section) && SameName(e.key, key)) return e.value;
  }
  return fallback;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const {
  int32_t value;
  std::string text = ReadString(section, key, {});
  return ParseInteger(text, value) ? value : fallback;
}

}  // namespace tovem::platform
