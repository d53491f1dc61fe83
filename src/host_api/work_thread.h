#pragma once
// A device's worker: one task slot, polled every 500 ms, run with the
// worker's own task runner. There is no queue: a request written while an
// earlier one still waits replaces it, and a request written while a task
// runs is lost when that task ends and frees the slot.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "data/task_codes.h"
#include "platform/synchronised_thread.h"
#include "scale_comm/device_item.h"

namespace tovem {

class TTaskList;

class TWorkthread : public TThreadEx, public TDeviceWorker {
 public:
  // Created suspended; the first queued task starts it.
  explicit TWorkthread(TDeviceItem& device);
  ~TWorkthread() override;

  // Writes the slot and starts the thread (the device's QueueTask). With
  // mark_busy the device is marked busy together with the write, so the end
  // of an earlier task cannot clear the mark of a request still pending.
  void Queue(TTaskCode code, const std::string& file, int32_t arg, bool mark_busy) override;
  // Cancels the device's transfers and asks the thread to end.
  void Stop() override;
  void WaitFor() override { TThreadEx::WaitFor(); }

  bool Result() const { return FResult.load(); }
  // Whether the slot holds a pending or running request.
  bool Busy() const;

  // Called in the worker thread after each task, once the slot is free, so
  // the host may queue its next task from inside its completion callback.
  // Set by the device before the thread starts.
  std::function<void(TWorkthread&)> OnDone;

  // Tests run the worker with a task runner of their own; before the first
  // task only.
  void SetTaskListForTests(std::unique_ptr<TTaskList> list);

  // The polling period.
  static constexpr std::chrono::milliseconds kPollPeriod{500};

 protected:
  void Execute() override;

 private:
  void RunQueuedTask();
  void TaskDone();

  std::unique_ptr<TTaskList> FTaskList;
  mutable std::mutex FLock;
  std::atomic<bool> FResult{false};
  TDeviceItem& FDevice;
  TTaskCode FTaskCode = tcDownloadPLUData;
  std::string FTaskFile;
  int32_t FTaskArg = 0;
  uint8_t FBusy = 0;
};

// The devices' worker factory: a worker whose done hook raises the device's
// completion event.
std::unique_ptr<TDeviceWorker> MakeWorkthread(TDeviceItem& device);
// The worker that MakeWorkthread gave the device.
TWorkthread& Workthread(TDeviceItem& device);

}  // namespace tovem
