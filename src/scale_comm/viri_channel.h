#pragma once
// The inner parts of the VIRI link (TViriLink, viri_link.h): its settings,
// the reply rules that hold on every transport, and the one interface
// behind which a transport sends a request and awaits its reply, with its
// own count of tries. TViriLink runs the tries; a channel per transport
// (viri_udp_channel.h, viri_serial_reader.h) knows how replies arrive.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cancel.h"
#include "data/scale_types.h"
#include "scale_comm/viri_commands.h"
#include "scale_comm/viri_frame.h"

namespace tovem {

inline constexpr int32_t kViriScalePort = 5002;
// Unasked frames from the scale: 0x5008 in a poScale frame, 0x8300 in a
// poOpBox frame.
inline constexpr uint16_t kViriScaleNotify = 0x5008;
inline constexpr uint16_t kViriOpBoxNotify = 0x8300;
// What answers a 0x8300 notification: two raw bytes, no frame.
inline constexpr uint8_t kViriOpBoxAnswer[2] = {0x10, 0x06};

// Everything the host may set on a link; read and written as one copy.
struct TViriLinkSettings {
  std::string host;        // the scale's address (UDP and identification)
  std::string comm_name;   // serial port name
  int32_t baud = 0;        // serial rate; 0: the port keeps its own
  int32_t timeout = 500;   // reply time-out of one try, ms
  int32_t retry = 3;
  int32_t port = kViriScalePort;
  TCommunicationMode mode = cmCOM;
};

// How many times one request goes out, and what the "Retry:" line after a
// failed try says.
struct TViriTryPolicy {
  int32_t sends = 0;
  // The number every "Retry:" line carries; without it, the number of the
  // failed try counting from 0.
  std::optional<int32_t> retry_number;
  // Whether a failed send is written to "Debug.log" before its event 50007
  // is raised, or after.
  bool log_before_send_error = false;

  std::string RetryLine(int32_t attempt) const {
    return "Retry:" + std::to_string(retry_number.value_or(attempt));
  }
};

enum class TViriNotice { kNone, kScale, kOpBox };

TViriNotice NoticeOf(const THecrprotocol& frame);
// The data bytes of an unpacked frame.
std::vector<uint8_t> DataOf(const THecrprotocol& frame);
// Whether a frame answers the command. An error reply never does; it
// yields the scale's code (else -1) only when it carries one: four data
// bytes at least, the second of them "E".
bool MatchReply(const TccViriCommand& current, const THecrprotocol& frame, int32_t& scale_code);
// The acknowledgement of a notification, packed in `frame`: a poScale
// frame with the notification's machine id, address 0, parameter 0 and no
// data.
std::vector<uint8_t> PackAck(THecrprotocol& frame, const std::string& machine_id);

// What a channel reaches of its link. Raise and RaiseNotify call the link's
// events in the calling thread.
class TViriLinkHooks {
 public:
  virtual void Raise(int32_t code) = 0;
  virtual void RaiseNotify(TViriNotice notice, const std::vector<uint8_t>& data) = 0;
  virtual void SetMachineId(std::string id) = 0;
  // The link's frame object: it holds the reply taken.
  virtual THecrprotocol& ReplyFrame() = 0;
  // The link's cancel request; every wait ends at once when it is set.
  virtual const platform::CancelSignal& Cancel() const = 0;
  // Whether replies are checked by header sum and CRC.
  virtual bool CheckFrames() const = 0;

 protected:
  ~TViriLinkHooks() = default;
};

enum class TViriSent {
  kSent,
  kLost,       // went nowhere without a fault of ours (nobody at the port)
  kCancelled,  // a cancel came before it went out; it never will
  kFailed,     // could not go out; the reason is given
};

enum class TViriAwait {
  kReply,      // the matching reply is in the link's frame object
  kNoReply,    // the try ran out
  kCancelled,
  kFailed,     // the transport failed; the reason is given
};

// One transport of a link. All calls but the constructor's come from the
// thread of the task that holds the link's exchange lock.
class TViriReplyChannel {
 public:
  virtual ~TViriReplyChannel() = default;

  // Throws platform::TransportError when the transport cannot be opened.
  virtual void Open(const TViriLinkSettings& settings) = 0;
  virtual void Close() = 0;

  virtual TViriTryPolicy Tries(int32_t retry_count) const = 0;

  // Around the tries of one request for `row`; Begin comes before the
  // request is packed.
  virtual void BeginExchange(const TccViriCommand& row) = 0;
  virtual void EndExchange() = 0;

  // One unit onto the transport, whole: a request, a raw send. With
  // `cancellable`, a cancel may stop it before it goes out.
  virtual TViriSent Send(std::span<const uint8_t> bytes, bool cancellable, std::string& error) = 0;

  // Waits for the reply to the try just sent, for the time-out as this
  // transport counts it.
  virtual TViriAwait AwaitReply(int32_t timeout_ms, std::string& error) = 0;
};

}  // namespace tovem
