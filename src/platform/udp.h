#pragma once
// UDP transports.
//
// UdpSocket: a socket of its own on an ephemeral local port, for links that
// talk to one scale port and read whatever comes back.
//
// SharedUdpChannel: a view of the one process-wide endpoint on local UDP
// port 5001 that every P-Bus user of every device shares. Scales answer
// P-Bus traffic to port 5001 of the PC, so the port can be bound only once
// per process; the endpoint hands each datagram to the channels whose remote
// address is the datagram's sender and drops the rest. It is bound while at
// least one channel is open and binds all addresses exclusively, or the
// address of the internal test setting.
//
// An ICMP port-unreachable that the system reports on a later receive
// (ECONNREFUSED, WSAECONNRESET) counts as no reply, never as a failure.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/transport.h"

namespace tovem::platform {

// Port of the shared P-Bus endpoint, on the PC and on the scales.
inline constexpr uint16_t kPBusPort = 5001;

// Resolves a dotted IPv4 text (parts of one to three digits, 0-255). Throws
// TransportError for anything else; no name lookup is made.
std::string CanonicalIPv4(const std::string& host);

class UdpSocket : public Transport {
 public:
  UdpSocket();
  ~UdpSocket() override;

  // Where Send goes; may change while open. Throws TransportError for a
  // host that is not an IPv4 address.
  void SetRemote(const std::string& host, uint16_t port);
  // Local port the socket is bound to (0 while closed).
  uint16_t LocalPort() const;

  void Open() override;
  void Close() override;
  bool IsOpen() const override;
  bool Send(const uint8_t* data, size_t size) override;
  WaitResult Wait(Deadline deadline, const CancelSignal* cancel) override;
  bool Receive(Chunk& out) override;
  void Drain() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class SharedUdpChannel : public Transport {
 public:
  SharedUdpChannel();
  ~SharedUdpChannel() override;

  // The scale this channel talks to: datagrams go to host:port, and only
  // datagrams from host (any port) reach this channel. Throws
  // TransportError for a host that is not an IPv4 address.
  void SetRemote(const std::string& host, uint16_t port);

  // Takes a reference on the shared endpoint, binding port 5001 when this
  // is the first; throws TransportError when the port cannot be bound.
  void Open() override;
  // Gives the reference back; the last one unbinds the port.
  void Close() override;
  bool IsOpen() const override;
  bool Send(const uint8_t* data, size_t size) override;
  WaitResult Wait(Deadline deadline, const CancelSignal* cancel) override;
  bool Receive(Chunk& out) override;
  void Drain() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovem::platform
