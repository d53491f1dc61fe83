#include "host_api/xls_export.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "data/regional.h"
#include "platform/file_commit.h"
#include "platform/paths.h"
#include "platform/spreadsheet_automation.h"
#include "platform/xls_writer.h"

namespace tovem {
namespace {

// The whole file as lines; a line ends at CR LF, LF or CR, and a break at
// the very end starts no further line.
bool ReadLines(const std::string& file, std::vector<std::string>& lines) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  lines.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return true;
}

// After a complete save: the text file goes, unless the save went over it
// (a source that already had the ".xls" name).
void RemoveSource(const std::string& file, const std::string& target) {
  if (!platform::SameFile(file, target)) platform::RemoveFile(file);
}

bool ExportThroughAutomation(const std::string& file, unsigned codepage) {
  auto program = platform::SpreadsheetAutomation::Start();
  if (!program) return false;
  const std::string target = XlsTargetName(file);
  std::vector<std::string> lines, fields;
  if (!ReadLines(file, lines)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SplitTabText(lines[i], fields)) continue;
    for (size_t j = 0; j < fields.size(); ++j) {
      if (i >= INT32_MAX || j >= INT32_MAX) return false;
      if (!program->SetCellText(static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), fields[j], codepage))
        return false;
    }
  }
  if (!program->SetVisible(false) || !program->SaveAs(target)) return false;
  program.reset();  // closed and quit before the source is touched
  RemoveSource(file, target);
  return true;
}

bool ExportThroughWriter(const std::string& file, unsigned codepage) {
  const std::string target = XlsTargetName(file);
  std::vector<std::string> lines, fields;
  if (!ReadLines(file, lines)) return false;
  platform::XlsWriter sheet(codepage);
  // A row or column beyond the format, or a cell longer than a spreadsheet
  // takes, fails the export: no file is better than a corrupt or cut one.
  if (lines.size() > platform::XlsWriter::kMaxRows) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SplitTabText(lines[i], fields)) continue;
    if (fields.size() > platform::XlsWriter::kMaxColumns) return false;
    for (size_t j = 0; j < fields.size(); ++j)
      if (!sheet.AddText(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(j + 1), fields[j])) return false;
  }
  if (!sheet.Save(target)) return false;
  RemoveSource(file, target);
  return true;
}

}  // namespace

bool ExportFileToXls(const std::string& file) {
  return ExportFileToXls(file, TRegionalFormat::SystemDefault().AnsiCodePage);
}

bool ExportFileToXls(const std::string& file, unsigned codepage) {
  if (platform::SpreadsheetThroughAutomation()) return ExportThroughAutomation(file, codepage);
  return ExportThroughWriter(file, codepage);
}

bool SplitTabText(const std::string& line, std::vector<std::string>& fields) {
  try {
    fields.clear();
    std::string rest = line + '\t';
    size_t start = 0;
    for (size_t tab = rest.find('\t'); tab != std::string::npos; tab = rest.find('\t', start)) {
      fields.push_back(rest.substr(start, tab - start));
      start = tab + 1;
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::string XlsTargetName(const std::string& file) {
  // The extension starts at the last dot after the last folder separator or
  // drive colon.
  size_t dot = file.find_last_of(".\\/:");
  if (dot == std::string::npos || file[dot] != '.') return file + ".xls";
  return file.substr(0, dot) + ".xls";
}

}  // namespace tovem
