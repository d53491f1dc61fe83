#include "host_api/task_list.h"

#include "data/datakind_list.h"
#include "data/filemanager.h"
#include "data/old_filemanager.h"
#include "data/regional.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_frame.h"
#include "platform/scope_exit.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_item.h"
#include "scale_comm/identification.h"

namespace tovem {
namespace {

using task_frame::Dump;
using task_frame::HostFormat;


// The decimal places of the scale this task identified. The items keep a
// pointer to it, so it must be the device's own record, not a copy.
const TDeviceInformation& ScaleInformation(TDeviceItem& device) { return device.DeviceInfo().Information; }

bool BuildImage(TOwnedCollectionbase& collection, TKindImage image, const TDeviceInformation& info) {
  return image == kiSecond ? collection.BuildSecondImage(info) : collection.BuildRecords(info);
}

}  // namespace

std::span<const TTaskList::TCompoundLinkTask> TTaskList::CompoundLinkTasks() {
  // A later task of several steps adds its member here.
  static const TCompoundLinkTask tasks[] = {
      {tcBackUp, &TTaskList::BackUpTask},
      {tcClearPLUData, &TTaskList::ClearPLUTable},
      {tcClearMessageData, &TTaskList::ClearMessageTable},
      {tcUploadAccount, &TTaskList::UploadAccount},
      {tcDeleteChOrigin, &TTaskList::DeleteChOriginTable},
      {tcDeleteChTrace, &TTaskList::DeleteChTraceTable},
      {TTaskCode(0x9901), &TTaskList::DownloadRawFile, 0x9913},
      {TTaskCode(0x991A), &TTaskList::DownloadRawFile, 0x991F},
      {TTaskCode(0x9921), &TTaskList::DownloadRawFile, 0x9928},
      {TTaskCode(0x992A), &TTaskList::DownloadRawFile, 0x9932},
      {tcRX4ScaleUpload, &TTaskList::UploadScaleList},
      {tcRX4ScaleDownload, &TTaskList::DownloadScaleList},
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
  // Left in reverse order: the device is closed, then marked idle.
  TScopeExit idle([&] { Device.setworkoption(twNULL); });
  TScopeExit closer([&] { Device.Close(); });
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

bool TTaskList::RunFramed(TDeviceItem& Device, const std::function<void(bool& result)>& run) {
  Device.setworkoption(twWork);
  TScopeExit idle([&] { Device.setworkoption(twNULL); });
  bool result = false;
  try {
    run(result);
  } catch (...) {
    // Every error of a case is swallowed: the result stays what the steps
    // before the error made it.
  }
  return result;
}

bool TTaskList::RunLinkTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName) {
  return RunFramed(Device, [&](bool& result) {
    if (const TFoundRoute found = FindRoute(Code, rsLink)) {
      switch (found.Route->Direction) {
        case rdDownload:
          RunKindDownload(*found.Kind, *found.Route, Device, FileName, result);
          break;
        case rdUpload:
          RunKindUpload(*found.Kind, *found.Route, Device, FileName, result);
          break;
        case rdNothing:
          result = true;
          break;
      }
      return;
    }
    for (const TCompoundLinkTask& task : CompoundLinkTasks()) {
      if (task.Covers(Code)) {
        (this->*task.Run)(Device, Code, FileName, result);
        return;
      }
    }
  });
}

// ---------------------------------------------------------------- data kinds

TOwnedCollectionbase* TTaskList::CollectionOf(const TKindEntry& Kind, const TKindRoute& Route) {
  return Route.Scale == rsBus ? FOldFiles->Kinds.Of(Kind) : FFiles->Kinds.Of(Kind);
}

void TTaskList::RunKindDownload(const TKindEntry& Kind, const TKindRoute& Route, TDeviceItem& Device,
                                const std::string& FileName, bool& Result) {
  TOwnedCollectionbase* collection = CollectionOf(Kind, Route);
  const TStreamSender send = SenderFor(Route.Scale, Route.Command);
  const TStreamSender then = Route.ThenCommand != 0 ? SenderFor(Route.Scale, Route.ThenCommand) : nullptr;
  if (!collection || !send || (Route.ThenCommand != 0 && !then)) return;
  if (!collection->LoadFromText(FileName, HostFormat())) return;
  const TDeviceInformation& info = ScaleInformation(Device);
  if (!BuildImage(*collection, Route.Image, info)) return;
  Dump(collection->Stream, Route.Dump);
  if (Route.Clear != 0 && !RunRaisedCommand(Device, Route.Clear)) return;
  if (!then) {
    Result = send(Device, collection->Stream);
    return;
  }
  // The second image depends on the first having arrived.
  if (!send(Device, collection->Stream)) return;
  if (!BuildImage(*collection, Route.ThenImage, info)) return;
  Dump(collection->Stream, Route.ThenDump);
  Result = then(Device, collection->Stream);
}

void TTaskList::RunKindUpload(const TKindEntry& Kind, const TKindRoute& Route, TDeviceItem& Device,
                              const std::string& FileName, bool& Result) {
  TOwnedCollectionbase* collection = CollectionOf(Kind, Route);
  const TStreamReceiver receive = ReceiverFor(Route.Command);
  if (!collection || !receive) return;
  FScratch->clear();
  // A failed or cancelled upload is no table: the host file stays as it was.
  if (!receive(Device, *FScratch)) return;
  Dump(*FScratch, Route.Dump);
  if (!collection->LoadRecords(*FScratch)) return;
  if (!collection->SaveToText(FileName, HostFormat())) return;
  Result = true;
}

// ---------------------------------------------------------------- compound tasks

void TTaskList::ClearPLUTable(TDeviceItem& Device, TTaskCode, const std::string&, bool& Result) {
  Result = ClearPLUData(Device);
}

void TTaskList::DownloadProgramme(TDeviceItem& Device, TTaskCode, const std::string& FileName, bool& Result) {
  // The device's own connection is closed first; the updater reaches the
  // scale by itself. A file it cannot read throws and leaves Result false.
  Result = Device.DownloadProgramme(FileName);
}

}  // namespace tovem
