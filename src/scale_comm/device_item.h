#pragma once
// One registered scale, first cut: its published settings, its events and
// its worker. No link exists yet, so Open leaves the device inactive and
// every task fails before it moves any data.
//
// Threads: settings are written by host threads (_Config) and read by the
// registry and by the task's thread, so every property is safe to read and
// write from any thread. Events are raised in the thread that runs the work;
// a raise copies the handler and calls it without holding any lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host_api/task_codes.h"
#include "scale_comm/device_information.h"
#include "scale_comm/scale_types.h"
#include "scale_comm/uprogramme_event.h"

namespace tovem {

class TDeviceItem;
class TWorkthread;

using TOnprogress = std::function<void(TDeviceItem& sender, int32_t position, int32_t max)>;
using TOnerror = std::function<void(TDeviceItem& sender, int32_t errid)>;
using TOncomplete = std::function<void(TDeviceItem& sender, bool result)>;
using TUProgrammeevent = std::function<void(TDeviceItem& sender, const TUProgrammeEventAge& e)>;

// Holds one event handler that any thread may replace while another raises.
template <class Handler>
class TEventSlot {
 public:
  void Set(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  Handler Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_;
  }
  // Calls the handler when one is assigned; unassigned events are skipped.
  template <class... Args>
  void Raise(Args&&... args) const {
    Handler handler = Get();
    if (handler) handler(std::forward<Args>(args)...);
  }

 private:
  mutable std::mutex mutex_;
  Handler handler_;
};

class TDeviceItem {
 public:
  TDeviceItem();
  ~TDeviceItem();
  TDeviceItem(const TDeviceItem&) = delete;
  TDeviceItem& operator=(const TDeviceItem&) = delete;

  // Published settings.
  std::string host() const;
  void sethost(const std::string& value);
  std::string commname() const;
  void setcommname(const std::string& value);
  int32_t baudrate() const { return baudrate_.load(); }
  void setbaudrate(int32_t value) { baudrate_.store(value); }
  TCommunicationMode mode() const { return mode_.load(); }
  void setmode(TCommunicationMode value) { mode_.store(value); }
  std::string machineid() const;
  void setmachineid(const std::string& value);
  int32_t timeout() const { return timeout_.load(); }
  void settimeout(int32_t value) { timeout_.store(value); }
  int32_t RetryCnt() const { return retry_.load(); }
  void setRetryCnt(int32_t value) { retry_.store(value); }
  int32_t Port() const { return port_.load(); }
  void setPort(int32_t value) { port_.store(value); }
  std::string file1() const;
  std::string file2() const;
  std::string file3() const;
  void setfiles(const std::string& f1, const std::string& f2, const std::string& f3);

  bool active() const { return active_.load(); }
  TThreadOption workoption() const { return workoption_.load(); }
  void setworkoption(TThreadOption value) { workoption_.store(value); }
  bool cancelled() const { return cancel_.load(); }
  void clearcancel() { cancel_.store(false); }

  // What the last identification found (the defaults before the first).
  TScaleOption DeviceKind() const { return kind_.load(); }
  TDeviceInformation DeviceInformation() const;

  // The device handle: the device's own address.
  uintptr_t AppHandle() const { return reinterpret_cast<uintptr_t>(this); }

  // Events, wired by the facade.
  TEventSlot<TOnprogress> Onprogress;
  TEventSlot<TOnerror> Onerror;
  TEventSlot<TOncomplete> Oncomplete;
  TEventSlot<TUProgrammeevent> Onstatusevent;

  // Opens the connection of one task. No link exists yet: the device stays
  // inactive.
  void Open();
  void Close();
  // Asks a running transfer to stop; callable from any thread.
  void Cancel();
  // Hands one task to the worker's slot and starts the worker. mark_busy
  // sets workoption to twWork together with the slot (general tasks).
  void QueueTask(TTaskCode code, const std::string& file, int32_t labelno, bool mark_busy = false);
  // The firmware task; no updater exists yet.
  bool DownloadProgramme(const std::string& file);
  // The label-slot map text; no link exists yet, so "NULL".
  bool GetLabelMap(std::string& text);

  void DoProgress(int32_t position, int32_t max) { Onprogress.Raise(*this, position, max); }
  void DoError(int32_t errid) { Onerror.Raise(*this, errid); }
  void DoStatusEvent(const TUProgrammeEventAge& e) { Onstatusevent.Raise(*this, e); }
  // The worker's done hook: the completion event with the worker's result.
  void WorkerDone(TWorkthread& worker);

  TWorkthread& Worker() { return *worker_; }
  // First half of destruction: cancel and tell the worker to end, so that
  // the registry can stop every worker before it waits for any.
  void BeginStop();

 private:
  std::unique_ptr<TWorkthread> worker_;
  mutable std::mutex settings_mutex_;
  std::string host_;
  std::string commname_;
  std::string machineid_ = "0";
  std::string file1_, file2_, file3_;
  TDeviceInformation information_;
  std::atomic<int32_t> baudrate_{9600};
  std::atomic<TCommunicationMode> mode_{cmUDP};
  std::atomic<int32_t> timeout_{1000};
  std::atomic<int32_t> retry_{3};
  std::atomic<int32_t> port_{5002};
  std::atomic<bool> active_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<TThreadOption> workoption_{twNULL};
  std::atomic<TScaleOption> kind_{soNULL};
};

}  // namespace tovem
