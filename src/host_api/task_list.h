#pragma once
// The task runner: opens the device, dispatches the task by the scale kind
// that identification found, and closes the device again in every case.
// One runner serves the facade's single-thread tasks and the label-slot map;
// every worker has its own.
//
// First cut: of the tasks only the firmware download (code 255) runs, for
// every scale kind; every other task ends as failed without moving data.
#include <cstdint>
#include <string>

#include "host_api/task_codes.h"

namespace tovem {

class TDeviceItem;

class TTaskList {
 public:
  TTaskList();
  virtual ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  // Every task code but the label-file codes 60-63.
  virtual bool ExecuteTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);

  // The label-file tasks (codes 60-63), each with its label number.
  virtual bool DownloadLabelFormat(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  virtual bool DownloadLabelBakMap(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  virtual bool DownloadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  virtual bool UploadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);

  // The label-slot map of a device the caller has opened; "NULL" when no
  // label information was obtained. An error leaves Text as it stands.
  virtual void UploadLabelMap(TDeviceItem& Device, std::string& Text);

 protected:
  // Dispatchers by scale kind: P-Bus scales, VIRI-link scales, cloud-served
  // scales. Each marks the device busy while it runs and idle afterwards.
  virtual bool RunBusTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);
  virtual bool RunLinkTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);
  virtual bool RunCloudTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);

 private:
  // Code 255, for every scale kind: the device's own connection is closed
  // and the updater reaches the scale by itself.
  bool DownloadProgramme(TDeviceItem& Device, const std::string& FileName);
  bool RunLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo, const std::string& FileName);
};

}  // namespace tovem
