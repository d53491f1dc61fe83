/*
 * Runs P-Bus exchanges with a scale over UDP or a serial line. A command and the shared Data block
 * become a frame, Transmit puts it on the transport that Mode selects, and WaitReply feeds what
 * arrives into a state machine until a reply is complete, the time is up or a cancel lands. Send
 * expects a single accept byte; Request expects a whole frame and leaves its data in Data. The
 * Feed methods judge incoming bytes by expect_frame_ and echo_, so these must be set before the
 * wait.
 */
#include "scale_comm/pbus.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/debug_log.h"
#include "platform/text.h"
#include "platform/tuning.h"

namespace tovem {

using platform::Chunk;
using platform::WaitResult;

namespace {

// Bytes of a UDP datagram that the link looks at.
constexpr size_t kMaxUdpRead = 313;
constexpr int kWakeUpBaud = 150;
constexpr int kSerialConnectTries = 10;

}  // namespace

TPBusComm::TPBusComm() { serial_.SetBaudRate(BaudRateValue(baud_rate_)); }

TPBusComm::~TPBusComm() {
  serial_.Close();
  udp_.Close();
}

// Counts retries after the first try: 3 allows up to four frames.
void TPBusComm::SetRetryCount(int count) { retry_count_ = static_cast<uint8_t>(std::clamp(count, 0, 10)); }

void TPBusComm::SetBaudRate(TBaudRate value) {
  baud_rate_ = value;
  SetPortRate(BaudRateValue(value));
}

// Changes only the port, not baud_rate_, so that Connect can search other rates and still return
// to the chosen one.
void TPBusComm::SetPortRate(int baud) { serial_.SetBaudRate(baud); }

platform::LocalDateTime TPBusComm::Now() const { return platform::LocalNow(); }

// ------------------------------------------------------------------ trace

void TPBusComm::TraceBytes(const char* title, const uint8_t* bytes, size_t count) {
  if (!TraceOn) return;
  Trace.emplace_back(title);
  std::string line;
  for (size_t i = 0; i < count; ++i) {
    platform::AppendHex(line, bytes[i]);
    line += ' ';
    if ((i + 1) % 16 == 0) {
      Trace.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) Trace.push_back(line);
  Trace.emplace_back();
}

void TPBusComm::TraceRetry(int n) {
  if (!TraceOn) return;
  Trace.emplace_back();
  Trace.push_back("Retry:" + std::to_string(n));
}

// --------------------------------------------------------------- transport

platform::Transport& TPBusComm::ActiveTransport() {
  if (Mode == tmTCPIP) return udp_;
  return serial_;
}

void TPBusComm::EnsureUdp() {
  // The remote may have changed since the last exchange.
  udp_.SetRemote(remote_host_, remote_port_);
  udp_.Open();
}

void TPBusComm::Transmit(const uint8_t* bytes, size_t count, bool cancellable) {
  TraceBytes(">>>>>>Send data<<<<<<<<", bytes, count);
  if (Mode == tmTCPIP) {
    EnsureUdp();
    // Drops late answers to an earlier try, which would otherwise pass for this one's.
    udp_.Drain();
    udp_.Send(bytes, count);
    return;
  }
  serial_.Drain();
  // Returns once the frame is on the wire, so that the reply time counts
  // from there and a rate switch that follows cannot cut it.
  write_failed_ = !serial_.Send(bytes, count, cancellable ? &cancel_ : nullptr);
}

// Over UDP the bare frame goes out and the sum is ignored; a serial frame is packed with its sum
// and followed by a trailer byte. The result says nothing about a failed write: that shows in
// write_failed_, which WaitReply reads.
bool TPBusComm::TransmitPayload(const TPBusFrame& payload, uint16_t sum, bool cancellable) {
  if (Mode == tmTCPIP) {
    Transmit(payload.bytes.data(), payload.bytes.size(), cancellable);
    return true;
  }
  auto frame = PackSerial(payload, sum);
  std::array<uint8_t, kPBusSerialSize + 1> out;
  std::copy(frame.begin(), frame.end(), out.begin());
  out[kPBusSerialSize] = kPBusTrailer;
  Transmit(out.data(), out.size(), cancellable);
  return true;
}

// ---------------------------------------------------------------- waiting

void TPBusComm::ResetReply() {
  // The cancel flag is left alone: a cancel between two tries must end the
  // operation, not be forgotten by the next wait.
  reply_byte_ = 0;
  rx_pos_ = 0;
  rx_state_ = RxState::kWaiting;
  // An identify reply over UDP may stop after 256 bytes; these zeros then stand for its last
  // three.
  rx_.fill(0);
}

// Waits for one reply and returns 1 for accepted, -1 for refused, 2 for a whole frame, -2 for
// silence or a failed serial write and -3 for a cancel, which outranks a reply already received. A
// serial broadcast turns silence into 1.
int32_t TPBusComm::WaitReply(int32_t interval_ms) {
  ResetReply();
  if (Mode == tmRS232 && write_failed_) return -2;
  // One deadline covers the whole wait, so stray bytes cannot prolong it.
  platform::Deadline deadline =
      platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(std::max(interval_ms, 0))));
  platform::Transport& t = ActiveTransport();
  bool timed_out = false;
  while (rx_state_ != RxState::kComplete) {
    WaitResult r = t.Wait(deadline, &cancel_);
    if (r == WaitResult::kCancelled) break;
    if (r != WaitResult::kReady) {
      timed_out = true;
      break;
    }
    Chunk chunk;
    while (rx_state_ != RxState::kComplete && t.Receive(chunk)) Feed(chunk);
  }
  if (cancel_.IsSet()) return -3;
  if (reply_byte_ == kPBusRefused) return -1;
  if (reply_byte_ == kPBusAccepted) return 1;
  // A complete frame leaves reply_byte_ at 0 and so ends here.
  if (!timed_out) return 2;
  if (Mode == tmRS232 && BroadCast) return 1;
  return -2;
}

