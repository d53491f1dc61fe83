#pragma once
// Reads a written .xls back through Python's xlrd (native builds only):
// every cell of every row as [type, value] (type 1 text, 0 no cell), as
// compact JSON with non-ASCII escaped, e.g. [[[1,"a"],[1,"b"]],[[1,"c"],[0,""]]].
// The compound-file reader's warnings fail the read. Extra checks in Python
// may take the place of the listing; they set rows to what is printed.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <string>

#include "external_reader.h"

namespace tovem::testing {

inline std::string ReadSheetJson(const std::string& xls, const std::string& script_path,
                                 const std::string& extra = "") {
  static const std::string python = PythonWith("xlrd");
  EXPECT_FALSE(python.empty()) << "Debian's python3-xlrd is needed (scripts/setup.sh installs it)";
  if (python.empty()) return "<no xlrd>";
  std::string script = R"(
import io, json, sys, xlrd
log = io.StringIO()
book = xlrd.open_workbook(sys.argv[1], logfile=log, verbosity=0)
assert book.biff_version == 80, book.biff_version
assert book.nsheets == 1, book.nsheets
sheet = book.sheet_by_index(0)
)" + (extra.empty() ? R"(
rows = [[[c.ctype, c.value] for c in sheet.row(r)] for r in range(sheet.nrows)]
)" : extra) + R"(
assert log.getvalue() == '', log.getvalue()
print(json.dumps(rows, separators=(',', ':')))
)";
  CommandResult r = RunPython(python, script_path, script, "'" + xls + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  if (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
  return r.output;
}

}  // namespace tovem::testing
#endif
