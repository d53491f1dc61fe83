// The dispatcher of the cloud-served scales: their tables and image folder
// go through the cloud bridge; clears, the sales log, advertising lines,
// backup, firmware and the raw font and file commands use the VIRI link as
// a VIRI-link scale's do; a few codes have nothing to do.
#include <string>

#include "cloud/cloud_settings.h"
#include "cloud/proc_nbarm.h"
#include "data/datakind_list.h"
#include "data/filemanager.h"
#include "host_api/task_list.h"
#include "scale_comm/device_item.h"

namespace tovem {

namespace {

using cloud::TProcNBarm;

enum class TCloudAction : uint8_t {
  kNone,     // not handled: false, nothing sent
  kTrue,     // nothing to do: true
  kBridge,   // a routine of the cloud bridge
  kLink,     // a member of the VIRI-link dispatcher
  kKindRow,  // a data kind's VIRI-link routing row, without its debug dump
};

using TBridgeRoutine = bool (*)(TFilemanager& files, const std::string& fileName, const std::string& url);

struct TCloudTask {
  TTaskCode Code;
  uint16_t Last;  // the last code a range row serves; 0 for Code alone
  TCloudAction Action;
  TBridgeRoutine Bridge = nullptr;
  TTaskList::TCompoundTask Link = nullptr;
  bool Covers(TTaskCode code) const { return Last == 0 ? code == Code : code >= Code && code <= Last; }
};

bool DownloadImageDir(TFilemanager&, const std::string& folder, const std::string& url) {
  return TProcNBarm::DownloadImageDir(folder, url);
}

bool UploadImageDir(TFilemanager&, const std::string& folder, const std::string& url) {
  return TProcNBarm::UploadImageDir(folder, url);
}

// The device is busy while the task runs and idle after it, on every path.
class BusyWhileRunning {
 public:
  explicit BusyWhileRunning(TDeviceItem& device) : device_(device) { device_.setworkoption(twWork); }
  ~BusyWhileRunning() { device_.setworkoption(twNULL); }
  BusyWhileRunning(const BusyWhileRunning&) = delete;
  BusyWhileRunning& operator=(const BusyWhileRunning&) = delete;

 private:
  TDeviceItem& device_;
};

}  // namespace

bool TTaskList::RunCloudTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  using A = TCloudAction;
  // A data kind whose collection is not built yet has no row: its code is
  // not handled and nothing reaches the libraries.
  static const TCloudTask kTasks[] = {
      {tcDownloadPLUData, 0, A::kBridge, &TProcNBarm::DownloadPLUData},
      {tcUploadPLUData, 0, A::kBridge, &TProcNBarm::UploadPLUData},
      {tcDownloadDepartment, 0, A::kBridge, &TProcNBarm::DownloadDepartment},
      {tcDownloadCountry, 0, A::kBridge, &TProcNBarm::DownloadCountry},
      {tcDownloadSlaughterHouse, 0, A::kBridge, &TProcNBarm::DownloadSlaughterHouse},
      {tcDownloadCuttinghall, 0, A::kBridge, &TProcNBarm::DownloadCuttinghall},
      {tcDownloadOrigin, 0, A::kBridge, &TProcNBarm::DownloadOrigin},
      {tcDownloadTaretbl, 0, A::kBridge, &TProcNBarm::DownloadTaretbl},
      {tcDownloadSalemessage, 0, A::kBridge, &TProcNBarm::DownloadSalemessage},
      {tcDownloadTextmessage, 0, A::kBridge, &TProcNBarm::DownloadTextmessage},
      {tcDownloadIngredients, 0, A::kBridge, &TProcNBarm::DownloadIngredients},
      {tcDownloadNutritionInfo, 0, A::kBridge, &TProcNBarm::DownloadNutritionInfo},
      {tcDownloadWeightUnit, 0, A::kBridge, &TProcNBarm::DownloadWeightUnit},
      {tcUploadTextmessage, 0, A::kBridge, &TProcNBarm::UploadTextmessage},
      {tcUploadTaretbl, 0, A::kBridge, &TProcNBarm::UploadTaretbl},
      {tcUploadOrigin, 0, A::kBridge, &TProcNBarm::UploadOrigin},
      {tcUploadCuttinghall, 0, A::kBridge, &TProcNBarm::UploadCuttinghall},
      {tcUploadSlaughterHouse, 0, A::kBridge, &TProcNBarm::UploadSlaughterHouse},
      {tcUploadCountry, 0, A::kBridge, &TProcNBarm::UploadCountry},
      {tcUploadDepartment, 0, A::kBridge, &TProcNBarm::UploadDepartment},
      {tcDownloadGroup, 0, A::kTrue},
      {tcDownloadHotkey, 0, A::kTrue},
      {tcDownloadCustomBarcode, 0, A::kTrue},
      {tcDownloadSystem, 0, A::kTrue},
      {tcDownloadImageDir, 0, A::kBridge, DownloadImageDir},
      {tcUploadImageDir, 0, A::kBridge, UploadImageDir},
      {tcClearPLUData, 0, A::kLink, nullptr, &TTaskList::ClearPLUTable},
      {tcClearMessageData, 0, A::kLink, nullptr, &TTaskList::ClearMessageTable},
      {tcDownloadAdvertising, 0, A::kKindRow},
      {tcUploadAccount, 0, A::kLink, nullptr, &TTaskList::UploadAccount},
      {tcBackUp, 0, A::kLink, nullptr, &TTaskList::BackUpTask},
      {tcDownloadprogramme, 0, A::kLink, nullptr, &TTaskList::DownloadProgramme},
      // Of the raw font and file codes only these two ranges.
      {TTaskCode(0x9901), 0x9913, A::kLink, nullptr, &TTaskList::DownloadRawFile},
      {TTaskCode(0x991A), 0x991D, A::kLink, nullptr, &TTaskList::DownloadRawFile},
  };

  // Every task stores the default port back; the label-file tasks read it.
  cloud::SysInfo.ListenPort.store(cloud::kDefaultListenPort);
  const std::string url = cloud::CloudUrl(Device.host(), cloud::kDefaultListenPort);

  BusyWhileRunning busy(Device);
  bool result = false;
  try {
    for (const TCloudTask& task : kTasks) {
      if (!task.Covers(Code)) continue;
      switch (task.Action) {
        case A::kNone:
          break;
        case A::kTrue:
          result = true;
          break;
        case A::kBridge:
          result = task.Bridge(Files(), FileName, url);
          break;
        case A::kLink:
          (this->*task.Link)(Device, Code, FileName, result);
          break;
        case A::kKindRow:
          if (const TFoundRoute found = FindRoute(Code, rsLink)) {
            TKindRoute route = *found.Route;
            route.Dump = nullptr;
            route.ThenDump = nullptr;
            RunKindDownload(*found.Kind, route, Device, FileName, result);
          }
          break;
      }
      break;
    }
  } catch (const std::exception&) {
    // The task ends with what its steps recorded so far.
  }
  return result;
}

}  // namespace tovem
