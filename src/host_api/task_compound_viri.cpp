// Tasks of the VIRI-link dispatcher that are not one load-build-send or one
// receive-decode-save: the sales log into its three files, the clears that
// take the raised time-out, and the raw font and file commands.
#include <string>

#include "data/datakind.h"
#include "data/filemanager.h"
#include "data/regional.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_item.h"

namespace tovem {
namespace {

// A dump is a by-product: whether it could be written never decides a task.
void DumpQuietly(const std::vector<uint8_t>& stream, const char* name) {
  if (TDebug* debug = GlobalDebug()) debug->Dump(stream, name);
}

}  // namespace

// The task's own file name is not used: the three names come with the device.
void TTaskList::UploadAccount(TDeviceItem& Device, TTaskCode, const std::string&, bool& Result) {
  // Taken now, so a host that asks again while this one runs cannot move
  // half of this log's files elsewhere.
  const std::string totals = Device.file1();
  const std::string lines = Device.file2();
  const std::string payments = Device.file3();
  std::vector<uint8_t>& log = Scratch();
  log.clear();
  // A failed or cancelled receive is no log: the host's files stay as they
  // were.
  if (!ReceiveAccount(Device, log)) return;
  DumpQuietly(log, "Account.hex");
  // The log is decoded whole before any file is touched; the three files
  // are then replaced together or not at all.
  Result = Files().Salefile.SaveStreamToFiles(log, totals, lines, payments, TRegionalFormat::SystemDefault());
}

void TTaskList::ClearMessageTable(TDeviceItem& Device, TTaskCode, const std::string&, bool& Result) {
  Result = ClearMessageData(Device);
}

void TTaskList::DeleteChOriginTable(TDeviceItem& Device, TTaskCode, const std::string&, bool& Result) {
  Result = DeleteChOrigin(Device);
}

void TTaskList::DeleteChTraceTable(TDeviceItem& Device, TTaskCode, const std::string&, bool& Result) {
  Result = DeleteChTrace(Device);
}

void TTaskList::DownloadRawFile(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  std::vector<uint8_t>& stream = Scratch();
  stream.clear();
  std::string bytes;
  // A file that cannot be read whole sends nothing: half a font is worse
  // than the old one.
  if (!ReadWholeFile(FileName, bytes)) return;
  stream.assign(bytes.begin(), bytes.end());
  Result = SendByCommand(Device, Code, stream);
}

}  // namespace tovem
