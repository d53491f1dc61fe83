// The label-file tasks (codes 60-63): label formats, background maps and
// background and element data, each with its label number, sent as the
// host's file is or read back into it. Each opens and closes the device
// itself and dispatches on the scale kind.
#include <cstdio>
#include <string_view>

#include "data/datakind.h"
#include "cloud/cloud_settings.h"
#include "cloud/proc_nbarm.h"
#include "host_api/task_frame.h"
#include "host_api/task_list.h"
#include "platform/file_commit.h"
#include "platform/scope_exit.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_item.h"

namespace tovem {

using task_frame::Dump;

bool TTaskList::LoadScratch(const std::string& FileName) {
  FScratch->clear();
  std::string bytes;
  if (!ReadWholeFile(FileName, bytes)) return false;
  FScratch->assign(bytes.begin(), bytes.end());
  return true;
}

bool TTaskList::RunLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo, const std::string& FileName) {
  bool result = false;
  try {
    TDeviceItem::TLinkLock link(Device, TDeviceItem::TLinkHolder::Task);
    if (!link) return false;
    TScopeExit closer([&] { Device.Close(); });
    Device.Open();
    if (!Device.active()) return false;
    switch (Device.DeviceKind()) {
      case soOLDKV9:
        result = RunBusLabelTask(Device, Code, LabelNo, FileName);
        break;
      case soQ8KV9:
        result = RunLinkLabelTask(Device, Code, LabelNo, FileName);
        break;
      case soQ8NB6:
        result = RunCloudLabelTask(Device, Code, LabelNo, FileName);
        break;
      default:
        break;
    }
  } catch (...) {
  }
  return result;
}

bool TTaskList::DownloadLabelFormat(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunLabelTask(Device, tcDownloadLabelFormat, LabelNo, FileName);
}

bool TTaskList::DownloadLabelBakMap(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunLabelTask(Device, tcDownloadLabelBakMap, LabelNo, FileName);
}

bool TTaskList::DownloadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunLabelTask(Device, tcDownloadLabelBakMapData, LabelNo, FileName);
}

bool TTaskList::UploadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunLabelTask(Device, tcUploadLabelBakMapData, LabelNo, FileName);
}

void TTaskList::UploadLabelMap(TDeviceItem& Device, std::string& Text) {
  Text = "NULL";
  RunFramed(Device, [&](bool&) { Device.GetLabelMap(Text); });
}

bool TTaskList::RunBusLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo,
                                const std::string& FileName) {
  // The older scales have the label slots 0 to 7. The sum is checked before
  // it is dispatched: label -7000 would land on the PLU download, label 2000
  // on the background maps.
  const bool slot = LabelNo >= 0 && LabelNo < kBusLabelSlots;
  switch (Code) {
    case tcDownloadLabelFormat:
      return slot && RunBusTask(Device, static_cast<TTaskCode>(kBusLabelFormatCode + LabelNo), FileName);
    case tcDownloadLabelBakMap:
      return slot && RunBusTask(Device, static_cast<TTaskCode>(kBusLabelBakMapCode + LabelNo), FileName);
    case tcDownloadLabelBakMapData:
      // These scales keep no element data beside the background map.
      return true;
    default:
      return false;
  }
}

bool TTaskList::RunLinkLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo,
                                 const std::string& FileName) {
  switch (Code) {
    case tcDownloadLabelFormat: return LinkDownloadLabelFormat(Device, LabelNo, FileName);
    case tcDownloadLabelBakMap: return LinkDownloadLabelBakMap(Device, LabelNo, FileName);
    case tcDownloadLabelBakMapData: return LinkDownloadLabelBakMapData(Device, LabelNo, FileName);
    case tcUploadLabelBakMapData: return LinkUploadLabelBakMapData(Device, LabelNo, FileName);
    default: return false;
  }
}

bool TTaskList::RunCloudLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo,
                                  const std::string& FileName) {
  // The port as the settings have it now: the dispatcher of these scales
  // stores 5003 back whenever it runs, so the configured one reaches only
  // the label tasks before the first other task.
  auto url = [&] { return cloud::CloudUrl(Device.host(), cloud::SysInfo.ListenPort.load()); };
  switch (Code) {
    case tcDownloadLabelFormat:
    case tcDownloadLabelBakMap:
      // Cloud-served scales take their label formats with the label folder.
      return true;
    case tcDownloadLabelBakMapData:
      return cloud::TProcNBarm::DownloadLabelBakMapData(LabelNo, FileName, url());
    case tcUploadLabelBakMapData:
      // FileName is the folder to fill; the label number is not passed.
      return cloud::TProcNBarm::UploadLabelBakMapData(FileName, url());
    default:
      return false;
  }
}

// ---------------------------------------------------------------- kind-2 halves

bool TTaskList::LinkDownloadLabelFormat(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunFramed(Device, [&](bool& result) {
    if (!LoadScratch(FileName)) return;
    Dump(*FScratch, "labelformat.hex");
    result = SendLabelFormat(Device, LabelNo, *FScratch);
  });
}

bool TTaskList::LinkDownloadLabelBakMap(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunFramed(Device, [&](bool& result) {
    if (LoadScratch(FileName)) result = SendLabelBakMap(Device, LabelNo, *FScratch);
  });
}

bool TTaskList::LinkDownloadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunFramed(Device, [&](bool& result) {
    if (LoadScratch(FileName)) result = SendLabelBakMapData(Device, LabelNo, *FScratch);
  });
}

bool TTaskList::LinkUploadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName) {
  return RunFramed(Device, [&](bool& result) {
    FScratch->clear();
    // A failed or cancelled upload is no label: the host file stays.
    if (!ReceiveLabelBakMapData(Device, LabelNo, *FScratch)) return;
    // Nor does a write that fails half-way spoil the file already there.
    const std::string temp = platform::TempPathFor(FileName);
    const std::string_view bytes(reinterpret_cast<const char*>(FScratch->data()), FScratch->size());
    if (!WriteWholeFile(temp, bytes)) {
      std::remove(temp.c_str());
      return;
    }
    result = platform::CommitTempFile(temp, FileName);
  });
}

}  // namespace tovem