void TPBusComm::Feed(const Chunk& chunk) {
  if (rx_state_ == RxState::kComplete) return;
  if (Mode == tmTCPIP)
    FeedUdp(chunk);
  else
    FeedSerial(chunk);
}

void TPBusComm::FeedUdp(const Chunk& chunk) {
  // Only the scale's own address answers; the endpoint routes by address
  // already, this keeps the link honest on its own.
  std::string remote;
  try {
    remote = platform::CanonicalIPv4(remote_host_);
  } catch (const platform::TransportError&) {
    // With a host that is no valid address nothing is heard, and the wait runs to its deadline.
    return;
  }
  if (chunk.from.address != remote) return;
  rx_state_ = RxState::kReceiving;
  size_t n = std::min(chunk.bytes.size(), kMaxUdpRead);
  if (!expect_frame_) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = chunk.bytes[i];
      if (b == kPBusAccepted || b == kPBusRefused) {
        reply_byte_ = b;
        rx_state_ = RxState::kComplete;
        TraceBytes(">>>>>>Receive data<<<<<<<<", &b, 1);
        return;
      }
    }
    return;
  }
  bool identify = echo_[0] == pbus::kControl && echo_[1] == pbus::kIdentify && echo_[2] == 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = chunk.bytes[i];
    rx_[static_cast<size_t>(rx_pos_)] = b;
    // The first three bytes must repeat the request's; a mismatch drops the rest of this datagram.
    if (rx_pos_ < 3 && b != echo_[static_cast<size_t>(rx_pos_)]) {
      rx_pos_ = 0;
      return;
    }
    // rx_pos_ survives between datagrams: 200 bytes and then 59 fill positions 0 to 258 and
    // complete a frame. An identify reply is already complete at position 255.
    if (rx_pos_ == 258 || (identify && rx_pos_ == 255)) {
      rx_state_ = RxState::kComplete;
      TraceBytes(">>>>>>Receive data<<<<<<<<", rx_.data(), TPBusFrame::kSize);
      rx_pos_ = 0;
      return;
    }
    ++rx_pos_;
  }
}

void TPBusComm::FeedSerial(const Chunk& chunk) {
  rx_state_ = RxState::kReceiving;
  if (!expect_frame_) {
    for (uint8_t b : chunk.bytes) {
      if (b == kPBusAccepted || b == kPBusRefused) {
        reply_byte_ = b;
        rx_state_ = RxState::kComplete;
        TraceBytes(">>>>>>Receive data<<<<<<<<", &b, 1);
        return;
      }
    }
    return;
  }
  for (uint8_t b : chunk.bytes) {
    int32_t p = rx_pos_;
    // The position decides which byte fits: the start byte at 0, the echo at 1 to 3, bytes with
    // the top bit set at 4 to 299, the end byte at 300.
    bool take = (p == 0 && b == kPBusStart) || (p >= 1 && p <= 3 && b == echo_[static_cast<size_t>(p - 1)]) ||
                (p >= 4 && p <= 299 && b >= 0x80) || (p == 300 && b == kPBusEnd);
    if (!take) {
      // A byte out of place abandons the frame, but a start byte opens the next one at once, so a
      // cut-off frame does not cost the one behind it.
      rx_pos_ = 0;
      if (b == kPBusStart) {
        rx_[0] = b;
        rx_pos_ = 1;
      }
      continue;
    }
    rx_[static_cast<size_t>(p)] = b;
    if (p == 300) {
      rx_state_ = RxState::kComplete;
      TraceBytes(">>>>>>Receive data<<<<<<<<", rx_.data(), kPBusSerialSize);
      rx_pos_ = 0;
      return;
    }
    ++rx_pos_;
  }
}

