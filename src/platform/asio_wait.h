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

// Runs one handler of `io`, waiting as long as it takes. An io_context
// that ran out of work earlier is stopped, and a stopped one runs nothing:
// waiting for the handler of an operation started since would spin for
// ever, so it is restarted first.
inline void RunOne(asio::io_context& io) {
  if (io.stopped()) io.restart();
  io.run_one();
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
