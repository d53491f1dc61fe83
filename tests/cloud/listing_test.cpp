// What a scale's folder listing may turn into on the PC: its lines, and
// which of its names may become a file name there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/proc_nbarm.h"

namespace tovem::testing {
namespace {

using cloud::IsPlainFileName;
using cloud::SplitListing;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(CloudListing, LinesEndAtCrLfOrCrLfAndStopAtTheFirstZero) {
  struct Case {
    std::string listing;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", {}},
      {"a.bmp", {"a.bmp"}},
      {"a.bmp\r\n", {"a.bmp"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      // An empty line is a name of its own (the check turns it away).
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\nb\n\n", {"a", "b", ""}},
      // The size reported may run past the text: the zero ends it.
      {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
      {std::string("\0a", 2), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitListing(Bytes(c.listing)), c.names) << c.listing;
  }
}

TEST(CloudListing, OnlyPlainNamesMayBecomePCFileNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  const Case cases[] = {
      {"1.tbl", true},
      {"logo.bmp", true},
      {"a b.png", true},
      {"..a", true},
      {"CONSOLE.txt", true},
      {"COM0", true},
      {"LPT10", true},
      {"\xC4pfel.bmp", true},  // 8-bit names pass as they stand
      {"", false},
      {".", false},
      {"..", false},
      {"../x.bmp", false},
      {"..\\x.bmp", false},
      {"sub/x.bmp", false},
      {"C:x.bmp", false},
      {"x.bmp:stream", false},
      {"/etc", false},
      {"a\tb", false},
      {"a\x7F", false},
      {"a\x01", false},
      {"CON", false},
      {"con.txt", false},
      {"Nul", false},
      {"aux .bmp", false},
      {"PRN.a.b", false},
      {"COM1", false},
      {"lpt9.tbl", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace tovem::testing
