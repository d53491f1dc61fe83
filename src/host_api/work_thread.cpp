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

void TWorkthread::Queue(TTaskCode code, const std::string& file, int32_t arg, bool mark_busy) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (mark_busy) FDevice.setworkoption(twWork);
    FTaskCode = code;
    FTaskFile = file;
    FTaskArg = arg;
    FBusy = 1;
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
  {
    std::lock_guard<std::mutex> lock(FLock);
    code = FTaskCode;
    file = FTaskFile;
    arg = FTaskArg;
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
  TaskDone();
}

void TWorkthread::TaskDone() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FBusy = 0;
    // Nothing is pending or running now: a request written while the task
    // ran is lost with the slot. The device's busy mark goes with it, also
    // when the task was one that does not clear the mark itself (a label
    // code, or a device that could not be opened for a label task), so that
    // the host never sees an idle device as busy for ever.
    FDevice.setworkoption(twNULL);
  }
  if (OnDone) OnDone(*this);
}

std::unique_ptr<TDeviceWorker> MakeWorkthread(TDeviceItem& device) {
  auto worker = std::make_unique<TWorkthread>(device);
  worker->OnDone = [&device](TWorkthread& done) { device.WorkerDone(done.Result()); };
  return worker;
}

TWorkthread& Workthread(TDeviceItem& device) { return static_cast<TWorkthread&>(*device.Worker()); }

}  // namespace tovem
