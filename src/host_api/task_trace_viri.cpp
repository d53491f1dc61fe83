// The model-configuration tasks of the VIRI-link dispatcher: the list of
// supported scales into a host file, and a scale list checked for conflicts
// before it is applied.
#include <string>

#include "data/datakind.h"
#include "data/filemanager.h"
#include "data/regional.h"
#include "data/scale_list.h"
#include "host_api/debug_dumps.h"
#include "host_api/task_list.h"
#include "scale_comm/data_transfers.h"
#include "scale_comm/device_item.h"

namespace tovem {
namespace {

// A dump is a by-product: whether it could be written never decides a task.
void DumpQuietly(const std::vector<uint8_t>& stream, const char* name) {
  if (TDebug* debug = GlobalDebug()) (void)debug->Dump(stream, name);
}

const TRegionalFormat& HostFormat() { return TRegionalFormat::SystemDefault(); }

// The model-configuration check found scales that do not go together.
constexpr int32_t kConfigConflict = 1001;

}  // namespace

void TTaskList::UploadScaleList(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  (void)Code;
  std::vector<uint8_t>& reply = Scratch();
  reply.clear();
  // A list cut short by a failed exchange is no list: the host file stays
  // as it was.
  if (!ReceiveRX4Config(Device, reply, 1)) return;
  if (reply.empty()) return;
  DumpQuietly(reply, "U_RX4_Scale.hex");
  TRX4_Items& list = Files().Of<TRX4_Items>();
  list.ParseScaleList(reply);
  Result = list.SaveToText(FileName, HostFormat());
}

void TTaskList::DownloadScaleList(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  (void)Code;
  Scratch().clear();
  TRX4_Items& list = Files().Of<TRX4_Items>();
  if (!list.LoadFromText(FileName, HostFormat())) return;
  // No scale, or more names than the scale's buffer holds: nothing is sent.
  if (!list.BuildTransfer(1)) return;
  DumpQuietly(list.Stream, "D_RX4Config.hex");
  Result = SendRX4Config(Device, list.Stream);
  if (!Result) return;
  Result = CommitRX4Config(Device, 1);
  if (!Result) return;
  // Read the conflict log back. The check was acknowledged, but a log that
  // did not arrive says nothing about conflicts: the configuration is not
  // applied and the task reports false.
  Result = false;
  if (!list.BuildTransfer(2)) return;
  if (!ReceiveRX4Config(Device, list.Stream, 2)) return;
  if (!list.IsHeaderOnly()) {
    Device.DoError(kConfigConflict);
    return;
  }
  if (!list.LoadFromText(FileName, HostFormat())) return;
  if (!list.BuildTransfer(3)) return;
  DumpQuietly(list.Stream, "D_RX4Config.hex");
  Result = SendRX4Config(Device, list.Stream);
  if (Result) Result = CommitRX4Config(Device, 2);
}

}  // namespace tovem
