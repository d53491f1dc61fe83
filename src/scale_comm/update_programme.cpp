/*
 * Holds the updater's status handler, swapped under a mutex, and a terminate flag that each
 * Download call clears, so an earlier cancel does not carry over.
 */
#include "scale_comm/update_programme.h"

namespace tovem {

bool TUpdateprogramme::Download(TCommunicationMode mode, const std::string& file, const std::string& commname,
                                const std::string& host, int32_t baudrate) {
  (void)mode;
  (void)file;
  (void)commname;
  (void)host;
  (void)baudrate;
  terminate_.store(false);
  return false;
}

void TUpdateprogramme::SetStatusHandler(StatusHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

}  // namespace tovem
