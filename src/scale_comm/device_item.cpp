#include "scale_comm/device_item.h"

#include "host_api/work_thread.h"

namespace tovem {

TDeviceItem::TDeviceItem() : worker_(std::make_unique<TWorkthread>(*this)) {
  worker_->OnDone = [this](TWorkthread& worker) { WorkerDone(worker); };
}

TDeviceItem::~TDeviceItem() {
  BeginStop();
  // The worker ends only after a running task has returned, so nothing a
  // task uses is freed under it.
  worker_->WaitFor();
  worker_.reset();
}

void TDeviceItem::BeginStop() { worker_->Stop(); }

std::string TDeviceItem::host() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return host_;
}

void TDeviceItem::sethost(const std::string& value) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  host_ = value;
}

std::string TDeviceItem::commname() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return commname_;
}

void TDeviceItem::setcommname(const std::string& value) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  commname_ = value;
}

std::string TDeviceItem::machineid() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return machineid_;
}

void TDeviceItem::setmachineid(const std::string& value) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  machineid_ = value;
}

std::string TDeviceItem::file1() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return file1_;
}

std::string TDeviceItem::file2() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return file2_;
}

std::string TDeviceItem::file3() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return file3_;
}

void TDeviceItem::setfiles(const std::string& f1, const std::string& f2, const std::string& f3) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  file1_ = f1;
  file2_ = f2;
  file3_ = f3;
}

TDeviceInformation TDeviceItem::DeviceInformation() const {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  return information_;
}

void TDeviceItem::Open() {
  if (active_.load()) return;
  // Identification and the links come with the scale communication; until
  // then no scale can be reached and the device stays closed.
}

void TDeviceItem::Close() { active_.store(false); }

void TDeviceItem::Cancel() { cancel_.store(true); }

void TDeviceItem::QueueTask(TTaskCode code, const std::string& file, int32_t labelno, bool mark_busy) {
  worker_->Queue(code, file, labelno, mark_busy);
}

bool TDeviceItem::DownloadProgramme(const std::string& file) {
  (void)file;
  Close();
  return false;
}

bool TDeviceItem::GetLabelMap(std::string& text) {
  text = "NULL";
  return false;
}

void TDeviceItem::WorkerDone(TWorkthread& worker) { Oncomplete.Raise(*this, worker.Result()); }

}  // namespace tovem
