#pragma once
// Helpers of the facade and worker tests: a private host folder, the
// worker's polling period, and a task runner whose tasks the test controls.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_api/task_list.h"
#include "platform/paths.h"
#include "platform/tuning.h"
#include "scale_comm/device_item.h"
#include "scratch_dir.h"
#include "wait_for.h"

namespace tovem::testing {

// Points the host folder at a private one for the life of the object and
// shortens the specified waits.
class PrivateHost {
 public:
  PrivateHost() {
    platform::SetHostDirForTests(dir_.str());
    platform::tuning().set_wait_percent(10);
  }
  ~PrivateHost() {
    platform::tuning().reset();
    platform::SetHostDirForTests({});
  }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_{"host-api"};
};

// The worker's polling period under the tests' shortened waits.
inline std::chrono::milliseconds PollPeriod() { return platform::scaled(std::chrono::milliseconds(500)); }

// A gate a fake task waits at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records every entry that ran, with the task runner frame of a real one:
// the device is busy while a task runs and idle afterwards.
class FakeTaskList : public TTaskList {
 public:
  struct Call {
    std::string entry;
    int code = -1;
    int32_t label = -1;
    std::string file;
  };

  bool ExecuteTask(TDeviceItem& device, TTaskCode code, const std::string& file) override {
    return Run(device, {"ExecuteTask", code, -1, file});
  }
  bool DownloadLabelFormat(TDeviceItem& device, int32_t label, const std::string& file) override {
    return Run(device, {"DownloadLabelFormat", -1, label, file});
  }
  bool DownloadLabelBakMap(TDeviceItem& device, int32_t label, const std::string& file) override {
    return Run(device, {"DownloadLabelBakMap", -1, label, file});
  }
  bool DownloadLabelBakMapData(TDeviceItem& device, int32_t label, const std::string& file) override {
    return Run(device, {"DownloadLabelBakMapData", -1, label, file});
  }
  bool UploadLabelBakMapData(TDeviceItem& device, int32_t label, const std::string& file) override {
    return Run(device, {"UploadLabelBakMapData", -1, label, file});
  }

  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
  }
  size_t CallCount() const {
    std::lock_guard<std::mutex> lock(m_);
    return calls_.size();
  }

  // What the next tasks do: their result, and an optional hook that runs
  // inside the task (for example waiting at a gate, or raising events).
  std::atomic<bool> result{false};
  std::function<void(TDeviceItem&, const Call&)> inside;
  // Runs after the task has marked the device idle, just before it returns.
  std::function<void(TDeviceItem&, const Call&)> after;
  std::atomic<bool> running{false};

 private:
  bool Run(TDeviceItem& device, Call call) {
    {
      std::lock_guard<std::mutex> lock(m_);
      calls_.push_back(call);
    }
    running.store(true);
    if (call.entry == "ExecuteTask") device.setworkoption(twWork);
    if (inside) inside(device, call);
    if (call.entry == "ExecuteTask") device.setworkoption(twNULL);
    if (after) after(device, call);
    running.store(false);
    return result.load();
  }

  mutable std::mutex m_;
  std::vector<Call> calls_;
};

}  // namespace tovem::testing
