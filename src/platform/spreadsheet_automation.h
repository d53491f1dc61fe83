#pragma once
// A spreadsheet program driven through COM automation by late-bound
// dispatch calls, as the host's PC has it: the application object
// ("Excel.Application"), a sheet object ("Excel.Sheet") and the workbook
// that the application's WorkBooks collection adds. Windows only; elsewhere
// Start always fails.
#include <cstdint>
#include <memory>
#include <string>

namespace tovem::platform {

// True where spreadsheets are made through automation (Windows).
bool SpreadsheetThroughAutomation();

class SpreadsheetAutomation {
 public:
  // Creates the application and the sheet object and adds a workbook, with
  // COM initialised for this thread until the object is gone (where the
  // thread has none yet). Null when either object cannot be created (no
  // spreadsheet program registered) or the workbook cannot be added; a
  // started program has been closed again then.
  static std::unique_ptr<SpreadsheetAutomation> Start();

  // Closes the workbook, quits the application and releases it; errors of
  // these calls are swallowed.
  ~SpreadsheetAutomation();
  SpreadsheetAutomation(const SpreadsheetAutomation&) = delete;
  SpreadsheetAutomation& operator=(const SpreadsheetAutomation&) = delete;

  // The application's Cells(row, column).Value := text (8-bit text in the
  // code page, passed as Unicode).
  bool SetCellText(int32_t row, int32_t column, const std::string& text, unsigned codepage);
  bool SetVisible(bool visible);
  // The workbook's saveas with the path made absolute, passed by reference.
  bool SaveAs(const std::string& path);

  struct Objects;

 private:
  explicit SpreadsheetAutomation(std::unique_ptr<Objects> objects);
  std::unique_ptr<Objects> objects_;
};

// Tests put their own automation objects in place of the registered ones:
// the factory gets the ProgID and returns an IDispatch pointer holding one
// reference for the caller, or null. Null restores COM's own creation.
using AutomationFactory = void* (*)(const char* prog_id);
void SetAutomationFactoryForTests(AutomationFactory factory);

}  // namespace tovem::platform
