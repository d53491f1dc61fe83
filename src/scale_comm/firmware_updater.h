#pragma once
// TUpdateprogramme: the firmware updater a device owns. It reads the host's
// firmware file, chooses what to send (the image part of an "UPDATE8K"
// file, or a plain image as it is), configures its TUProgramme for the
// device's link and runs it. The chosen image stays in memory: downloads of
// several devices at once never share a staging file.
//
// Threads: Download runs in the task's thread; SetTerminate may be called
// from any thread.
#include <cstdint>
#include <string>

#include "data/scale_types.h"
#include "scale_comm/firmware_download.h"
#include "scale_comm/firmware_file.h"
#include "scale_comm/firmware_status.h"

namespace tovem {

class TUpdateprogramme {
 public:
  using StatusHandler = TUProgramme::StatusHandler;

  static constexpr int32_t kPort = 5001;
  static constexpr int32_t kRetrycount = 5;
  static constexpr int32_t kRetryInterval = 1500;  // ms

  // Sends a firmware file to the scale over a transport of its own. False
  // when the download failed (its status records say how). Throws
  // FirmwareFileError for a file that cannot be read, a header whose first
  // part runs past the end of the file, or a file that holds no image.
  bool Download(TCommunicationMode mode, const std::string& file, const std::string& commname,
                const std::string& host, int32_t baudrate);
  // Every status record of a download goes to the handler, in the
  // downloading thread.
  void SetStatusHandler(StatusHandler handler) { programme_.SetStatusHandler(std::move(handler)); }

  // The device's cancel. A download clears it when it starts.
  void SetTerminate(bool value) { programme_.SetTerminate(value); }
  bool Terminate() const { return programme_.Terminate(); }

  TUProgramme& Programme() { return programme_; }

 private:
  TProgramk517 reader_;
  TUProgramme programme_;
};

}  // namespace tovem
