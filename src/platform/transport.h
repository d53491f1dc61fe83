#pragma once
// One interface for the byte transports the scale links use: a UDP socket of
// its own, a channel on the process-wide P-Bus endpoint, or a serial port.
// Every wait takes a deadline on the steady clock and a cancel signal and
// runs in the calling thread; nothing needs a message pump.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cancel.h"

namespace tovem::platform {

// Raised for a transport that cannot be opened or has failed for good (a
// port that does not exist, an address that cannot be bound or resolved).
// The message is fit for "Debug.log".
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Who sent a chunk: the sender's IPv4 address and port for UDP, empty for
// a serial line.
struct Peer {
  std::string address;
  uint16_t port = 0;
};

// One piece of input: one datagram, or the bytes a serial line delivered.
struct Chunk {
  std::vector<uint8_t> bytes;
  Peer from;
};

enum class WaitResult {
  kReady,      // input is there to Receive
  kTimeout,    // the deadline passed first
  kCancelled,  // the cancel signal is set
  kClosed,     // the transport is not open
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Throws TransportError when the transport cannot be opened. Opening an
  // open transport reopens it.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Sends one unit: a datagram to the remote peer, or bytes to the line. A
  // serial write gets a bounded time to leave the port; false when the bytes
  // could not be sent (not open, write timed out or refused). Throws
  // TransportError only for faults that a retry cannot cure.
  virtual bool Send(const uint8_t* data, size_t size) = 0;

  // Waits until input is there, the deadline passes, or `cancel` (may be
  // null) is set. A pending cancel is reported before input.
  virtual WaitResult Wait(Deadline deadline, const CancelSignal* cancel) = 0;

  // Takes one chunk that is already there, without waiting.
  virtual bool Receive(Chunk& out) = 0;

  // Discards every input that has arrived so far, so that a late answer to
  // an earlier try cannot pass for the answer to the next one.
  virtual void Drain() = 0;
};

// Waits for and takes the next chunk.
inline WaitResult ReceiveUntil(Transport& t, Chunk& out, Deadline deadline,
                               const CancelSignal* cancel) {
  for (;;) {
    WaitResult r = t.Wait(deadline, cancel);
    if (r != WaitResult::kReady) return r;
    if (t.Receive(out)) return r;
  }
}

}  // namespace tovem::platform
