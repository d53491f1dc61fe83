#pragma once
// Each test program's own block of loopback addresses. ctest runs programs
// at the same time and the scales bind fixed ports, so two programs never
// share an address: every address a program binds or sends to comes from
// its row of the one table below, which is checked for overlaps when it
// compiles. The build names the program (TOVEM_TEST_PROGRAM, its folder
// under tests/).
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovem::testing {

// Wine binds every UDP address but this one as all addresses, so under wine
// the library's endpoint of a program that reaches a scale stays here; those
// programs take turns at port 5001 (the resource lock wine_udp5001).
inline constexpr char kWineLocalAddress[] = "127.0.0.1";

struct AddressBlock {
  std::string_view program;
  int first;  // last part of the block's first address, the library's own
  int count;
  // Under wine the library's endpoint is kWineLocalAddress instead of the
  // block's first address.
  bool wine_local;
  // Third part of the block's addresses: 127.0.net.first and on. The rows
  // of 127.0.0.x are full, so a program that needs a whole fleet of scales
  // takes its block on 127.0.1.x.
  int net = 0;
};

inline constexpr AddressBlock kAddressBlocks[] = {
    {"transport", 10, 3, true},
    {"pbus", 13, 7, false},
    {"identify", 20, 10, false},
    {"viri_link", 30, 20, false},
    {"engines", 56, 7, true},
    {"connection", 63, 7, true},
    {"firmware", 70, 10, false},
    {"oldscale", 80, 10, false},
    {"transfers", 90, 5, false},
    {"mainroad", 95, 15, true},
    {"salestasks", 110, 20, false},
    {"backup", 130, 20, false},
    {"fwtask", 150, 12, true},
    {"device", 166, 7, true},
    {"tracedumps", 173, 2, false},
    {"api", 175, 6, false},
    {"cloud", 181, 22, true},
    {"tracetasks", 203, 25, true},
    {"oldscale_tasks", 230, 10, true},
    {"fleet", 2, 40, true, 1},
};

namespace detail {

constexpr bool BlocksAreApart() {
  for (const AddressBlock& a : kAddressBlocks) {
    if (a.first < 2 || a.count < 1 || a.first + a.count > 255) return false;
    if (a.net < 0 || a.net > 255) return false;
    for (const AddressBlock& b : kAddressBlocks) {
      if (&a == &b) continue;
      if (a.program == b.program) return false;
      if (a.net != b.net) continue;
      if (a.first < b.first + b.count && b.first < a.first + a.count) return false;
    }
  }
  return true;
}
static_assert(BlocksAreApart(), "two test programs share a loopback address");

constexpr const AddressBlock& BlockOf(std::string_view program) {
  for (const AddressBlock& b : kAddressBlocks)
    if (b.program == program) return b;
  throw std::logic_error("this test program has no loopback address block");
}

}  // namespace detail

#ifdef TOVEM_TEST_PROGRAM
inline constexpr const AddressBlock& kOwnBlock = detail::BlockOf(TOVEM_TEST_PROGRAM);

// The n-th address of this program's block; 0 is the library's own natively.
inline std::string OwnAddress(int n) {
  if (n < 0 || n >= kOwnBlock.count) throw std::out_of_range("address outside the program's loopback block");
  return "127.0." + std::to_string(kOwnBlock.net) + "." + std::to_string(kOwnBlock.first + n);
}

// Where the library's own endpoints bind in this program.
inline std::string LocalAddress() {
#ifdef _WIN32
  if (kOwnBlock.wine_local) return kWineLocalAddress;
#endif
  return OwnAddress(0);
}

// Where a library that the program loads as a host does binds: under wine
// every such program reaches its scales in processes of their own and holds
// the port 5001 lock.
inline std::string LoadedLibraryAddress() {
#ifdef _WIN32
  return kWineLocalAddress;
#else
  return OwnAddress(0);
#endif
}

// The n-th scale's address, n from 1.
inline std::string ScaleAddress(int n) {
  if (n < 1) throw std::out_of_range("scale addresses count from 1");
  return OwnAddress(n);
}
#endif

}  // namespace tovem::testing
