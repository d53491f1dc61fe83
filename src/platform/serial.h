#pragma once
// A serial port as the scales want it: 8 data bits, no parity, 1 stop bit,
// DTR off, RTS on, no XON/XOFF. A write gets the time its bytes need at the
// line rate (10 bits a byte) plus a margin; past it the write is abandoned
// and reported as failed. Reads wait with a deadline. DTR and RTS requests
// that a port refuses (a pseudo terminal does) are ignored.
#include <memory>
#include <string>

#include "platform/transport.h"

namespace tovem::platform {

class SerialPort : public Transport {
 public:
  SerialPort();
  ~SerialPort() override;

  void SetName(const std::string& name);
  std::string Name() const;

  // Line rate in baud; takes effect at once when the port is open. False
  // when an open port refuses the rate (the rate is kept for the next open).
  bool SetBaudRate(int baud);
  int BaudRate() const;

  // Throws TransportError with the system's reason when the port cannot be
  // opened or set up.
  void Open() override;
  void Close() override;
  bool IsOpen() const override;
  bool Send(const uint8_t* data, size_t size) override;
  // As Send, but returns only once the bytes have left the port (a reply
  // timer started afterwards gives the scale its whole time), and a cancel
  // ends the wait early with false; bytes not yet out are then dropped and
  // the port stays open for the next write.
  bool Send(const uint8_t* data, size_t size, const CancelSignal* cancel);
  WaitResult Wait(Deadline deadline, const CancelSignal* cancel) override;
  bool Receive(Chunk& out) override;
  void Drain() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Time a write of `bytes` may take at `baud` before it counts as failed.
std::chrono::milliseconds SerialWriteAllowance(size_t bytes, int baud);

}  // namespace tovem::platform
