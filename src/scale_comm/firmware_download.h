#pragma once
// TUProgramme: sends a firmware image to a scale and reports every step in a
// status record. Over UDP it speaks its own 259-byte frames to the scale's
// port 5001 from a client socket of its own (never the shared P-Bus
// endpoint); over a serial port it drives a P-Bus link of its own through
// connect, start value, wake-up pulse, start frame, image blocks and end.
//
// Threads: a download runs in the calling thread. SetTerminate may be called
// from any thread; it ends a wait at once. The status handler runs in the
// downloading thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "data/scale_types.h"
#include "platform/cancel.h"
#include "platform/udp.h"
#include "scale_comm/firmware_status.h"
#include "scale_comm/pbus.h"

namespace tovem {

enum TProtocolMode : uint8_t { pmPRG1 = 0, pmPRG2 = 1 };

// The status texts, exactly as the host sees them.
namespace uprogramme_text {
inline constexpr char kOpenFail[] = "Open fail!";
inline constexpr char kProgress[] = "Download Program... ";
inline constexpr char kFail[] = "Download Program fail";
inline constexpr char kResetFail[] = "Reset ECR fail";
inline constexpr char kComplete[] = "Download Program complete";
inline constexpr char kNotValid[] = "Not a valid file!";
inline constexpr char kConnectionFail[] = "Connection fail";
inline constexpr char kPulseFail[] = "Pulse fail";
inline constexpr char kDisconnectFail[] = "Disconnect fail";
// "Open " + port name + "fail!" (no blank before "fail!").
std::string SerialOpenFail(const std::string& comm_name);
}  // namespace uprogramme_text

inline constexpr int32_t kStatusFailed = 0;
inline constexpr int32_t kStatusComplete = 1;
inline constexpr int32_t kStatusProgress = 2;

class TUProgramme {
 public:
  using StatusHandler = std::function<void(const TUProgrammeEventAge& e)>;

  static constexpr uint8_t kFirmwareCommand = 15;
  static constexpr size_t kFrameSize = 259;
  static constexpr size_t kBlockSize = 256;
  // Over UDP the image starts at this file offset, as block 32.
  static constexpr size_t kUdpImageOffset = 8192;
  // Over a serial port the image starts here, as block parameter 16.
  static constexpr size_t kSerialImageOffset = 4096;
  static constexpr uint16_t kStartBlock = 0;
  static constexpr uint16_t kResetBlock = 1;
  static constexpr int kFrameTries = 4;
  static constexpr int kFrameWaitMs = 3000;
  static constexpr int kSettleMs = 350;  // after the start frame
  static constexpr uint32_t kSerialSN = 1234;

  TUProgramme();
  ~TUProgramme();
  TUProgramme(const TUProgramme&) = delete;
  TUProgramme& operator=(const TUProgramme&) = delete;

  // ------------------------------------------------------------ settings
  TProtocolMode ProtocolMode = pmPRG1;  // kept, never read
  TCommunicationMode ComMode = cmUDP;
  // Restarts allowed after the scale refused the first image block.
  int32_t Retrycount = 0;
  int32_t RetryInterval = 0;  // ms, the serial link's reply wait
  std::string CommName;
  TBaudRate BaudRate = tbr9600;
  std::string Host;
  int32_t Port = 0;
  // The file the image came from; read by Run only when Image is empty.
  std::string FileName;
  // The bytes to send.
  std::vector<uint8_t> Image;

  bool Active() const { return active_; }

  void SetStatusHandler(StatusHandler handler);

  // Cancel: true ends the download between frames, and a wait at once.
  void SetTerminate(bool value);
  bool Terminate() const { return terminate_.IsSet(); }

  // ---------------------------------------------------------- operations
  // UDP: a client socket aimed at Host:Port. Serial: the link opened on
  // CommName at BaudRate with Retrycount and RetryInterval. Any error leaves
  // Active false.
  void Open();
  // Clears Terminate, then downloads by ComMode. Every run ends with one
  // record of status 0 or 1, and its result is true exactly when that
  // record is "Download Program complete".
  bool Run();
  // Never throws.
  void Close();

  void DoStatus(const std::string& msg, int32_t total, int32_t status, int32_t position);

  // One UDP frame: command, block (low byte first) and `len` bytes of the
  // frame buffer, sent up to 4 times; true when the scale's address answers
  // with the single byte 0x02. Nothing goes once Terminate is set.
  bool SendFrame(uint8_t command, uint16_t block, size_t len);
  // Data part of the frame buffer, 256 bytes.
  uint8_t* FrameData() { return frame_.data() + 3; }

  // The P-Bus link of the serial path, for the tests.
  TPBusComm& Link() { return pbus_; }

 private:
  bool DownloadUdp();
  bool DownloadSerial();
  void LoadImage(std::vector<uint8_t>& image);

  std::mutex handler_mutex_;
  StatusHandler handler_;
  TUProgrammeEventAge record_;
  bool final_reported_ = false;

  bool active_ = false;
  platform::CancelSignal terminate_;
  platform::UdpSocket udp_;
  std::string scale_address_;  // canonical form of Host, the only sender heard
  TPBusComm pbus_;
  std::array<uint8_t, kFrameSize> frame_{};
};

}  // namespace tovem
