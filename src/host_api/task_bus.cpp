// The older (kind-1) scales' dispatcher: PLUs, time discounts, messages and
// hotkeys by the routing rows of the kinds that live in the runner's
// TOldFilemanager, sent over the device's P-Bus connection; the PLU clear,
// label formats and background maps, and firmware.
//
// A table is sent only when its host file was read to its end: the tables
// are kept from task to task (in single-thread mode one runner serves
// every scale), so a file that cannot be read, or a load cut short by a bad
// line, would otherwise send the previous load or a cut table as a
// success.
#include "data/datakind_list.h"
#include "host_api/task_list.h"
#include "scale_comm/device_item.h"
#include "scale_comm/pbus_scale.h"

namespace tovem {

namespace {

bool InRange(uint16_t code, uint16_t base) { return code >= base && code < base + kBusLabelSlots; }

}  // namespace

bool TTaskList::RunBusTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  return RunFramed(Device, [&](bool& result) {
    if (const TFoundRoute found = FindRoute(Code, rsBus)) {
      if (found.Route->Direction == rdDownload) RunKindDownload(*found.Kind, *found.Route, Device, FileName, result);
      return;
    }
    TPBusscale& bus = Device.Busscale();
    const uint16_t code = Code;
    if (code == tcClearPLUData) {
      result = bus.ClearPLUData();
    } else if (code == tcDownloadprogramme) {
      DownloadProgramme(Device, Code, FileName, result);
    } else if (InRange(code, kBusLabelFormatCode)) {
      if (LoadScratch(FileName)) result = bus.SendLabelFormat(*FScratch, code - kBusLabelFormatCode);
    } else if (InRange(code, kBusLabelBakMapCode)) {
      if (LoadScratch(FileName)) result = bus.SendLabelBakMap(*FScratch, code - kBusLabelBakMapCode);
    }
  });
}

}  // namespace tovem
