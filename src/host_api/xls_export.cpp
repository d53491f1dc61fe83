#include "host_api/xls_export.h"

namespace tovem {

// The spreadsheet writer is not built yet: report failure and keep the source.
bool ExportFileToXls(const std::string& file) {
  (void)file;
  return false;
}

bool SplitTabText(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string rest = line + '\t';
  size_t start = 0;
  for (size_t tab = rest.find('\t'); tab != std::string::npos; tab = rest.find('\t', start)) {
    fields.push_back(rest.substr(start, tab - start));
    start = tab + 1;
  }
  return true;
}

}  // namespace tovem
