#pragma once
// Our own writer of a binary spreadsheet file (.xls: a BIFF8 workbook stream
// in an OLE2 compound file) with one sheet of text cells, for platforms
// without a spreadsheet program to automate.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovem::platform {

// 8-bit text in a Windows code page (1252, 936, 65001, ...) to UTF-16.
class AnsiDecoder {
 public:
  explicit AnsiDecoder(unsigned codepage);
  ~AnsiDecoder();
  AnsiDecoder(const AnsiDecoder&) = delete;
  AnsiDecoder& operator=(const AnsiDecoder&) = delete;

  // False when the code page is unknown here. Where no system conversion
  // decides otherwise, a byte that does not decode becomes the character of
  // the same number (U+0080..U+00FF), so no text is dropped.
  bool Decode(std::string_view text, std::u16string& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class XlsWriter {
 public:
  // What one sheet of the format holds.
  static constexpr uint32_t kMaxRows = 65536;
  static constexpr uint32_t kMaxColumns = 256;
  // Characters (UTF-16 units) of one cell that the spreadsheet program takes.
  static constexpr size_t kMaxTextLength = 32767;

  explicit XlsWriter(unsigned codepage);
  ~XlsWriter();

  // One text cell, row and column counted from 1, in row-major order (each
  // cell after the one before it). False, and nothing added, beyond the
  // format's rows, columns or text length, out of order, or when the code
  // page is unknown.
  bool AddText(uint32_t row, uint32_t column, std::string_view text);

  // Writes the workbook to path through a temporary file that replaces path
  // only once it is complete; on failure an existing file stays untouched.
  bool Save(const std::string& path) const;

 private:
  AnsiDecoder decoder_;
  std::u16string scratch_;
  std::vector<uint8_t> cells_;  // the cell records, in order
  std::unordered_map<std::u16string, uint32_t> string_index_;
  std::vector<const std::u16string*> strings_;  // shared strings by index
  uint32_t references_ = 0;
  bool any_cell_ = false;
  uint32_t last_row_ = 0, last_column_ = 0;  // 0-based, of the last cell
  uint32_t first_row_ = 0, min_column_ = 0, max_column_ = 0;
};

}  // namespace tovem::platform
