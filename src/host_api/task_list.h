#pragma once
// The task runner: opens the device, dispatches the task by the scale kind
// that identification found, and closes the device again in every case.
// One runner serves the facade's single-thread tasks and the label-slot map;
// every worker has its own. Each runner owns a complete set of data
// collections, so runners of different devices never share one.
//
// The VIRI-link dispatcher is table-driven:
// - plain downloads and uploads are the routing rows of the data kinds
//   (data/datakind_route.h), kept beside each kind's table; the runner finds
//   the row of a task code, takes the kind's collection from its
//   TFilemanager and the sender or receiver of the row's command code. A row
//   of a kind without a collection fails before anything is sent.
// - tasks of several steps are members named in CompoundLinkTasks(); a later
//   task (the sales log, the backup, the raw font and file codes) adds its
//   member there. The firmware download is one of them.
//
// The older scales' dispatcher takes the rows of the kinds that live in
// the TOldFilemanager the same way (task_bus.cpp); the cloud-served scales'
// is task_cloud.cpp, the label-file tasks are task_labels.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/task_codes.h"

namespace tovem {

class TDeviceItem;
class TFilemanager;
class TOldFilemanager;
class TOwnedCollectionbase;
class TDeviceInformation;
struct TKindEntry;
struct TKindRoute;

class TTaskList {
 public:
  // Creates the scratch stream, then the collections of the VIRI-link and
  // cloud-served scales, then those of the older scales.
  TTaskList();
  virtual ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  // Every task code but the label-file codes 60-63: opens the device, runs
  // the dispatcher of its kind and closes it in every case. The device is
  // idle (twNULL) when this returns, whatever happened, unless another task
  // holds its link (that task then owns the mark).
  virtual bool ExecuteTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);

  // The label-file tasks (codes 60-63), each with its label number.
  virtual bool DownloadLabelFormat(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  virtual bool DownloadLabelBakMap(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  virtual bool DownloadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  virtual bool UploadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);

  // The label-slot map of a device the caller has opened; "NULL" when no
  // label information was obtained. An error leaves Text as it stands.
  virtual void UploadLabelMap(TDeviceItem& Device, std::string& Text);

  // The runner's collections and scratch stream.
  TFilemanager& Files() { return *FFiles; }
  TOldFilemanager& OldFiles() { return *FOldFiles; }
  std::vector<uint8_t>& Scratch() { return *FScratch; }

  // ------------------------------------------------------------ the table
  using TCompoundTask = void (TTaskList::*)(TDeviceItem& Device, TTaskCode Code, const std::string& FileName,
                                            bool& Result);
  struct TCompoundLinkTask {
    TTaskCode Code;
    TCompoundTask Run;
    // A row that serves a range of codes names its last code here; zero
    // serves Code alone.
    uint16_t Last = 0;
    bool Covers(TTaskCode code) const { return Last == 0 ? code == Code : code >= Code && code <= Last; }
  };
  // The tasks of several steps the VIRI-link dispatcher has so far.
  static std::span<const TCompoundLinkTask> CompoundLinkTasks();

 protected:
  // Dispatchers by scale kind: P-Bus scales, VIRI-link scales, cloud-served
  // scales. Each marks the device busy while it runs and idle afterwards.
  virtual bool RunBusTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);
  virtual bool RunLinkTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);
  virtual bool RunCloudTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName);

  // The cases of the VIRI-link dispatcher. Each sets Result as its steps
  // go; an error raised inside leaves Result as it was at that moment.
  // A data kind's routing row: download or upload.
  void RunKindDownload(const TKindEntry& Kind, const TKindRoute& Route, TDeviceItem& Device,
                       const std::string& FileName, bool& Result);
  void RunKindUpload(const TKindEntry& Kind, const TKindRoute& Route, TDeviceItem& Device,
                     const std::string& FileName, bool& Result);
  // Code 254: the full backup into the zip file FileName (task_backup.cpp).
  void BackUpTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  // Code 20: the PLU table cleared.
  void ClearPLUTable(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  // Code 45: the sales log into the device's three files (task_compound_viri.cpp).
  void UploadAccount(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  // Codes 21, 53 and 54: one clear under the raised time-out.
  void ClearMessageTable(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  void DeleteChOriginTable(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  void DeleteChTraceTable(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  // The raw font and file codes: the host's file sent as it is, the task
  // code being the command.
  void DownloadRawFile(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  // Codes 55 and 57 (task_trace_viri.cpp): the supported scales into a
  // host file, and the scale list checked for conflicts before it is
  // applied.
  void UploadScaleList(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  void DownloadScaleList(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);
  // Code 255, also for the older and the cloud-served scales: the firmware
  // image FileName through the device's updater.
  void DownloadProgramme(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result);

  // The kind-2 halves of the label-file tasks, each under the device's busy
  // mark: label format (with its dump), background map, background and
  // element data, and the data read back into FileName.
  bool LinkDownloadLabelFormat(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  bool LinkDownloadLabelBakMap(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  bool LinkDownloadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);
  bool LinkUploadLabelBakMapData(TDeviceItem& Device, int32_t LabelNo, const std::string& FileName);

 private:
  bool RunLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo, const std::string& FileName);
  // The frame every dispatcher shares: the device busy while Run runs and
  // idle afterwards; an error raised inside is swallowed and the result is
  // what the steps before it made it.
  bool RunFramed(TDeviceItem& Device, const std::function<void(bool& result)>& run);
  // The collection a routing row uses; null while its kind has none.
  TOwnedCollectionbase* CollectionOf(const TKindEntry& Kind, const TKindRoute& Route);
  bool RunBusLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo, const std::string& FileName);
  bool RunLinkLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo, const std::string& FileName);
  bool RunCloudLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo, const std::string& FileName);
  // FScratch := the whole file as it is; false when it cannot be read.
  bool LoadScratch(const std::string& FileName);

  std::unique_ptr<std::vector<uint8_t>> FScratch;
  std::unique_ptr<TFilemanager> FFiles;
  std::unique_ptr<TOldFilemanager> FOldFiles;
};

}  // namespace tovem
