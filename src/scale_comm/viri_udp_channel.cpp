#include "scale_comm/viri_udp_channel.h"

#include <algorithm>
#include <chrono>

#include "data/tovemencode.h"
#include "platform/debug_log.h"
#include "platform/tuning.h"

namespace tovem {

namespace {

using platform::Chunk;
using platform::WaitResult;

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A header whose start byte and header sum are right: the sender is a VIRI
// device and the machine id field can be trusted.
bool HeaderAddsUp(std::span<const uint8_t> bytes) {
  if (bytes.size() < static_cast<size_t>(kViriHeaderSize)) return false;
  if (bytes[0] != 0xAA && bytes[0] != 0xAB) return false;
  return TTovemencode::Sum8(bytes.first(12)) == bytes[12];
}

}  // namespace

void TViriUdpChannel::Open(const TViriLinkSettings& settings) {
  if (settings.port < 0 || settings.port > 65535)
    throw platform::TransportError("Invalid UDP port " + std::to_string(settings.port));
  scale_address_ = platform::CanonicalIPv4(settings.host);
  scale_port_ = static_cast<uint16_t>(settings.port);
  udp_.SetRemote(scale_address_, scale_port_);
  udp_.Open();
}

void TViriUdpChannel::Close() {
  udp_.Close();
  stream_.clear();
}

TViriTryPolicy TViriUdpChannel::Tries(int32_t retry_count) const {
  TViriTryPolicy p;
  p.sends = retry_count + 1;
  p.retry_number = retry_count;
  p.log_before_send_error = false;
  return p;
}

void TViriUdpChannel::BeginExchange(const TccViriCommand& row) {
  row_ = &row;
  stream_.clear();
  // What came before this exchange, a late copy of an earlier reply above
  // all, is no answer to it.
  udp_.Drain();
}

void TViriUdpChannel::EndExchange() { row_ = nullptr; }

TViriSent TViriUdpChannel::Send(std::span<const uint8_t> bytes, bool, std::string& error) {
  if (bytes.size() >= static_cast<size_t>(kViriHeaderSize))
    request_address_ = static_cast<uint16_t>(bytes[7] << 8 | bytes[8]);
  try {
    // A port-unreachable makes Send give false: no answer will come, and
    // a try simply runs out.
    return udp_.Send(bytes.data(), bytes.size()) ? TViriSent::kSent : TViriSent::kLost;
  } catch (const platform::TransportError& e) {
    error = e.what();
    return TViriSent::kFailed;
  }
}

TViriAwait TViriUdpChannel::AwaitReply(int32_t timeout_ms, std::string& error) {
  try {
    platform::Deadline deadline =
        platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(std::max(timeout_ms, 0))));
    for (;;) {
      WaitResult r = udp_.Wait(deadline, &link_.Cancel());
      if (r == WaitResult::kCancelled) return TViriAwait::kCancelled;
      if (r != WaitResult::kReady) return TViriAwait::kNoReply;
      Chunk c;
      if (!udp_.Receive(c)) continue;
      // Only the scale's own port answers; anything else is not even
      // looked at.
      if (!FromScale(c)) continue;
      // A notification is a frame like any other here: it answers nothing,
      // and nothing is sent back.
      bool stale = false;
      if (TakeReply(c, stale)) return TViriAwait::kReply;
      // The late answer to an earlier block says nothing about this one:
      // its own answer may still come within the wait.
      if (stale) continue;
      return TViriAwait::kNoReply;
    }
  } catch (const std::exception& e) {
    // A receive that failed, or a log line that could not be written.
    error = e.what();
    return TViriAwait::kFailed;
  }
}

bool TViriUdpChannel::FromScale(const Chunk& c) const {
  return c.from.address == scale_address_ && c.from.port == scale_port_;
}

bool TViriUdpChannel::TakeReply(const Chunk& c, bool& stale) {
  // A datagram that begins a frame of its own is a new reply: the rest of
  // a reply cut short before it would otherwise hold every later reply of
  // this exchange in front of itself.
  if (HeaderAddsUp(c.bytes)) stream_.clear();
  stream_.insert(stream_.end(), c.bytes.begin(), c.bytes.end());
  THecrprotocol& frame = link_.ReplyFrame();
  if (HeaderAddsUp(stream_)) link_.SetMachineId(std::to_string(BigEndian32(stream_.data() + 1)));
  frame.ALength = static_cast<int32_t>(stream_.size());
  bool replied = false;
  if (frame.Unpack(stream_)) {
    int32_t scale_code = -1;
    replied = row_ && MatchReply(*row_, frame, scale_code);
    if (scale_code >= 0) link_.Raise(scale_code);
    // An upload's data reply names its block: one that names another block
    // is a late copy of an earlier answer (its try ran out, the block was
    // asked again), and taking it would put that block's records in place
    // of this one's.
    if (replied && row_->Status == ifUpload && frame.command == row_->Command && frame.Address != request_address_) {
      replied = false;
      stale = true;
    }
    platform::AppendDebugLog(frame.Log);
    stream_.clear();
  } else {
    platform::AppendDebugLog(frame.Log);
    link_.Raise(frame.ErrorID);
    if (frame.ErrorID != kViriErrShort && frame.ErrorID != kViriErrIncomplete) stream_.clear();
  }
  return replied;
}

}  // namespace tovem
