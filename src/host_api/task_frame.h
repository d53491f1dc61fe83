#pragma once
// The pieces every dispatcher of the task runner is framed with: the busy
// mark, the close and idle marks that hold also when a step throws, the
// debug dump and the host's regional format.
#include <cstdint>
#include <vector>

#include "data/regional.h"
#include "host_api/debug.h"
#include "scale_comm/device_item.h"

namespace tovem::task_frame {

// Marks the device busy for the life of a dispatcher and idle after it,
// whatever the outcome.
class WorkMark {
 public:
  explicit WorkMark(TDeviceItem& device) : device_(device) { device_.setworkoption(twWork); }
  ~WorkMark() { device_.setworkoption(twNULL); }
  WorkMark(const WorkMark&) = delete;
  WorkMark& operator=(const WorkMark&) = delete;

 private:
  TDeviceItem& device_;
};

// Leaves the device idle when the task leaves, also by an exception.
class IdleOnExit {
 public:
  explicit IdleOnExit(TDeviceItem& device) : device_(device) {}
  ~IdleOnExit() { device_.setworkoption(twNULL); }
  IdleOnExit(const IdleOnExit&) = delete;
  IdleOnExit& operator=(const IdleOnExit&) = delete;

 private:
  TDeviceItem& device_;
};

// Closes the device when the task leaves, also by an exception.
class CloseOnExit {
 public:
  explicit CloseOnExit(TDeviceItem& device) : device_(device) {}
  ~CloseOnExit() {
    try {
      device_.Close();
    } catch (...) {
    }
  }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  TDeviceItem& device_;
};

// Written under the name when debug dumps are on; nothing for no name.
inline void Dump(const std::vector<uint8_t>& stream, const char* name) {
  if (!name) return;
  if (TDebug* debug = GlobalDebug()) debug->Dump(stream, name);
}

inline const TRegionalFormat& HostFormat() { return TRegionalFormat::SystemDefault(); }

}  // namespace tovem::task_frame
