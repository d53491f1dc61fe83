#pragma once
// TPBusComm: the P-Bus link of the older scales, also borrowed for single
// exchanges by identification, the VIRI link's closing time sync and the
// serial firmware download. One exchange moves one 259-byte payload and
// waits for the answer: over UDP on the process-wide endpoint of local port
// 5001, or 7-bit packed over a serial port.
//
// Everything runs in the calling thread; only Cancel, ClearCancel and
// Cancelled may be called from another thread. Cancel stays in force until
// ClearCancel, which the owner calls where an operation starts (a task's
// open, a transfer's start), so that a cancel between two tries is not lost.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cancel.h"
#include "platform/serial.h"
#include "platform/udp.h"
#include "scale_comm/pbus_frame.h"

namespace tovem {

class TPBusComm {
 public:
  TPBusComm();
  ~TPBusComm();
  TPBusComm(const TPBusComm&) = delete;
  TPBusComm& operator=(const TPBusComm&) = delete;

  // ---------------------------------------------------------- settings
  std::string CommName;
  bool BroadCast = false;
  TBroadCastScaleType BroadCastScaleType = tbs1024;
  int32_t BroadCastInterval = 200;  // ms
  int32_t RetryInterval = 800;      // ms
  TMode Mode = tmRS232;

  uint8_t RetryCount() const { return retry_count_; }
  void SetRetryCount(int count);  // kept within 0..10
  TBaudRate BaudRate() const { return baud_rate_; }
  // Also sets the serial port's rate.
  void SetBaudRate(TBaudRate value);

  // Where UDP datagrams go; only datagrams from RemoteHost count as answers.
  std::string RemoteHost() const { return remote_host_; }
  void SetRemoteHost(const std::string& host) { remote_host_ = host; }
  uint16_t RemotePort() const { return remote_port_; }
  void SetRemotePort(uint16_t port) { remote_port_ = port; }

  // Data of the next command, and the reply data of a request.
  std::array<uint8_t, TPBusFrame::kDataSize> Data{};

  bool TraceOn = false;
  std::vector<std::string> Trace;

  struct TBroadcastEntry {
    uint32_t SN = 0;
    uint8_t Answered = 0;
  };
  std::array<TBroadcastEntry, 56> BroadcastList{};
  int32_t BroadcastCount = 0;

  // --------------------------------------------------------- exchanges
  // A command built from Data; true when the scale accepted it. Transport
  // faults that a retry cannot cure throw platform::TransportError.
  bool Send(uint8_t command, uint16_t param);
  // A request built from Data; on true Data holds the reply's data.
  bool Request(uint8_t command, uint16_t param);
  // Answer of the last transmission: 1 accepted, -1 refused, 2 reply frame
  // complete, -2 no answer in time, -3 cancelled.
  int32_t WaitReply(int32_t interval_ms);

  // Opens (true) or closes the serial port; over UDP opening only clears
  // the trace and closing gives the shared endpoint back. A serial port that
  // cannot be opened is written to "Debug.log" and throws TransportError.
  void SetOpen(bool open);
  bool Connect(uint32_t sn);
  // Sent by every close: its first frame goes out whole even when a cancel
  // is pending or comes meanwhile; a cancel ends only the wait for the
  // answer, and no retry follows.
  bool TimeSync(uint32_t sn);
  bool BeginProgramDownload(uint16_t value);
  bool EndProgramDownload(uint16_t value);
  bool WakeUp();
  // Waits Ms (test-scaled) on the steady clock; false when cancelled.
  bool Delay(int32_t ms);

  void Cancel() { cancel_.Set(); }
  void ClearCancel() { cancel_.Clear(); }
  bool Cancelled() const { return cancel_.IsSet(); }

  // Frame builders, public for the tests.
  const TPBusFrame& SendPayload() const { return send_; }
  // Rate the serial port is set to now.
  int PortBaud() const { return serial_.BaudRate(); }

 private:
  enum class RxState { kWaiting, kReceiving, kComplete };

  // first_whole: the first frame goes out, and whole, whatever cancel is
  // pending or comes while it is written.
  bool SendCommand(uint8_t command, uint16_t param, bool first_whole);
  bool SendLoop(bool first_whole);
  bool TransmitPayload(const TPBusFrame& payload, uint16_t sum, bool cancellable = true);
  void Transmit(const uint8_t* bytes, size_t count, bool cancellable = true);
  platform::Transport& ActiveTransport();
  void EnsureUdp();
  void ResetReply();
  void Feed(const platform::Chunk& chunk);
  void FeedUdp(const platform::Chunk& chunk);
  void FeedSerial(const platform::Chunk& chunk);
  void SetPortRate(int baud);
  void TraceBytes(const char* title, const uint8_t* bytes, size_t count);
  void TraceRetry(int n);
  platform::LocalDateTime Now() const;

  uint8_t retry_count_ = 6;
  TBaudRate baud_rate_ = tbr9600;
  std::string remote_host_;
  uint16_t remote_port_ = platform::kPBusPort;

  platform::SerialPort serial_;
  platform::SharedUdpChannel udp_;
  platform::CancelSignal cancel_;

  TPBusFrame send_;
  uint16_t send_sum_ = 0;
  TPBusFrame request_;
  uint16_t request_sum_ = 0;

  std::array<uint8_t, kPBusSerialSize> rx_{};
  int32_t rx_pos_ = 0;
  RxState rx_state_ = RxState::kWaiting;
  bool expect_frame_ = false;
  std::array<uint8_t, 3> echo_{};
  uint8_t reply_byte_ = 0;
  bool bad_sum_ = false;
  bool write_failed_ = false;
};

}  // namespace tovem
