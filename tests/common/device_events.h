/*
 * Subscribes to a device's error and progress events and appends what they carry to two vectors
 * under one mutex. Order is kept within each vector, not between the two.
 */
#pragma once
// What a device reports through its events, kept in order whatever thread
// raises them.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "scale_comm/device_item.h"

namespace tovem::testing {

class DeviceEvents {
 public:
  // The handlers capture this object and its destructor does not remove them, so it must outlive
  // their use by the device.
  explicit DeviceEvents(TDeviceItem& d) {
    d.Onerror.Set([this](TDeviceItem&, int32_t id) {
      std::lock_guard<std::mutex> lock(m_);
      errors_.push_back(id);
    });
    d.Onprogress.Set([this](TDeviceItem&, int32_t p, int32_t m) {
      std::lock_guard<std::mutex> lock(m_);
      progress_.push_back({p, m});
    });
  }
  // Returns a copy, which stays valid while further events arrive.
  std::vector<int32_t> errors() const {
    std::lock_guard<std::mutex> lock(m_);
    return errors_;
  }
  size_t progress_count() const {
    std::lock_guard<std::mutex> lock(m_);
    return progress_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    errors_.clear();
    progress_.clear();
  }

 private:
  mutable std::mutex m_;
  std::vector<int32_t> errors_;
  std::vector<std::pair<int32_t, int32_t>> progress_;
};

}  // namespace tovem::testing
