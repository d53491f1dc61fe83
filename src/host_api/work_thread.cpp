#include "host_api/work_thread.h"

#include "host_api/task_list.h"
#include "platform/tuning.h"
#include "scale_comm/device_item.h"

namespace tovem {

TWorkthread::TWorkthread(TDeviceItem& device)
    : FTaskList(std::make_unique<TTaskList>()), FDevice(device) {}

TWorkthread::~TWorkthread() {
  Stop();
  WaitFor();
}

void TWorkthread::SetTaskListForTests(std::unique_ptr<TTaskList> list) { FTaskList = std::move(list); }

void TWorkthread::Queue(TTaskCode code, const std::string& file, int32_t arg) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FTaskCode = code;
    FTaskFile = file;
    FTaskArg = arg;
    FBusy = 1;
    ++FWrites;
  }
  Resume();
}

void TWorkthread::Stop() {
  FDevice.Cancel();
  Terminate();
}

bool TWorkthread::Busy() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FBusy != 0;
}

void TWorkthread::Execute() {
  while (!Terminated()) {
    if (Busy()) RunQueuedTask();
    ProcessThreadMessages();
    // Polling, not signalling: a task queued now waits for the next pass.
    // Only a termination request cuts the sleep short.
    SleepFor(platform::scaled(kPollPeriod));
  }
}

void TWorkthread::RunQueuedTask() {
  TTaskCode code;
  std::string file;
  int32_t arg;
  uint64_t taken;
  {
    std::lock_guard<std::mutex> lock(FLock);
    code = FTaskCode;
    file = FTaskFile;
    arg = FTaskArg;
    taken = FWrites;
  }
  bool result = false;
  try {
    switch (code) {
      case tcDownloadLabelFormat:
        result = FTaskList->DownloadLabelFormat(FDevice, arg, file);
        break;
      case tcDownloadLabelBakMap:
        result = FTaskList->DownloadLabelBakMap(FDevice, arg, file);
        break;
      case tcDownloadLabelBakMapData:
        result = FTaskList->DownloadLabelBakMapData(FDevice, arg, file);
        break;
      case tcUploadLabelBakMapData:
        result = FTaskList->UploadLabelBakMapData(FDevice, arg, file);
        break;
      default:
        result = FTaskList->ExecuteTask(FDevice, code, file);
        break;
    }
  } catch (...) {
    result = false;
  }
  FResult.store(result);
  TaskDone(taken);
}

void TWorkthread::TaskDone(uint64_t taken) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FBusy = 0;
    // A request written while the task ran is never run. Its writer marked
    // the device busy; leaving that mark would make the device look busy
    // for ever, so the lost request takes it away with it.
    if (FWrites != taken) FDevice.setworkoption(twNULL);
  }
  if (OnDone) OnDone(*this);
}

}  // namespace tovem
