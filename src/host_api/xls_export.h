#pragma once
// Turns a tab-separated host text file into a spreadsheet file beside it.
#include <string>
#include <vector>

namespace tovem {

// The facade's spreadsheet export: true once the ".xls" is saved, and only
// then is the source file deleted. Line i, field j go to the text cell of
// row i + 1, column j + 1. On Windows the installed spreadsheet program
// writes the file through automation; elsewhere our own writer does. The
// 8-bit text is read in the ANSI code page of the regional settings, or in
// the one given.
bool ExportFileToXls(const std::string& file);
bool ExportFileToXls(const std::string& file, unsigned codepage);

// Cuts a line at every TAB; a line holds one field more than it has TABs.
bool SplitTabText(const std::string& line, std::vector<std::string>& fields);

// The source path with its extension replaced by ".xls", or ".xls" appended
// when the name has none.
std::string XlsTargetName(const std::string& file);

}  // namespace tovem
