/*
 * Checks the export of TAB-separated text to a spreadsheet, from the splitting of a line and the
 * naming of the target up to whole files. A test writes a source into the fixture's scratch
 * folder, runs ExportFileToXls on it and looks at what became of both source and target. In builds
 * other than Windows the result is read back through xlrd and compared as JSON. Under Windows
 * those tests are left out, and the helper and failure tests remain.
 */
#include "host_api/xls_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_dir.h"
#include "sheet_reader.h"

namespace {

using tovem::ExportFileToXls;
using tovem::testing::ReadBytes;
using tovem::testing::ScratchDir;
using tovem::testing::WriteBytes;
namespace fs = std::filesystem;

TEST(SplitTabText, OneFieldMoreThanTabs) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\tb", {"a", "b"}},
      {"a\t", {"a", ""}},
      {"\t\t", {"", "", ""}},
      {"a\t\tb", {"a", "", "b"}},
      {" a \t\"q\"", {" a ", "\"q\""}},
  };
  // Starts with content and is reused for each case, so a split that appended instead of replacing
  // would fail.
  std::vector<std::string> fields = {"left over"};
  for (const Case& c : cases) {
    EXPECT_TRUE(tovem::SplitTabText(c.line, fields));
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

// Only a dot after the last separator, slash or backslash, starts an extension: in
// "C:\\v1.2\\report" the dot belongs to the folder and ".xls" is appended. Of several dots the
// last one counts, so "sales.2024.txt" keeps ".2024".
TEST(XlsTargetName, ReplacesOrAppendsTheExtension) {
  EXPECT_EQ(tovem::XlsTargetName("C:\\host\\plu.txt"), "C:\\host\\plu.xls");
  EXPECT_EQ(tovem::XlsTargetName("C:\\host\\report"), "C:\\host\\report.xls");
  EXPECT_EQ(tovem::XlsTargetName("/data/sales.2024.txt"), "/data/sales.2024.xls");
  EXPECT_EQ(tovem::XlsTargetName("C:\\v1.2\\report"), "C:\\v1.2\\report.xls");
  EXPECT_EQ(tovem::XlsTargetName("/data.d/report"), "/data.d/report.xls");
  EXPECT_EQ(tovem::XlsTargetName("plu.xls"), "plu.xls");
  EXPECT_EQ(tovem::XlsTargetName("plu."), "plu.xls");
}

class XlsExportTest : public ::testing::Test {
 protected:
  ScratchDir dir{"xls"};
  std::string Source(const std::string& name, const std::string& text) {
    std::string path = dir / name;
    WriteBytes(path, text);
    return path;
  }
#ifndef _WIN32
  // Puts the reader script into the same scratch folder. A non-empty extra replaces the listing of
  // cells.
  std::string Cells(const std::string& xls, const std::string& extra = "") {
    return tovem::testing::ReadSheetJson(xls, dir / "read.py", extra);
  }
#endif
};

#ifndef _WIN32

// Our own writer: every case read back by an independent reader.
TEST_F(XlsExportTest, CellsOfTheSourceLines) {
  // [1,""] is a cell holding empty text, [0,""] no cell at all: a short row is padded to the
  // sheet's width by the reader. In "c\r\r\nd" the first CR ends "c" and the CR LF pair ends an
  // empty line, so one empty row lies between "c" and "d".
  struct Case {
    const char* what;
    std::string text;
    std::string cells;
  } cases[] = {
      {"two lines", "a\tb\r\nc\r\n", R"([[[1,"a"],[1,"b"]],[[1,"c"],[0,""]]])"},
      {"empty middle line", "a\r\n\r\nb\r\n", R"([[[1,"a"]],[[1,""]],[[1,"b"]]])"},
      {"trailing TAB", "a\tb\t\r\nc", R"([[[1,"a"],[1,"b"],[1,""]],[[1,"c"],[0,""],[0,""]]])"},
      {"LF and CR breaks", "a\nb\rc\r\r\nd", R"([[[1,"a"]],[[1,"b"]],[[1,"c"]],[[1,""]],[[1,"d"]]])"},
      {"neither trimmed nor unquoted", " a \t\"q\"\t007\t1.50", R"([[[1," a "],[1,"\"q\""],[1,"007"],[1,"1.50"]]])"},
      {"8-bit text in code page 1252", "caf\xe9\t\x80 5\t\x81", R"([[[1,"caf\u00e9"],[1,"\u20ac 5"],[1,"\u0081"]]])"},
      {"empty file", "", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The source is written anew for each case, as the previous export deleted it; plu.xls is
    // still there and gets replaced.
    std::string source = Source("plu.txt", c.text);
    ASSERT_TRUE(ExportFileToXls(source, 1252));
    EXPECT_FALSE(fs::exists(source)) << "the source goes once the file is saved";
    EXPECT_EQ(Cells(dir / "plu.xls"), c.cells);
  }
}

