// The backup task of the VIRI-link dispatcher.
#include "host_api/task_list.h"
#include "scale_comm/backup.h"

namespace tovem {

void TTaskList::BackUpTask(TDeviceItem& Device, TTaskCode Code, const std::string& FileName, bool& Result) {
  (void)Code;
  Result = BackUp(Device, FileName);
}

}  // namespace tovem
