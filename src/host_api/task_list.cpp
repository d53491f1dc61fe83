#include "host_api/task_list.h"

#include "data/filemanager.h"
#include "data/old_filemanager.h"
#include "data/regional.h"
#include "host_api/debug.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_info.h"
#include "scale_comm/device_item.h"

namespace tovem {
namespace {

// Marks the device busy for the life of a dispatcher and idle after it,
// whatever the outcome.
class WorkMark {
 public:
  explicit WorkMark(TDeviceItem& device) : device_(device) { device_.setworkoption(twWork); }
  ~WorkMark() { device_.setworkoption(twNULL); }
  WorkMark(const WorkMark&) = delete;
  WorkMark& operator=(const WorkMark&) = delete;

 private:
  TDeviceItem& device_;
};

// Leaves the device idle when the task leaves, also by an exception.
class IdleOnExit {
 public:
  explicit IdleOnExit(TDeviceItem& device) : device_(device) {}
  ~IdleOnExit() { device_.setworkoption(twNULL); }
  IdleOnExit(const IdleOnExit&) = delete;
  IdleOnExit& operator=(const IdleOnExit&) = delete;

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
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  TDeviceItem& device_;
};

void Dump(const std::vector<uint8_t>& stream, const char* name) {
  if (!name) return;
  if (TDebug* debug = GlobalDebug()) debug->Dump(stream, name);
}

const TRegionalFormat& HostFormat() { return TRegionalFormat::SystemDefault(); }

// The decimal places of the scale this task identified. The items keep a
// pointer to it, so it must be the device's own record, not a copy.
const TDeviceInformation& ScaleInformation(TDeviceItem& device) { return device.DeviceInfo().Information; }

TOwnedCollectionbase* PLUItemsOf(TFilemanager& files) { return &files.PLUItems; }
TOwnedCollectionbase* DiscountItemsOf(TFilemanager& files) { return &files.DiscountItems; }
TOwnedCollectionbase* TraceabilityItemsOf(TFilemanager& files) { return &files.TraceabilityItems; }
TOwnedCollectionbase* NutritionItemsOf(TFilemanager& files) { return &files.NutritionItems; }
TOwnedCollectionbase* ChinaOriInfoItemsOf(TFilemanager& files) { return &files.ChinaOriInfoItems; }
TOwnedCollectionbase* BusEntItemsOf(TFilemanager& files) { return &files.BusEntItems; }
TOwnedCollectionbase* MarketItemsOf(TFilemanager& files) { return &files.MarketItems; }

// The nutrition tables have no upload form: what the scale sends is dumped
// and the task reports false with the host file left alone.
bool NoNutritionReader(TOwnedCollectionbase& collection, std::span<const uint8_t> source) { return false; }

using D = TTaskList;
constexpr TTaskList::TCollectionOf kNotYet = nullptr;

// The plain tasks. A kind that lands replaces kNotYet in its rows with the
// accessor of its collection (and its own builder or reader where named).
const TTaskList::TPlainLinkTask kPlainLinkTasks[] = {
    {tcDownloadDiscount, D::tdDownload, DiscountItemsOf, nullptr, nullptr, nullptr, SendDiscount, nullptr},
    {tcDownloadDepartment, D::tdDownload, kNotYet, nullptr, nullptr, nullptr, SendDepartment, nullptr},
    {tcDownloadGroup, D::tdDownload, kNotYet, nullptr, nullptr, nullptr, SendGroup, nullptr},
    {tcDownloadCountry, D::tdDownload, kNotYet, nullptr, nullptr, nullptr, SendCountry, nullptr},
    {tcDownloadLabelAd, D::tdDownload, kNotYet, nullptr, nullptr, "labAd.hex", SendLabelAd, nullptr},
    // Head and foot share one collection and differ in sender and dump.
    {tcDownloadHead, D::tdDownload, kNotYet, nullptr, nullptr, "head.hex", SendHead, nullptr},
    {tcDownloadFoot, D::tdDownload, kNotYet, nullptr, nullptr, "foot.hex", SendFoot, nullptr},
    {tcDownloadSlaughterHouse, D::tdDownload, kNotYet, nullptr, nullptr, "Slaughterhouses.hex", SendSlaughterHouse,
     nullptr},
    {tcDownloadCuttinghall, D::tdDownload, kNotYet, nullptr, nullptr, "Cuttinghall.hex", SendCuttinghall, nullptr},
    {tcDownloadOrigin, D::tdDownload, kNotYet, nullptr, nullptr, "Origin.hex", SendOrigin, nullptr},
    {tcDownloadTaretbl, D::tdDownload, kNotYet, nullptr, nullptr, "tare.hex", SendTaretbl, nullptr},
    {tcDownloadSalemessage, D::tdDownload, kNotYet, nullptr, nullptr, nullptr, SendSalemessage, nullptr},
    {tcDownloadTextmessage, D::tdDownload, kNotYet, nullptr, nullptr, "downTextmessage.hex", SendTextmessage,
     nullptr},
    {tcDownloadIngredients, D::tdDownload, kNotYet, nullptr, nullptr, "downIngredients.hex", SendIngredients,
     nullptr},
    {tcDownloadCustomBarcode, D::tdDownload, kNotYet, nullptr, nullptr, "Custombarcode.hex", SendCustomBarcode,
     nullptr},
    // The system parameters build their image without device information
    // (their own builder).
    {tcDownloadSystem, D::tdDownload, kNotYet, nullptr, nullptr, "Systemitem.hex", SendSystem, nullptr},
    {tcDownloadNutritionInfo, D::tdDownload, kNotYet, nullptr, nullptr, "NutritionInfo.hex", SendNutritionInfo,
     nullptr},
    {tcDownloadWeightUnit, D::tdDownload, kNotYet, nullptr, nullptr, "WeightUnit.hex", SendWeightUnit, nullptr},
    {tcDownloadAdvertising, D::tdDownload, kNotYet, nullptr, nullptr, "Advertising.hex", SendAdvertising, nullptr},
    {tcDownloadChOrigin, D::tdDownload, ChinaOriInfoItemsOf, nullptr, nullptr, "ch_OriInfo.hex", SendChOrigin, nullptr},
    {tcDownloadChBusent, D::tdDownload, BusEntItemsOf, nullptr, nullptr, "ch_BusEnt.hex", SendChBusent, nullptr},
    {tcDownloadChMarket, D::tdDownload, MarketItemsOf, nullptr, nullptr, "ch_Market.hex", SendChMarket, nullptr},
    // The system parameters are read by their own parser.
    {tcUploadSystem, D::tdUpload, kNotYet, nullptr, nullptr, "u_systemflag.hex", nullptr, ReceiveSystem},
    {tcUploadCustomBarcode, D::tdUpload, kNotYet, nullptr, nullptr, "CustomBarcode.hex", nullptr,
     ReceiveCustomBarcode},
    {tcUploadIngredients, D::tdUpload, kNotYet, nullptr, nullptr, nullptr, nullptr, ReceiveIngredients},
    {tcUploadHotkey, D::tdUpload, kNotYet, nullptr, nullptr, "Hotkey.hex", nullptr, ReceiveHotkey},
    {tcUploadTextmessage, D::tdUpload, kNotYet, nullptr, nullptr, "Textmessage.hex", nullptr, ReceiveTextmessage},
    {tcUploadSalemessage, D::tdUpload, kNotYet, nullptr, nullptr, nullptr, nullptr, ReceiveSalemessage},
    {tcUploadTaretbl, D::tdUpload, kNotYet, nullptr, nullptr, "U_UploadTaretbl.hex", nullptr, ReceiveTaretbl},
    {tcUploadTraceability, D::tdUpload, TraceabilityItemsOf, nullptr, nullptr, nullptr, nullptr, ReceiveTraceability},
    {tcUploadOrigin, D::tdUpload, kNotYet, nullptr, nullptr, "U_UploadOrigin.hex", nullptr, ReceiveOrigin},
    {tcUploadCuttinghall, D::tdUpload, kNotYet, nullptr, nullptr, "U_UploadCuttinghall.hex", nullptr,
     ReceiveCuttinghall},
    {tcUploadSlaughterHouse, D::tdUpload, kNotYet, nullptr, nullptr, "U_UploadSlaughterHouse.hex", nullptr,
     ReceiveSlaughterHouse},
    {tcUploadCountry, D::tdUpload, kNotYet, nullptr, nullptr, "U_UploadCountry.hex", nullptr, ReceiveCountry},
    {tcUploadGroup, D::tdUpload, kNotYet, nullptr, nullptr, nullptr, nullptr, ReceiveGroup},
    {tcUploadDepartment, D::tdUpload, kNotYet, nullptr, nullptr, "u_dep.hex", nullptr, ReceiveDepartment},
    {tcUploadDiscount, D::tdUpload, DiscountItemsOf, nullptr, nullptr, "u_discount.hex", nullptr, ReceiveDiscount},
    {tcUploadPLUData, D::tdUpload, PLUItemsOf, nullptr, nullptr, "u_plu.hex", nullptr, ReceivePLUData},
    {tcUploadNutrition, D::tdUpload, NutritionItemsOf, nullptr, NoNutritionReader, "u_Nutrition.hex", nullptr, ReceiveNutrition},
    {tcUploadNutritionInfo, D::tdUpload, kNotYet, nullptr, nullptr, nullptr, nullptr, ReceiveNutritionInfo},
    {tcUploadLabAd, D::tdUpload, kNotYet, nullptr, nullptr, "u_labAd.hex", nullptr, ReceiveLabelAd},
    {tcUploadHead, D::tdUpload, kNotYet, nullptr, nullptr, "u_head.hex", nullptr, ReceiveHead},
    {tcUploadFoot, D::tdUpload, kNotYet, nullptr, nullptr, "u_foot.hex", nullptr, ReceiveFoot},
    // The image folders travel only to cloud-served scales; a VIRI-link
    // scale has nothing to do and reports success.
    {tcDownloadImageDir, D::tdNothing, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {tcUploadImageDir, D::tdNothing, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

std::span<const TTaskList::TPlainLinkTask> TTaskList::PlainLinkTasks() { return kPlainLinkTasks; }

const TTaskList::TPlainLinkTask* TTaskList::FindPlainLinkTask(TTaskCode Code) {
  for (const TPlainLinkTask& task : kPlainLinkTasks) {
    if (task.Code == Code) return &task;
  }
  return nullptr;
}

std::span<const TTaskList::TCompoundLinkTask> TTaskList::CompoundLinkTasks() {
  // A later task of several steps adds its member here.
  static const TCompoundLinkTask tasks[] = {
      {tcBackUp, &TTaskList::BackUpTask},
      {tcDownloadPLUData, &TTaskList::DownloadPLUData},
      {tcDownloadTraceability, &TTaskList::DownloadTraceability},
      {tcDownloadNutrition, &TTaskList::DownloadNutrition},
      {tcDownloadChTrace, &TTaskList::DownloadChTrace},
      {tcRX4ScaleUpload, &TTaskList::UploadScaleList},
      {tcRX4ScaleDownload, &TTaskList::DownloadScaleList},
      {tcClearPLUData, &TTaskList::ClearPLUTable},
      {tcClearMessageData, &TTaskList::ClearMessageTable},
      {tcUploadAccount, &TTaskList::UploadAccount},
      {tcDeleteChOrigin, &TTaskList::DeleteChOriginTable},
      {tcDeleteChTrace, &TTaskList::DeleteChTraceTable},
      {TTaskCode(0x9901), &TTaskList::DownloadRawFile, 0x9913},
      {TTaskCode(0x991A), &TTaskList::DownloadRawFile, 0x991F},
      {TTaskCode(0x9921), &TTaskList::DownloadRawFile, 0x9928},
      {TTaskCode(0x992A), &TTaskList::DownloadRawFile, 0x9932},
      {tcDownloadprogramme, &TTaskList::DownloadProgramme},
  };
  return tasks;
}

// ---------------------------------------------------------------- life

TTaskList::TTaskList() {
  FScratch = std::make_unique<std::vector<uint8_t>>();
  FFiles = std::make_unique<TFilemanager>();
  FOldFiles = std::make_unique<TOldFilemanager>();
}

TTaskList::~TTaskList() {
  FOldFiles.reset();
  FScratch.reset();
  FFiles.reset();
}

// ---------------------------------------------------------------- entry

bool TTaskList::ExecuteTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  // Another user of this device's link (a connection test, the label-map
  // request, a task of the other mode) keeps it: this task does not run
  // and touches nothing of the link.
  TDeviceItem::TLinkLock link(Device, TDeviceItem::TLinkHolder::Task);
  if (!link) {
    if (Device.LinkHolder() != TDeviceItem::TLinkHolder::Task) Device.setworkoption(twNULL);
    return false;
  }
  // Destroyed in reverse order: the device is closed, then marked idle.
  IdleOnExit idle(Device);
  CloseOnExit closer(Device);
  Device.Open();
  if (!Device.active()) return false;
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

// ---------------------------------------------------------------- dispatchers

bool TTaskList::RunFirmwareOnly(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  WorkMark mark(Device);
  bool result = false;
  try {
    if (Code == tcDownloadprogramme) DownloadProgramme(Device, Code, FileName, result);
  } catch (...) {
  }
  return result;
}

bool TTaskList::RunBusTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  // The older scales' other tasks come with their record formats.
  return RunFirmwareOnly(Device, Code, FileName);
}

bool TTaskList::RunLinkTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  WorkMark mark(Device);
  bool result = false;
  try {
    if (const TPlainLinkTask* task = FindPlainLinkTask(Code)) {
      switch (task->Direction) {
        case tdDownload:
          RunPlainDownload(*task, Device, FileName, result);
          break;
        case tdUpload:
          RunPlainUpload(*task, Device, FileName, result);
          break;
        case tdNothing:
          result = true;
          break;
      }
    } else {
      for (const TCompoundLinkTask& task : CompoundLinkTasks()) {
        if (task.Covers(Code)) {
          (this->*task.Run)(Device, Code, FileName, result);
          break;
        }
      }
    }
  } catch (...) {
    // The result stays what the steps before the error made it.
  }
  return result;
}

bool TTaskList::RunCloudTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  // The cloud-served scales' other tasks come with the cloud bridge.
  return RunFirmwareOnly(Device, Code, FileName);
}

// ---------------------------------------------------------------- plain tasks

void TTaskList::RunPlainDownload(const TPlainLinkTask& Task, TDeviceItem& Device, const std::string& FileName,
                                 bool& Result) {
  TOwnedCollectionbase* collection = Task.Collection ? Task.Collection(*FFiles) : nullptr;
  if (!collection || !Task.Send) return;
  if (!collection->LoadFromText(FileName, HostFormat())) return;
  const TDeviceInformation& info = ScaleInformation(Device);
  const bool built = Task.Build ? Task.Build(*collection, info) : collection->BuildRecords(info);
  if (!built) return;
  Dump(collection->Stream, Task.DumpName);
  Result = Task.Send(Device, collection->Stream);
}

void TTaskList::RunPlainUpload(const TPlainLinkTask& Task, TDeviceItem& Device, const std::string& FileName,
                               bool& Result) {
  TOwnedCollectionbase* collection = Task.Collection ? Task.Collection(*FFiles) : nullptr;
  if (!collection || !Task.Receive) return;
  FScratch->clear();
  // A failed or cancelled upload is no table: the host file stays as it was.
  if (!Task.Receive(Device, *FScratch)) return;
  Dump(*FScratch, Task.DumpName);
  const bool read = Task.Read ? Task.Read(*collection, *FScratch) : collection->LoadRecords(*FScratch);
  if (!read) return;
  if (!collection->SaveToText(FileName, HostFormat())) return;
  Result = true;
}

// ---------------------------------------------------------------- compound tasks

void TTaskList::DownloadPLUData(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  (void)Code;
  TPLUItems& plu = FFiles->PLUItems;
  if (!plu.LoadFromText(FileName, HostFormat())) return;
  if (!plu.BuildRecords(ScaleInformation(Device))) return;
  Dump(plu.Stream, "plu.hex");
  // Records sent over a table that was not cleared would mix with the old.
  if (!ClearPLUData(Device)) return;
  Result = SendPLUData(Device, plu.Stream);
}

void TTaskList::ClearPLUTable(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  (void)Code;
  (void)FileName;
  Result = ClearPLUData(Device);
}

void TTaskList::DownloadProgramme(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  (void)Code;
  // The device's own connection is closed first; the updater reaches the
  // scale by itself. A file it cannot read throws and leaves Result false.
  Result = Device.DownloadProgramme(FileName);
}

// ---------------------------------------------------------------- label files

bool TTaskList::RunLabelTask(TDeviceItem& Device, TTaskCode Code, int32_t LabelNo,
                             const std::string& FileName) {
  bool result = false;
  try {
    TDeviceItem::TLinkLock link(Device, TDeviceItem::TLinkHolder::Task);
    if (!link) return false;
    CloseOnExit closer(Device);
    Device.Open();
    if (!Device.active()) return false;
    // The label halves of each scale kind come with their tasks.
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
