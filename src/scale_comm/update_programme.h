#pragma once
// The firmware updater, as the device item holds it. For now it keeps the
// status handler and the terminate request; the download itself comes with
// the firmware task. Until then Download reports failure without touching
// the file or the scale.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "scale_comm/scale_types.h"
#include "scale_comm/uprogramme_event.h"

namespace tovem {

class TUpdateprogramme {
 public:
  using StatusHandler = std::function<void(const TUProgrammeEventAge& e)>;

  // Sends a firmware file to the scale over its own transport.
  bool Download(TCommunicationMode mode, const std::string& file, const std::string& commname,
                const std::string& host, int32_t baudrate);
  void SetStatusHandler(StatusHandler handler);

  // Set by the device's cancel (from any thread), cleared where a download
  // starts.
  void SetTerminate(bool value) { terminate_.store(value); }
  bool Terminate() const { return terminate_.load(); }

 private:
  std::mutex mutex_;
  StatusHandler handler_;
  std::atomic<bool> terminate_{false};
};

}  // namespace tovem