// -------------------------------------------------------------- exchanges

bool TPBusComm::Send(uint8_t command, uint16_t param) { return SendCommand(command, param, false); }

bool TPBusComm::SendCommand(uint8_t command, uint16_t param, bool first_whole) {
  // The frame is built once, before the loop, so that retries repeat the same bytes.
  send_.Set(command, param, Data.data());
  send_sum_ = Mode == tmRS232 ? PBusSum(send_) : 0;
  bool ok = SendLoop(first_whole);
  if (Mode == tmRS232 && BroadCast) ++BroadcastCount;
  return ok;
}

// Sends send_ until it is accepted. With a retry count of 3, n runs from 0 to 3; a refusal is
// retried like silence. first_whole lets the first frame out despite a cancel and keeps the cancel
// from cutting it short.
bool TPBusComm::SendLoop(bool first_whole) {
  if (Mode == tmRS232 && BroadCast) {
    if (cancel_.IsSet() && !first_whole) return false;
    TransmitPayload(send_, send_sum_, !first_whole);
    expect_frame_ = false;
    return WaitReply(BroadCastInterval) >= 0;
  }
  for (int n = 0;; ++n) {
    const bool whole = first_whole && n == 0;
    if (cancel_.IsSet() && !whole) return false;  // nothing more goes out once cancelled
    if (n > 0) TraceRetry(n);
    TransmitPayload(send_, send_sum_, !whole);
    // Needed because an earlier Request leaves this true.
    expect_frame_ = false;
    int32_t r = WaitReply(RetryInterval);
    if (r == 1) return true;
    if (cancel_.IsSet() || n >= retry_count_) return false;
  }
}

// Data holds the request going in and is replaced by the reply only on success, so after a failure
// the request is still there. A lone accept or refuse byte does not end the wait, because only a
// whole frame counts.
bool TPBusComm::Request(uint8_t command, uint16_t param) {
  request_.Set(command, param, Data.data());
  request_sum_ = Mode == tmRS232 ? PBusSum(request_) : 0;
  TPBusFrame reply;
  for (int n = 0;; ++n) {
    if (cancel_.IsSet()) return false;
    bad_sum_ = false;
    if (n > 0) TraceRetry(n);
    expect_frame_ = true;
    // The answer must repeat the request's first three bytes, as they go
    // over the wire.
    if (Mode == tmRS232) {
      send_ = request_;
      send_sum_ = request_sum_;
      auto packed = PackSerial(send_, send_sum_);
      // Index 0 is the start byte, so the echo begins at 1, matching FeedSerial's positions 1 to
      // 3.
      echo_ = {packed[1], packed[2], packed[3]};
    } else {
      echo_ = {request_.bytes[0], request_.bytes[1], request_.bytes[2]};
    }
    TransmitPayload(request_, request_sum_);
    int32_t r = WaitReply(RetryInterval);
    if (r == 2) {
      if (Mode == tmTCPIP) {
        // No sum is checked over UDP; the data starts after three bytes of command and parameter.
        std::memcpy(Data.data(), rx_.data() + 3, TPBusFrame::kDataSize);
        return true;
      }
      TPBusSerialFrame frame;
      std::copy(rx_.begin(), rx_.end(), frame.begin());
      uint16_t sum = 0;
      // A frame that fails to unpack counts as no answer and leads to the next try.
      bad_sum_ = !UnpackSerial(frame, reply, sum);
      if (!bad_sum_) {
        std::memcpy(Data.data(), reply.Data(), TPBusFrame::kDataSize);
        return true;
      }
    }
    if (cancel_.IsSet() || n >= retry_count_) return false;
  }
}

// ------------------------------------------------------ open and commands

void TPBusComm::SetOpen(bool open) {
  if (open) {
    // Over UDP, opening only clears the trace; EnsureUdp opens the socket when a frame is sent.
    if (Mode == tmRS232) {
      serial_.SetName(CommName);
      serial_.Close();
      try {
        serial_.Open();
      } catch (const platform::TransportError& e) {
        // No message box from a library: the text goes to the log and the
        // error to the caller.
        platform::AppendDebugLog("Error opening " + CommName + "!\r\nplease select other ports.");
        platform::AppendDebugLog(e.what());
        throw;
      }
      write_failed_ = false;
    }
    Trace.clear();
    return;
  }
  if (Mode == tmRS232) serial_.Close();
  // Also closed in serial mode, so a socket from earlier UDP use does not linger.
  udp_.Close();
}

