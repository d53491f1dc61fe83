// The backup task of the VIRI-link dispatcher.
#include "host_api/task_list.h"
#include "scale_comm/backup.h"

namespace tovem {

void TTaskList::BackUpTask(TDeviceItem& Device, TTaskCode, const std::string& FileName, bool& Result) {
  Result = BackUp(Device, FileName);
}

}  // namespace tovem
