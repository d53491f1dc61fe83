/*
 * Keeps the registered devices and carries out the host's operations on them. An operation first
 * looks its handle up in the registry; a task then goes either to the device's own worker or, in
 * single-thread mode, through the shared task runner in the caller's thread. WithTaskList guards
 * that runner with the run lock and remembers the owning thread, so a nested call is refused.
 * Device events come back through the handlers that AddDevice installs and end in the host's
 * callbacks.
 */
#include "host_api/device_file.h"

#include "host_api/task_list.h"
#include "host_api/work_thread.h"
#include "platform/debug_log.h"
#include "platform/thread.h"
#include "scale_comm/device_item.h"

namespace tovem {

// ---------------------------------------------------------------- registry

TDeviceItems::TDeviceItems() = default;

TDeviceItems::~TDeviceItems() {
  std::vector<std::unique_ptr<TDeviceItem>> items;
  {
    // The list is moved out under the lock and emptied after it, so the registry lock is not held
    // while workers are being stopped and waited for.
    std::lock_guard<std::mutex> lock(lock_);
    items.swap(items_);
  }
  // Stopping every worker first lets idle ones end together instead of one
  // polling pass after another.
  for (auto it = items.rbegin(); it != items.rend(); ++it) (*it)->BeginStop();
  while (!items.empty()) items.pop_back();
}

TDeviceItem& TDeviceItems::Add() {
  std::lock_guard<std::mutex> lock(lock_);
  items_.push_back(std::make_unique<TDeviceItem>(MakeWorkthread));
  return *items_.back();
}

TDeviceItem* TDeviceItems::GetItem(size_t index) const {
  std::lock_guard<std::mutex> lock(lock_);
  return index < items_.size() ? items_[index].get() : nullptr;
}

size_t TDeviceItems::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return items_.size();
}

// Search and insertion share one lock, so two threads that ask for the same new id get the same
// device. The Locked variant is needed because std::mutex cannot be taken twice by one thread.
TDeviceItem& TDeviceItems::FindOrAdd(const std::string& machineid) {
  std::lock_guard<std::mutex> lock(lock_);
  if (TDeviceItem* found = FindByMachineIdLocked(machineid)) return *found;
  items_.push_back(std::make_unique<TDeviceItem>(MakeWorkthread));
  items_.back()->setmachineid(machineid);
  return *items_.back();
}

TDeviceItem* TDeviceItems::FindByHandle(TovemHandle handle) const {
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& item : items_) {
    // The handle is compared as a plain value and never followed, so a stale or invented one just
    // finds nothing.
    if (item->AppHandle() == handle) return item.get();
  }
  return nullptr;
}

TDeviceItem* TDeviceItems::FindByMachineId(const std::string& machineid) const {
  std::lock_guard<std::mutex> lock(lock_);
  return FindByMachineIdLocked(machineid);
}

