#pragma once
// The least a host can do over UDP, for the benchmarks' minimal client: one
// connected socket, a blocking send, a receive that waits at most a time.
// Natively only; elsewhere Open fails.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovem::platform {

class BareUdp {
 public:
  BareUdp() = default;
  ~BareUdp() { Close(); }
  BareUdp(const BareUdp&) = delete;
  BareUdp& operator=(const BareUdp&) = delete;

  // Binds `local` (any port) and connects to remote:port.
  bool Open(const std::string& local, const std::string& remote, uint16_t port);
  void Close();
  bool Send(const uint8_t* data, size_t size);
  // Bytes of the next datagram, or -1 when none came in `wait`.
  long Receive(uint8_t* buffer, size_t size, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

}  // namespace tovem::platform
