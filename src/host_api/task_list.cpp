#include "host_api/task_list.h"

#include "scale_comm/device_item.h"

namespace tovem {
namespace {

// Marks the device busy for the life of a dispatcher and idle after it,
// whatever the outcome.
class WorkMark {
 public:
  explicit WorkMark(TDeviceItem& device) : device_(device) { device_.setworkoption(twWork); }
  ~WorkMark() { device_.setworkoption(twNULL); }

 private:
  TDeviceItem& device_;
};

// Closes the device when the task leaves, also by an exception.
class CloseOnExit {
 public:
  explicit CloseOnExit(TDeviceItem& device) : device_(device) {}
  ~CloseOnExit() {
    try {
      device_.Close();
    } catch (...) {
    }
  }

 private:
  TDeviceItem& device_;
};

}  // namespace

TTaskList::TTaskList() = default;
TTaskList::~TTaskList() = default;

bool TTaskList::ExecuteTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  // Another user of this device's link (a connection test, the label-map
  // request, a task of the other mode) keeps it: this task does not run
  // and touches nothing of the link.
  TDeviceItem::TLinkLock link(Device, TDeviceItem::TLinkHolder::Task);
  if (!link) {
    if (Device.LinkHolder() != TDeviceItem::TLinkHolder::Task) Device.setworkoption(twNULL);
    return false;
  }
  CloseOnExit closer(Device);
  Device.Open();
  if (!Device.active()) {
    Device.setworkoption(twNULL);
    return false;
  }
  switch (Device.DeviceKind()) {
    case soOLDKV9:
      return RunBusTask(Device, Code, FileName);
    case soQ8KV9:
      return RunLinkTask(Device, Code, FileName);
    case soQ8NB6:
      return RunCloudTask(Device, Code, FileName);
    default:
      return false;
  }
}

bool TTaskList::RunBusTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  WorkMark mark(Device);
  if (Code == tcDownloadprogramme) return DownloadProgramme(Device, FileName);
  return false;
}

bool TTaskList::RunLinkTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  WorkMark mark(Device);
  if (Code == tcDownloadprogramme) return DownloadProgramme(Device, FileName);
  return false;
}

bool TTaskList::RunCloudTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  WorkMark mark(Device);
  if (Code == tcDownloadprogramme) return DownloadProgramme(Device, FileName);
  return false;
}

bool TTaskList::DownloadProgramme(TDeviceItem& Device, const std::string& FileName) {
  try {
    return Device.DownloadProgramme(FileName);
  } catch (...) {
    // An unreadable firmware file, or one without an image.
    return false;
  }
}

bool TTaskList::RunLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo,
                             const std::string& FileName) {
  bool result = false;
  try {
    TDeviceItem::TLinkLock link(Device, TDeviceItem::TLinkHolder::Task);
    if (!link) return false;
    CloseOnExit closer(Device);
    Device.Open();
    if (!Device.active()) return false;
    // The label halves of each scale kind come with their links.
    (void)Code;
    (void)LabelNo;
    (void)FileName;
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
  WorkMark mark(Device);
  try {
    Device.GetLabelMap(Text);
  } catch (...) {
  }
}

}  // namespace tovem
