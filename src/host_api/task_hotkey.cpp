// Code 15 on a VIRI-link scale: the key events go first, as function-key
// data, then the keys that refer to them by number.
#include <string>
#include <vector>

#include "data/filemanager.h"
#include "data/regional.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/identification.h"
#include "scale_comm/device_item.h"

namespace tovem {

void TTaskList::DownloadHotkey(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  (void)Code;
  THotkeyitems& keys = Files().Hotkeyitems;
  if (!keys.LoadFromText(FileName, TRegionalFormat::SystemDefault())) return;
  const TDeviceInformation& info = Device.DeviceInfo().Information;
  // Both images are built before anything is sent: a key that breaks a rule
  // must not leave the scale with key events that no key refers to.
  if (!keys.BuildKeyEvents(info)) return;
  const std::vector<uint8_t> events = keys.Stream;
  if (!keys.BuildRecords(info)) return;
  TDebug* debug = GlobalDebug();
  if (debug) (void)debug->Dump(events, "HotkeyEvents.hex");
  // Keys whose key events did not arrive would run the wrong groups.
  if (!SendFunctionKey(Device, events)) return;
  if (debug) (void)debug->Dump(keys.Stream, "Hotkey.hex");
  Result = SendHotkey(Device, keys.Stream);
}

}  // namespace tovem