// Over UDP sn is the scale's address, which becomes the remote host, and Data is overwritten. Over
// a serial line Data stays as it is, and the frame is tried at one rate after another, because the
// scale may be listening at a rate other than the chosen one. A broadcast goes out once, at the
// chosen rate.
bool TPBusComm::Connect(uint32_t sn) {
  ConnectFields f;
  f.sn = sn;
  f.time = Now();
  if (Mode == tmTCPIP) {
    SetRemoteHost(FormatSN(sn, true));
    FillConnectData(Data.data(), f);
    return Send(pbus::kControl, pbus::kConnect);
  }
  f.serial = true;
  f.rate = baud_rate_;
  f.broadcast = BroadCast;
  f.scale_type = BroadCastScaleType;
  std::array<uint32_t, 56> sns{};
  if (BroadCast) {
    for (size_t i = 0; i < BroadcastList.size(); ++i) {
      BroadcastList[i].Answered = 0;
      sns[i] = BroadcastList[i].SN;
    }
    f.broadcast_sns = sns.data();
  }
  std::array<uint8_t, TPBusFrame::kDataSize> data{};
  FillConnectData(data.data(), f);
  send_.Set(pbus::kControl, pbus::kConnect, data.data());
  send_sum_ = PBusSum(send_);
  expect_frame_ = false;
  if (BroadCast) {
    if (cancel_.IsSet()) return false;
    SetPortRate(BaudRateValue(baud_rate_));
    TransmitPayload(send_, send_sum_);
    if (WaitReply(BroadCastInterval) < 0) return false;
    // Starts the count that SendCommand raises with each later serial broadcast.
    BroadcastCount = 0;
    return true;
  }
  for (int n = 0; n < kSerialConnectTries; ++n) {
    if (cancel_.IsSet()) return false;
    if (n > 0) TraceRetry(n);
    SetPortRate(PBusRateTable[static_cast<size_t>(n) % PBusRateTable.size()]);
    TransmitPayload(send_, send_sum_);
    expect_frame_ = false;
    if (WaitReply(RetryInterval) == 1) {
      // The accept came at the rate just tried; the exchanges that follow use the chosen one.
      SetPortRate(BaudRateValue(baud_rate_));
      return true;
    }
    if (cancel_.IsSet()) return false;
  }
  return false;
}

bool TPBusComm::TimeSync(uint32_t sn) {
  FillTimeSyncData(Data.data(), sn, Now());
  // Every close sends it, also a close that a cancel catches up with, so
  // whether the scale learns the clock must not hang on the moment a
  // cancel lands: its first frame always goes out whole. A cancel ends
  // only the wait for the answer, and no retry follows it.
  return SendCommand(pbus::kControl, pbus::kTimeSync, true);
}

// Puts value into the first two data bytes, low byte first: 0x1234 gives 34 12, then 57. The block
// stays in Data after the call, and the firmware download's start frame keeps that third byte.
bool TPBusComm::BeginProgramDownload(uint16_t value) {
  Data.fill(0);
  platform::StoreLe16(Data.data(), value);
  Data[2] = 0x57;  // 'W'
  return Send(pbus::kProgram, pbus::kProgramStart);
}

bool TPBusComm::EndProgramDownload(uint16_t value) {
  Data.fill(0);
  platform::StoreLe16(Data.data(), value);
  return Send(pbus::kProgram, pbus::kProgramEnd);
}

bool TPBusComm::WakeUp() {
  if (Mode == tmTCPIP) return true;
  // The cancel flag stays as it is: clearing it here would swallow a
  // cancel of the firmware download that calls this.
  if (cancel_.IsSet()) return false;
  // The port stays at this rate after the pulse, until SetBaudRate or a serial Connect changes it.
  SetPortRate(kWakeUpBaud);
  static const uint8_t pulse[4] = {0x00, 0x00, 0xFF, 0xFF};
  Transmit(pulse, sizeof pulse);
  if (!Delay(500)) return false;
  return !cancel_.IsSet();
}

// A cancel already set ends this at once, and a later one cuts the sleep short. A negative time
// counts as zero.
bool TPBusComm::Delay(int32_t ms) {
  auto deadline = platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(std::max(ms, 0))));
  if (cancel_.IsSet()) return false;
  return cancel_.SleepUntil(deadline);
}

}  // namespace tovem
