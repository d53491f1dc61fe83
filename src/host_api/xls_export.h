#pragma once
// Turns a tab-separated host text file into a spreadsheet file beside it.
#include <string>
#include <vector>

namespace tovem {

// The facade's spreadsheet export: true once the ".xls" is saved, and only
// then is the source file deleted.
bool ExportFileToXls(const std::string& file);

// Cuts a line at every TAB; a line holds one field more than it has TABs.
bool SplitTabText(const std::string& line, std::vector<std::string>& fields);

}  // namespace tovem
