#pragma once
// Records typed from the layouts: a zero-filled record with each field's
// bytes put at its offset, and host texts joined as a host writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/datakind.h"
#include "hex_bytes.h"
#include "record_bytes.h"

namespace smalltables {

using Bytes = std::vector<uint8_t>;

// A record of `size` zero bytes with `hex` at each offset given.
struct At {
  size_t offset;
  std::string_view hex;
};
struct TextAt {
  size_t offset;
  std::string_view text;
};

inline Bytes Record(size_t size, std::initializer_list<At> fields, std::initializer_list<TextAt> texts = {}) {
  Bytes r(size, 0);
  for (const At& f : fields) {
    const Bytes b = tovem::testing::HexBytes(f.hex);
    for (size_t i = 0; i < b.size(); ++i) r.at(f.offset + i) = b[i];
  }
  for (const TextAt& t : texts) {
    for (size_t i = 0; i < t.text.size(); ++i) r.at(t.offset + i) = static_cast<uint8_t>(t.text[i]);
  }
  return r;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Host lines each ended by CR LF.
inline std::string HostText(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

using testrec::FirstDifference;

inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A download case: host text and the image it must give, named in the
// test's output.
struct HostTextCase {
  const char* name;
  std::string text;
  Bytes image;
};

inline void PrintTo(const HostTextCase& c, std::ostream* os) { *os << c.name; }

}  // namespace smalltables