TEST_F(XlsExportTest, TextInTheRegionalCodePage) {
  // GBK: the code page of Chinese regional settings.
  std::string source = Source("plu.txt", "\xd6\xd0\xce\xc4\t\xc6\xbb\xb9\xfb\r\nabc\r\n");
  ASSERT_TRUE(ExportFileToXls(source, 936));
  EXPECT_EQ(Cells(dir / "plu.xls"), R"([[[1,"\u4e2d\u6587"],[1,"\u82f9\u679c"]],[[1,"abc"],[0,""]]])");
}

TEST_F(XlsExportTest, NameWithoutExtension) {
  std::string source = Source("report", "x");
  ASSERT_TRUE(ExportFileToXls(source));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Cells(dir / "report.xls"), R"([[[1,"x"]]])");
}

// The target name equals the source name, so the usual deletion after saving would destroy the
// result.
TEST_F(XlsExportTest, SourceAlreadyNamedXlsIsNeverDeleted) {
  std::string source = Source("plu.xls", "a\tb");
  ASSERT_TRUE(ExportFileToXls(source));
  ASSERT_TRUE(fs::exists(source));
  EXPECT_EQ(Cells(source), R"([[[1,"a"],[1,"b"]]])");
}

TEST_F(XlsExportTest, ReplacesAnEarlierSpreadsheet) {
  ASSERT_TRUE(ExportFileToXls(Source("plu.txt", "old\told")));
  ASSERT_TRUE(ExportFileToXls(Source("plu.txt", "new")));
  EXPECT_EQ(Cells(dir / "plu.xls"), R"([[[1,"new"]]])");
}

TEST_F(XlsExportTest, LastRowAndColumnTheFormatHolds) {
  // 65536 lines of 8 cells and one of 256: large enough for the compound
  // file to need more FAT sectors than its header lists.
  std::string text;
  for (int i = 0; i < 65535; ++i) text += "r" + std::to_string(i) + "\tb\tc\td\te\tf\tg\th\r\n";
  // The loop above gives 65535 rows; this line, without a break at its end, is row 65536. Its 256
  // fields hold their own zero-based column numbers, which the script compares one by one.
  for (int j = 0; j < 256; ++j) text += (j ? "\t" : "") + std::to_string(j);
  std::string source = Source("big.txt", text);
  ASSERT_TRUE(ExportFileToXls(source));
  // A compound file's header lists 109 FAT sectors, each with 128 entries for sectors of 512
  // bytes: 7143424 bytes in all. A larger file needs further FAT sectors.
  EXPECT_GT(fs::file_size(dir / "big.xls"), 109u * 128u * 512u);
  std::string extra = R"(
assert sheet.nrows == 65536 and sheet.ncols == 256, (sheet.nrows, sheet.ncols)
assert sheet.cell_value(0, 0) == 'r0' and sheet.cell_value(65534, 0) == 'r65534'
assert sheet.cell_value(65534, 7) == 'h' and sheet.cell_type(65534, 8) == 0
assert [sheet.cell_value(65535, j) for j in range(256)] == [str(j) for j in range(256)]
rows = sheet.nrows
)";
  EXPECT_EQ(Cells(dir / "big.xls", extra), "65536");
}

#endif  // !_WIN32

// Failures keep the source and leave no spreadsheet (or the earlier one).
TEST_F(XlsExportTest, FailuresKeepTheSource) {
  std::string too_many_rows;
  for (int i = 0; i < 65537; ++i) too_many_rows += "x\r\n";
  // 256 TABs make 257 fields, one too many. In the case below they stand on the second line, so
  // the failure comes after a valid first row.
  std::string too_many_columns(256, '\t');
  struct Case {
    const char* what;
    std::string text;
    unsigned codepage;
  } cases[] = {
      {"65537 rows", too_many_rows, 1252},
      {"257 columns", "a\r\n" + too_many_columns, 1252},
      {"a cell longer than a spreadsheet takes", std::string(32768, 'x'), 1252},
      {"unknown code page", "a", 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Put back for each case, to show that a failed export leaves an existing target as it was.
    WriteBytes(dir / "plu.xls", "earlier");
    std::string source = Source("plu.txt", c.text);
    EXPECT_FALSE(ExportFileToXls(source, c.codepage));
    EXPECT_EQ(ReadBytes(source), c.text);
#ifndef _WIN32
    EXPECT_EQ(ReadBytes(dir / "plu.xls"), "earlier");
#endif
  }
  // Looks for leftover temporary files once all the cases have run.
  for (const auto& f : fs::directory_iterator(dir.path()))
    EXPECT_NE(f.path().extension(), ".tmp") << f.path();
}

TEST_F(XlsExportTest, MissingSource) {
  EXPECT_FALSE(ExportFileToXls(dir / "missing.txt"));
  EXPECT_FALSE(fs::exists(dir / "missing.xls"));
}

TEST_F(XlsExportTest, TargetThatCannotBeWritten) {
  // A folder with the target's name blocks the save without depending on the user's access rights.
  fs::create_directory(dir / "plu.xls");
  std::string source = Source("plu.txt", "a");
  EXPECT_FALSE(ExportFileToXls(source));
  EXPECT_EQ(ReadBytes(source), "a");
}

}  // namespace
