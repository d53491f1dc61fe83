#pragma once
// What a landed row of rows_test.cpp moves, typed from its kind's layout:
// for a download the host file and the image the scale's table must then
// hold; for an upload the image the scale holds and the host file the
// library must write of it. Each kind's fixtures live in a file of their
// own and are listed in AllRowFixtures().
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovem::testing {

struct RowFixture {
  int code;            // the task code of the row
  uint16_t table;      // the upload command of the scale's table
  std::string host;    // download: the file read; upload: the file written
  std::vector<uint8_t> image;
};

// Hotkeys, custom barcodes, dictionaries, departments, groups, texts.
std::span<const RowFixture> KeyAndNameRowFixtures();

inline const RowFixture* RowFixtureFor(int code) {
  for (std::span<const RowFixture> list : {KeyAndNameRowFixtures()}) {
    for (const RowFixture& f : list) {
      if (f.code == code) return &f;
    }
  }
  return nullptr;
}

}  // namespace tovem::testing
