#pragma once
// The VIRI link over UDP: requests go to the scale's port (5002 by
// default) from a socket of the link's own, and each try reads the replies
// that come back in its thread, within the try's time-out. Only datagrams
// from the scale's address and port count at all. Notifications are not
// answered here: a notification that comes while a try waits is a frame
// that does not match, so the try fails. Every parse of what came
// in a try is written to "Debug.log", and an undecodable reply raises its
// ErrorID; a reply cut short is kept for the next datagram of the
// exchange.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/udp.h"
#include "scale_comm/viri_channel.h"

namespace tovem {

class TViriUdpChannel final : public TViriReplyChannel {
 public:
  explicit TViriUdpChannel(TViriLinkHooks& link) : link_(link) {}

  void Open(const TViriLinkSettings& settings) override;
  void Close() override;
  // RetryCount + 1 sends; every "Retry:" line carries RetryCount.
  TViriTryPolicy Tries(int32_t retry_count) const override;
  // Discards what has come since the last exchange.
  void BeginExchange(const TccViriCommand& row) override;
  void EndExchange() override;
  TViriSent Send(std::span<const uint8_t> bytes, bool cancellable, std::string& error) override;
  TViriAwait AwaitReply(int32_t timeout_ms, std::string& error) override;

 private:
  bool FromScale(const platform::Chunk& c) const;
  // True when the datagram completed the awaited reply; `stale` when it
  // completed the reply to an earlier block instead.
  bool TakeReply(const platform::Chunk& c, bool& stale);

  TViriLinkHooks& link_;
  platform::UdpSocket udp_;
  std::string scale_address_;  // canonical dotted form
  uint16_t scale_port_ = 0;
  const TccViriCommand* row_ = nullptr;  // the row of the exchange under way
  uint16_t request_address_ = 0;         // the block the last request asked for
  std::vector<uint8_t> stream_;          // the replies of this exchange so far
};

}  // namespace tovem
