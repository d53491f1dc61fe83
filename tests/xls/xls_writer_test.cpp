/*
 * Tests the spreadsheet writer and the code page decoder directly, without source files. Cells go
 * in through AddText with rows and columns counted from one, in ascending order, and Save then
 * writes the whole file. The tests check which cells are refused, the frame of the file and, in
 * builds other than Windows, the content as xlrd reads it. The last test also walks the raw
 * records to check the index of the shared strings.
 */
#include "platform/xls_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_dir.h"
#include "sheet_reader.h"

namespace {

using tovem::platform::AnsiDecoder;
using tovem::platform::XlsWriter;
using tovem::testing::ReadBytes;
using tovem::testing::ScratchDir;

TEST(XlsWriter, RefusesCellsBeyondTheFormatOrOutOfOrder) {
  XlsWriter w(1252);
  // All cases go to the same writer, so their order matters. A refused cell must not move the
  // position: (2,4) is still accepted after five refusals, and (3,1) takes the text of 32767 after
  // refusing the one of 32768.
  struct Case {
    const char* what;
    uint32_t row, column;
    std::string text;
    bool added;
  } cases[] = {
      {"first cell", 2, 3, "a", true},
      {"row 0", 0, 1, "a", false},
      {"column 0", 3, 0, "a", false},
      {"same cell again", 2, 3, "b", false},
      {"earlier in the row", 2, 2, "b", false},
      {"earlier row", 1, 200, "b", false},
      {"next in the row", 2, 4, "b", true},
      {"column 257", 3, 257, "c", false},
      {"row 65537", 65537, 1, "c", false},
      {"text of 32768", 3, 1, std::string(32768, 'c'), false},
      {"text of 32767", 3, 1, std::string(32767, 'c'), true},
      {"last column", 3, 256, "d", true},
      {"last row", 65536, 1, "e", true},
  };
  for (const Case& c : cases) EXPECT_EQ(w.AddText(c.row, c.column, c.text), c.added) << c.what;
  // Even plain ASCII is refused when the code page is unknown.
  EXPECT_FALSE(XlsWriter(12345).AddText(1, 1, "a")) << "unknown code page";

  ScratchDir dir("xlsw");
  ASSERT_TRUE(w.Save(dir / "w.xls"));
  std::string file = ReadBytes(dir / "w.xls");
  ASSERT_GE(file.size(), 512u * 10);
  // The signature that opens every compound file, followed by the check that the file consists of
  // whole 512-byte sectors.
  EXPECT_EQ(file.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_EQ(file.size() % 512, 0u);
#ifndef _WIN32
  std::string extra = R"(
assert (sheet.nrows, sheet.ncols) == (65536, 256), (sheet.nrows, sheet.ncols)
cells = [(r, c, sheet.cell_value(r, c)) for r in range(sheet.nrows) if any(sheet.row_types(r))
         for c in range(sheet.ncols) if sheet.cell_type(r, c) != 0]
assert cells == [(1, 2, 'a'), (1, 3, 'b'), (2, 0, 'c' * 32767), (2, 255, 'd'), (65535, 0, 'e')], cells[:4]
rows = len(cells)
)";
  // xlrd counts from zero, so the cell added at (2,3) is found at (1,2). The script prints the
  // number of cells found: 5, one for each accepted case.
  EXPECT_EQ(tovem::testing::ReadSheetJson(dir / "w.xls", dir / "read.py", extra), "5");
#endif
}

// Covers one byte per character (1252, 1251), two (936) and UTF-8 (65001), where the three bytes
// E4 B8 AD give the single unit U+4E2D.
TEST(XlsWriter, DecodesTheCodePage) {
  struct Case {
    unsigned codepage;
    std::string text;
    std::u16string want;
  } cases[] = {
      {1252, "abc", u"abc"},
      {1252, "caf\xe9 \x80", u"caf\u00e9 \u20ac"},
      {1251, "\xcf\xf0\xe8", u"\u041f\u0440\u0438"},
      {936, "\xd6\xd0\xce\xc4", u"\u4e2d\u6587"},
      {65001, "\xe4\xb8\xad", u"\u4e2d"},
  };
  for (const Case& c : cases) {
    AnsiDecoder d(c.codepage);
    std::u16string out;
    EXPECT_TRUE(d.Decode(c.text, out)) << c.codepage;
    EXPECT_EQ(out, c.want) << c.codepage;
  }
  std::u16string out;
  // Code page 0 is refused like an unknown one, not taken as the system's default.
  EXPECT_FALSE(AnsiDecoder(0).Decode("a", out));
  EXPECT_FALSE(AnsiDecoder(12345).Decode("a", out));
}

#ifndef _WIN32
// Shared strings cross record boundaries: long ones, wide ones and many
// short ones whose starts fall at every offset of a record.
TEST(XlsWriter, StringsAcrossRecordBoundaries) {
  XlsWriter w(936);
  std::vector<std::string> want;  // as the reader's JSON has them
  const std::string zhong = "\xd6\xd0";  // U+4E2D in GBK
  // Keeps the expected text in the order the reader lists the cells, row by row, so cells must be
  // added in that order. A failed ASSERT leaves only this lambda, not the test.
  auto add = [&](uint32_t row, uint32_t col, const std::string& gbk, const std::string& json) {
    ASSERT_TRUE(w.AddText(row, col, gbk));
    want.push_back(json);
  };
  std::string long_wide, long_wide_json;
  // 20000 characters take 40000 bytes as UTF-16, while a BIFF8 record holds at most 8224 bytes of
  // data, so the string must run on over several records.
  for (int i = 0; i < 20000; ++i) long_wide += zhong, long_wide_json += "\\u4e2d";
  add(1, 1, std::string(32767, 'x'), std::string(32767, 'x'));
  add(1, 2, long_wide, long_wide_json);
  add(1, 3, "tail" + long_wide, "tail" + long_wide_json);
  uint32_t row = 2;
  for (int n = 1; n <= 3000; ++n) {
    // The changing number of dots shifts where the next string starts. For n = 25 there are two
    // dots, and as 25 divides by five a wide character goes in front: five characters in all.
    std::string s = std::to_string(n) + std::string(n % 23, '.');
    bool wide = n % 5 == 0;
    add(row, 1, wide ? zhong + s : s, wide ? "\\u4e2d" + s : s);
    // The same text in 3000 rows must take one entry in the shared table; the script counts
    // distinct strings and would notice repeats.
    add(row, 2, "same", "same");
    ++row;
  }
  ScratchDir dir("xlsw");
  ASSERT_TRUE(w.Save(dir / "w.xls"));
  // Besides the cells: every entry of the string index (EXTSST) points at
  // the start of its string, inside the record it names.
  std::string extra = R"(
rows = [sheet.cell_value(r, c) for r in range(sheet.nrows) for c in range(sheet.ncols)
        if sheet.cell_type(r, c) != 0]
import struct, xlrd.compdoc
mem, base, size = xlrd.compdoc.CompDoc(open(sys.argv[1], 'rb').read(), logfile=log).locate_named_stream('Workbook')
pos, ext = base, None
while pos < base + size:
    kind, length = struct.unpack_from('<HH', mem, pos)
    if kind == 0x00FF:
        ext = mem[pos + 4:pos + 4 + length]
        break
    pos += 4 + length
assert ext is not None
dsst = struct.unpack_from('<H', ext, 0)[0]
sst = list(dict.fromkeys(rows))  # the strings in the order the cells first use them
assert (len(ext) - 2) // 8 == (len(sst) + dsst - 1) // dsst, (len(ext), dsst, len(sst))
for k in range((len(ext) - 2) // 8):
    ib, offset = struct.unpack_from('<IH', ext, 2 + 8 * k)
    record = base + ib - offset
    assert struct.unpack_from('<H', mem, record)[0] in (0x00FC, 0x003C), k
    cch, flags = struct.unpack_from('<HB', mem, base + ib)
    want = sst[k * dsst]
    assert cch == len(want), (k, cch, len(want))
    if cch:
        first = mem[base + ib + 3:base + ib + 5].decode('utf-16-le') if flags & 1 else chr(mem[base + ib + 3])
        assert first == want[0], (k, first, want[0])
)";
  // The script steps from record to record by the length in each 4-byte header until it meets the
  // index. One index entry covers dsst strings, rounded up: the 3004 distinct strings here would
  // need 376 entries at 8 strings each. Each entry's stream position minus its offset must land on
  // the header of a string table record or of its continuation.
  std::string json = tovem::testing::ReadSheetJson(dir / "w.xls", dir / "read.py", extra);
  std::string expected = "[";
  for (size_t i = 0; i < want.size(); ++i) expected += (i ? ",\"" : "\"") + want[i] + "\"";
  expected += "]";
  // The sizes are compared first, and the texts through a plain bool, so that a failure does not
  // print the very long strings.
  EXPECT_EQ(json.size(), expected.size());
  EXPECT_TRUE(json == expected) << "the strings read back differ";
}
#endif

}  // namespace
