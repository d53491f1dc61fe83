#pragma once
// The typed host file and scale image of each landed plain task, given by
// the kinds' own files: a download's host file and the image its table on
// the scale must hold afterwards; an upload's image on the scale and the
// host file it must give. Every image is typed from its kind's layout for
// the simulated scales' decimal places (amounts 3, weights 2, rates 1).
#include <cstdint>
#include <string>
#include <vector>

namespace tovem::testing {

struct TypedRow {
  int code;
  std::string host;            // download: read; upload: written
  std::vector<uint8_t> image;  // download: sent; upload: served
  uint16_t table;              // the upload command that serves the table
};

inline std::vector<TypedRow>& TypedRows() {
  static std::vector<TypedRow> rows;
  return rows;
}

inline const TypedRow* TypedRowFor(int code) {
  for (const TypedRow& r : TypedRows())
    if (r.code == code) return &r;
  return nullptr;
}

// A kind's file adds its rows at start-up: `static AddTypedRows add(Make);`.
struct AddTypedRows {
  explicit AddTypedRows(std::vector<TypedRow> (*make)()) {
    for (TypedRow& r : make()) TypedRows().push_back(std::move(r));
  }
};

}  // namespace tovem::testing
