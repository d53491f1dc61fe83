#pragma once
// Internal to src/platform: helpers shared by the Asio-based transports.
#include <asio.hpp>

#include "platform/cancel.h"

namespace tovem::platform::detail {

// Runs one handler of `io`, or returns at the deadline. False when the
// deadline has passed.
inline bool RunOneUntil(asio::io_context& io, Deadline deadline) {
  if (io.stopped()) io.restart();
  if (io.run_one_until(deadline) == 0 && io.stopped()) io.restart();
  return SteadyClock::now() < deadline;
}

// Makes a cancel wake a thread that runs `io`.
inline CancelSignal::Subscription WakeOnCancel(const CancelSignal* cancel, asio::io_context& io) {
  if (!cancel) return {};
  return cancel->Subscribe([&io] { asio::post(io, [] {}); });
}

// Errors a UDP receive reports for an earlier datagram that met a closed
// port: they mean "no answer", never a broken socket.
inline bool IsPortUnreachable(const asio::error_code& ec) {
  return ec == asio::error::connection_refused || ec == asio::error::connection_reset;
}

}  // namespace tovem::platform::detail
