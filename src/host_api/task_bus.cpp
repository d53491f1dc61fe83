// The older (kind-1) scales' dispatcher: PLUs, time discounts, messages,
// hotkeys, the PLU clear, label formats and background maps, and firmware,
// each over the device's P-Bus connection.
//
// A table is sent only when its host file was read to its end: the tables
// are kept from task to task (in single-thread mode one runner serves
// every scale), so a file that cannot be read, or a load cut short by a bad
// line, would otherwise send the previous load or a cut table as a
// success.
#include "data/old_filemanager.h"
#include "host_api/task_frame.h"
#include "host_api/task_list.h"
#include "scale_comm/device_item.h"
#include "scale_comm/pbus_scale.h"

namespace tovem {

using namespace task_frame;

namespace {

bool InRange(uint16_t code, uint16_t base) { return code >= base && code < base + kBusLabelSlots; }

}  // namespace

bool TTaskList::RunBusTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  WorkMark mark(Device);
  bool result = false;
  try {
    TPBusscale& bus = Device.Busscale();
    TOldFilemanager& old = *FOldFiles;
    const uint16_t code = Code;
    switch (code) {
      case tcDownloadPLUData: {
        TPluDataSet& plu = old.PluDataSet;
        if (!plu.LoadFromFile(FileName, HostFormat()) || !plu.BuildStream()) break;
        Dump(plu.Stream, "plu.hex");
        result = bus.SendPLUData(plu.Stream);
        break;
      }
      case tcDownloadDiscount: {
        TRebateManager& discounts = old.RebateManager;
        if (!discounts.LoadFromFile(FileName, HostFormat()) || !discounts.BuildStream()) break;
        Dump(discounts.Stream, "Discount.hex");
        result = bus.SendDiscount(discounts.Stream);
        break;
      }
      case tcDownloadSalemessage: {
        TMessageItems& messages = old.MessageItems;
        if (!messages.LoadFromFile(FileName, HostFormat()) || !messages.BuildStream()) break;
        Dump(messages.Stream, "Message.hex");
        result = bus.SendSalemessage(messages.Stream);
        break;
      }
      case tcDownloadHotkey:
        // The older scales' hotkey pages come with the hotkey table.
        break;
      case tcClearPLUData:
        result = bus.ClearPLUData();
        break;
      case tcDownloadprogramme:
        DownloadProgramme(Device, Code, FileName, result);
        break;
      default:
        if (InRange(code, kBusLabelFormatCode)) {
          if (LoadScratch(FileName)) result = bus.SendLabelFormat(*FScratch, code - kBusLabelFormatCode);
        } else if (InRange(code, kBusLabelBakMapCode)) {
          if (LoadScratch(FileName)) result = bus.SendLabelBakMap(*FScratch, code - kBusLabelBakMapCode);
        }
        break;
    }
  } catch (...) {
    // The result stays what the steps before the error made it.
  }
  return result;
}

}  // namespace tovem
