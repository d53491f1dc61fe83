#include "scale_comm/pbus_scale.h"

namespace tovem {

std::string TPBusscale::Host() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_;
}

void TPBusscale::SetHost(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = value;
}

std::string TPBusscale::CommName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return comm_name_;
}

void TPBusscale::SetCommName(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  comm_name_ = value;
}

TBaudRate TPBusscale::BaudRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return baud_rate_;
}

void TPBusscale::SetBaudRate(TBaudRate value) {
  std::lock_guard<std::mutex> lock(mutex_);
  baud_rate_ = value;
}

TMode TPBusscale::Mode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}

void TPBusscale::SetMode(TMode value) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = value;
}

void TPBusscale::Open() { active_.store(false); }

void TPBusscale::Close() { active_.store(false); }

}  // namespace tovem
