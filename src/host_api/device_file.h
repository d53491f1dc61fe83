#pragma once
// The facade behind every export: the registry of devices, the choice
// between running a task in the caller's thread and queueing it to the
// device's worker, the few operations that always run in the caller's
// thread, and the fan-out of device events to the three host callbacks.
//
// Threads: the registry takes a lock; a handle is only compared with the
// registered devices' addresses until it is found. The callbacks and the mode
// are atomics, and no lock of the facade is held while a host callback runs.
// Single-thread tasks and the label-slot map share the facade's one task
// runner under one run lock; one started from inside a callback of another
// on the same thread gives false ("NULL") instead of deadlocking.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/scale_types.h"
#include "data/task_codes.h"
#include "host_api/public/tovem_api.h"
#include "scale_comm/firmware_status.h"

namespace tovem {

class TDeviceItem;
class TTaskList;

class TDeviceItems {
 public:
  TDeviceItems();
  // Frees the devices last registered first; every worker is told to stop
  // before the first is waited for.
  ~TDeviceItems();
  TDeviceItems(const TDeviceItems&) = delete;
  TDeviceItems& operator=(const TDeviceItems&) = delete;

  TDeviceItem& Add();
  TDeviceItem* GetItem(size_t index) const;
  size_t Count() const;
  // The first device whose current machine id equals the text (byte for
  // byte), registered at the end when there is none.
  TDeviceItem& FindOrAdd(const std::string& machineid);
  TDeviceItem* FindByHandle(TovemHandle handle) const;
  TDeviceItem* FindByMachineId(const std::string& machineid) const;

 private:
  TDeviceItem* FindByMachineIdLocked(const std::string& machineid) const;

  mutable std::mutex lock_;
  // Devices are never removed while the library is loaded, so a pointer
  // found under the lock stays valid after it.
  std::vector<std::unique_ptr<TDeviceItem>> items_;
};

class TDevicefile {
 public:
  TDevicefile();
  ~TDevicefile();
  TDevicefile(const TDevicefile&) = delete;
  TDevicefile& operator=(const TDevicefile&) = delete;

  TDeviceItem& AddDevice(const std::string& machineid);
  // Replaces the three process-wide host callbacks (any may be null).
  void SetCallbacks(TProgressCallback progress, TErrorCallback error, TCompleteCallback complete);
  void Config(TovemHandle handle, const std::string& host, const std::string& commname,
              const std::string& machineid, int32_t baudrate, TCommunicationMode mode);
  void Cancel(TovemHandle handle);
  void SetMultithread(bool on) { FMultithread.store(on); }
  bool Multithread() const { return FMultithread.load(); }

  bool RunTask(TovemHandle handle, TTaskCode code, const std::string& file);
  bool DownloadLabelFormat(TovemHandle handle, int32_t labelno, const std::string& file);
  bool DownloadLabelBakMap(TovemHandle handle, int32_t labelno, const std::string& file);
  bool DownloadLabelBakMapData(TovemHandle handle, int32_t labelno, const std::string& file);
  bool UploadLabelBakMapData(TovemHandle handle, int32_t labelno, const std::string& file);
  bool Downloadprogramme(TovemHandle handle, const std::string& file);
  bool UploadAccount(TovemHandle handle, const std::string& file1, const std::string& file2,
                     const std::string& file3);
  bool BackUp(TovemHandle handle, const std::string& file);
  bool Connection(TovemHandle handle);
  TDeviceItem* FindDevice(const std::string& machineid) const;
  std::string GetStatusInfo(TovemHandle handle) const;
  std::string UploadLabelMap(TovemHandle handle);

  // Event fan-out, in the thread that raised the device's event.
  void DoProgress(TDeviceItem& device, int32_t position, int32_t max);
  void DoError(TDeviceItem& device, int32_t errid);
  void DoComplete(TDeviceItem& device, bool result);
  void DoStatusEvent(TDeviceItem& device, const TUProgrammeEventAge& e);

  TDeviceItems& Devices() { return *FDevices; }
  // Tests run single-thread tasks with a task runner of their own.
  void SetTaskListForTests(std::unique_ptr<TTaskList> list);

 private:
  enum class LabelOp { Format, BakMap, BakMapData, UploadBakMapData };
  bool RunLabelOp(LabelOp op, TTaskCode code, TovemHandle handle, int32_t labelno, const std::string& file);

  // Runs fn with the facade's task runner under the run lock. False without
  // running it when this thread already holds the lock.
  template <class Fn>
  bool WithTaskList(Fn&& fn);

  std::unique_ptr<TDeviceItems> FDevices;
  std::unique_ptr<TTaskList> FTaskList;
  std::atomic<bool> FMultithread{true};
  std::atomic<TProgressCallback> progress_{nullptr};
  std::atomic<TErrorCallback> error_{nullptr};
  std::atomic<TCompleteCallback> complete_{nullptr};
  std::mutex run_lock_;
  std::atomic<uint64_t> run_owner_{0};
};

}  // namespace tovem
