#include "scale_comm/firmware_updater.h"

#include <utility>

namespace tovem {

namespace {

// Gives the image's memory back and closes the transport however the
// download ends.
class DownloadScope {
 public:
  explicit DownloadScope(TUProgramme& p) : p_(p) {}
  ~DownloadScope() {
    p_.Close();
    p_.Image.clear();
    p_.Image.shrink_to_fit();
  }
  DownloadScope(const DownloadScope&) = delete;
  DownloadScope& operator=(const DownloadScope&) = delete;

 private:
  TUProgramme& p_;
};

}  // namespace

bool TUpdateprogramme::Download(TCommunicationMode mode, const std::string& file, const std::string& commname,
                                const std::string& host, int32_t baudrate) {
  reader_.SourceFile = file;
  const uint8_t result = reader_.Analyse();
  const size_t file_size =
      reader_.IsUpdateFile() ? TProgramk517::kHeaderSize + reader_.Part1.size() + reader_.Part2.size()
                             : reader_.Part2.size();
  if (reader_.IsUpdateFile() && result != kFirmwareAnalysed) {
    // A two-part file whose parts do not check out is no image, and sent
    // whole its header would land in the scale's program memory.
    reader_.Part1.clear();
    reader_.Part2.clear();
    programme_.DoStatus(uprogramme_text::kNotValid, static_cast<int32_t>(file_size), kStatusFailed, 0);
    return false;
  }
  reader_.Part1.clear();
  if (reader_.Part2.empty()) throw FirmwareFileError("the firmware file " + file + " holds no image");

  DownloadScope scope(programme_);
  programme_.ComMode = mode;
  programme_.CommName = commname;
  TBaudRate rate;
  if (BaudRateFromValue(baudrate, rate)) programme_.BaudRate = rate;
  programme_.Port = kPort;
  programme_.Host = host;
  programme_.Retrycount = kRetrycount;
  programme_.RetryInterval = kRetryInterval;
  programme_.FileName = file;
  programme_.Image = std::move(reader_.Part2);
  reader_.Part2.clear();

  programme_.Open();
  return programme_.Run();
}

}  // namespace tovem