TDeviceItem* TDeviceItems::FindByMachineIdLocked(const std::string& machineid) const {
  for (const auto& item : items_) {
    if (item->machineid() == machineid) return item.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------- facade

TDevicefile::TDevicefile()
    : FDevices(std::make_unique<TDeviceItems>()), FTaskList(std::make_unique<TTaskList>()) {}

TDevicefile::~TDevicefile() {
  FTaskList.reset();
  // The devices go while the callbacks are still here: a cancelled task may
  // still report on its way out.
  FDevices.reset();
}

// Taking the run lock makes the swap wait until a running single-thread task has finished with the
// old runner.
void TDevicefile::SetTaskListForTests(std::unique_ptr<TTaskList> list) {
  std::lock_guard<std::mutex> lock(run_lock_);
  FTaskList = std::move(list);
}

// A known machine id gives back the existing device and sets its handlers again. The handlers
// capture this facade, so the devices must not outlive it; the destructor sees to that.
TDeviceItem& TDevicefile::AddDevice(const std::string& machineid) {
  TDeviceItem& device = FDevices->FindOrAdd(machineid);
  device.Onprogress.Set([this](TDeviceItem& d, int32_t position, int32_t max) { DoProgress(d, position, max); });
  device.Onerror.Set([this](TDeviceItem& d, int32_t errid) { DoError(d, errid); });
  device.Oncomplete.Set([this](TDeviceItem& d, bool result) { DoComplete(d, result); });
  device.Onstatusevent.Set([this](TDeviceItem& d, const TUProgrammeEventAge& e) { DoStatusEvent(d, e); });
  return device;
}

void TDevicefile::SetCallbacks(TProgressCallback progress, TErrorCallback error, TCompleteCallback complete) {
  progress_.store(progress);
  error_.store(error);
  complete_.store(complete);
}

void TDevicefile::Config(TovemHandle handle, const std::string& host, const std::string& commname,
                         const std::string& machineid, int32_t baudrate, TCommunicationMode mode) {
  TDeviceItem* device = FDevices->FindByHandle(handle);
  if (!device) return;
  device->sethost(host);
  device->setcommname(commname);
  device->setbaudrate(baudrate);
  // Timeout and retry count are fixed here and do not come from the host.
  device->settimeout(1000);
  device->setRetryCnt(3);
  device->setmode(mode);
  // Later lookups go by the new id: a device added as "A" and configured as "B" is found under
  // "B", and adding "A" again registers another device.
  device->setmachineid(machineid);
}

// Takes no run lock, so a cancel gets through while a single-thread task is holding it.
void TDevicefile::Cancel(TovemHandle handle) {
  if (TDeviceItem* device = FDevices->FindByHandle(handle)) device->Cancel();
}

template <class Fn>
bool TDevicefile::WithTaskList(Fn&& fn) {
  uint64_t self = platform::CurrentThreadId();
  // Only the thread itself ever stores its own id here, so a match proves that it already holds
  // the lock and would block on itself. The value 0 stands for no owner.
  if (run_owner_.load() == self) return false;
  std::lock_guard<std::mutex> lock(run_lock_);
  run_owner_.store(self);
  // Declared after the lock guard and so destroyed before it: the owner is cleared while the lock
  // is still held. The other way round, it could wipe the id of the next owner. It also runs when
  // fn throws.
  struct Release {
    std::atomic<uint64_t>& owner;
    ~Release() { owner.store(0); }
  } release{run_owner_};
  fn(*FTaskList);
  return true;
}

bool TDevicefile::RunTask(TovemHandle handle, TTaskCode code, const std::string& file) {
  try {
    TDeviceItem* device = FDevices->FindByHandle(handle);
    if (!device) return false;
    // The mode is read once, so a switch made during the call cannot send the task down a mixture
    // of both paths.
    bool multithread = FMultithread.load();
    // A single-thread task started from inside a callback of this thread's
    // running one is refused before it marks anything.
    if (!multithread && run_owner_.load() == platform::CurrentThreadId()) return false;
    if (multithread) {
      // A queued task has no result yet, so the call returns false even though the task was
      // accepted.
      device->QueueTask(code, file, 0, /*mark_busy=*/true);
      return false;
    }
    // Marks the device as working before the wait for the run lock, so it already shows as busy
    // while another device's task is running.
    device->setworkoption(twWork);
    bool result = false;
    WithTaskList([&](TTaskList& list) { result = list.ExecuteTask(*device, code, file); });
    return result;
  } catch (...) {
    return false;
  }
}

// The op selects the runner's method in single-thread mode, while the code names the job for the
// worker's queue. A caller must pass a pair that means the same operation.
bool TDevicefile::RunLabelOp(LabelOp op, TTaskCode code, TovemHandle handle, int32_t labelno,
                             const std::string& file) {
  try {
    TDeviceItem* device = FDevices->FindByHandle(handle);
    if (!device) return false;
    if (FMultithread.load()) {
      device->QueueTask(code, file, labelno);
      return false;
    }
    bool result = false;
    WithTaskList([&](TTaskList& list) {
      switch (op) {
        case LabelOp::Format: result = list.DownloadLabelFormat(*device, labelno, file); break;
        case LabelOp::BakMap: result = list.DownloadLabelBakMap(*device, labelno, file); break;
        case LabelOp::BakMapData: result = list.DownloadLabelBakMapData(*device, labelno, file); break;
        case LabelOp::UploadBakMapData: result = list.UploadLabelBakMapData(*device, labelno, file); break;
      }
    });
    return result;
  } catch (...) {
    return false;
  }
}

bool TDevicefile::DownloadLabelFormat(TovemHandle handle, int32_t labelno, const std::string& file) {
  return RunLabelOp(LabelOp::Format, tcDownloadLabelFormat, handle, labelno, file);
}

bool TDevicefile::DownloadLabelBakMap(TovemHandle handle, int32_t labelno, const std::string& file) {
  return RunLabelOp(LabelOp::BakMap, tcDownloadLabelBakMap, handle, labelno, file);
}

bool TDevicefile::DownloadLabelBakMapData(TovemHandle handle, int32_t labelno, const std::string& file) {
  return RunLabelOp(LabelOp::BakMapData, tcDownloadLabelBakMapData, handle, labelno, file);
}

bool TDevicefile::UploadLabelBakMapData(TovemHandle handle, int32_t labelno, const std::string& file) {
  return RunLabelOp(LabelOp::UploadBakMapData, tcUploadLabelBakMapData, handle, labelno, file);
}

bool TDevicefile::Downloadprogramme(TovemHandle handle, const std::string& file) {
  // Like a general task, but the firmware task marks the device busy only
  // while its dispatcher runs.
  try {
    TDeviceItem* device = FDevices->FindByHandle(handle);
    if (!device) return false;
    if (FMultithread.load()) {
      device->QueueTask(tcDownloadprogramme, file, 0);
      return false;
    }
    bool result = false;
    WithTaskList([&](TTaskList& list) { result = list.ExecuteTask(*device, tcDownloadprogramme, file); });
    return result;
  } catch (...) {
    return false;
  }
}

bool TDevicefile::UploadAccount(TovemHandle handle, const std::string& file1, const std::string& file2,
                                const std::string& file3) {
  try {
    TDeviceItem* device = FDevices->FindByHandle(handle);
    if (!device) return false;
    // A task carries only one file text, so the three paths are stored on the device first and the
    // task is started with an empty one.
    device->setfiles(file1, file2, file3);
  } catch (...) {
    return false;
  }
  return RunTask(handle, tcUploadAccount, std::string());
}

bool TDevicefile::BackUp(TovemHandle handle, const std::string& file) { return RunTask(handle, tcBackUp, file); }

// Runs in the caller's thread in both modes. An unknown handle returns false without a completion
// event; the other paths report one.
bool TDevicefile::Connection(TovemHandle handle) {
  TDeviceItem* device = nullptr;
  try {
    device = FDevices->FindByHandle(handle);
  } catch (...) {
    return false;
  }
  if (!device) return false;
  bool result = false;
  // While a task (or another connection test) uses the device's link, the
  // test reports false and leaves the link alone.
  TDeviceItem::TLinkLock link(*device, TDeviceItem::TLinkHolder::Caller);
  if (!link) {
    try {
      DoComplete(*device, false);
    } catch (...) {
    }
    return false;
  }
  try {
    device->Open();
    // The result is kept before it is reported, so an exception during the report does not change
    // the return value.
    result = device->active();
    DoComplete(*device, result);
  } catch (...) {
  }
  try {
    // Reached also when Open threw. The link lock is still held here, so no task can take the link
    // before it is closed.
    device->Close();
  } catch (...) {
  }
  return result;
}

TDeviceItem* TDevicefile::FindDevice(const std::string& machineid) const {
  return FDevices->FindByMachineId(machineid);
}

std::string TDevicefile::GetStatusInfo(TovemHandle handle) const {
  TDeviceItem* device = FDevices->FindByHandle(handle);
  if (!device) return "NULL";
  return device->DeviceInformation().GetSummary("AA");
}

std::string TDevicefile::UploadLabelMap(TovemHandle handle) {
  // This answer stands unless a branch below replaces it: for an unknown handle, a nested call, a
  // link that did not become active or another device kind.
  std::string text = "NULL";
  try {
    TDeviceItem* device = FDevices->FindByHandle(handle);
    if (!device) return text;
    WithTaskList([&](TTaskList& list) {
      TDeviceItem::TLinkLock link(*device, TDeviceItem::TLinkHolder::Caller);
      if (!link) return;  // a task uses the link: "NULL"
      try {
        device->Open();
        if (device->active()) {
          switch (device->DeviceKind()) {
            case soQ8KV9: list.UploadLabelMap(*device, text); break;
            // This kind gets a fixed text; no map is requested from the device.
            case soQ8NB6: text = "Q8"; break;
            default: break;
          }
        }
      } catch (...) {
      }
      device->Close();
    });
  } catch (...) {
  }
  return text;
}

void TDevicefile::DoProgress(TDeviceItem& device, int32_t position, int32_t max) {
  // The pointer is loaded once, so the test and the call see the same callback even if
  // SetCallbacks replaces it in between.
  if (TProgressCallback cb = progress_.load()) cb(device.AppHandle(), position, max);
}

void TDevicefile::DoError(TDeviceItem& device, int32_t errid) {
  if (TErrorCallback cb = error_.load()) cb(device.AppHandle(), errid);
}

void TDevicefile::DoComplete(TDeviceItem& device, bool result) {
  // Every completion comes this way: a host that looks at "Debug.log" from
  // its callback finds what led to it.
  platform::FlushDebugLog();
  // The host receives a 32-bit BOOL, in which true is -1.
  if (TCompleteCallback cb = complete_.load()) cb(device.AppHandle(), result ? -1 : 0);
}

// Progress is reported first for every status. Status 0 then completes with failure and 1 with
// success; any other value is progress only, so status 2 at 40 of 100 reports just 40 and 100.
void TDevicefile::DoStatusEvent(TDeviceItem& device, const TUProgrammeEventAge& e) {
  DoProgress(device, e.Position, e.Total);
  if (e.Status == 0) DoComplete(device, false);
  else if (e.Status == 1) DoComplete(device, true);
}

}  // namespace tovem
