/*
 * Exchanges datagrams with a single peer through one IPv4 socket. Open stores the descriptor in
 * fd_, which Send and Receive need and Close sets back to -1. In the Windows branch Open, Send and
 * Receive just report failure.
 */
#include "bare_udp.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tovem::platform {

#ifdef _WIN32
bool BareUdp::Open(const std::string&, const std::string&, uint16_t) { return false; }
void BareUdp::Close() {}
bool BareUdp::Send(const uint8_t*, size_t) { return false; }
long BareUdp::Receive(uint8_t*, size_t, std::chrono::milliseconds) { return -1; }
#else
namespace {

// inet_pton takes dotted IPv4 text only, so a name such as "localhost" gives false without any
// lookup.
bool ToAddress(const std::string& host, uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

}  // namespace

bool BareUdp::Open(const std::string& local, const std::string& remote, uint16_t port) {
  Close();
  sockaddr_in here, there;
  if (!ToAddress(local, 0, here) || !ToAddress(remote, port, there)) return false;
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // Connecting fixes the peer: send needs no address, and datagrams from other senders are not
  // delivered.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0 ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&there), sizeof there) != 0) {
    Close();
    return false;
  }
  return true;
}

void BareUdp::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool BareUdp::Send(const uint8_t* data, size_t size) {
  return fd_ >= 0 && ::send(fd_, data, size, 0) == static_cast<ssize_t>(size);
}

long BareUdp::Receive(uint8_t* buffer, size_t size, std::chrono::milliseconds wait) {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  // A timeout (0) and a poll error (-1) both end as -1, while an empty datagram returns 0.
  if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return -1;
  const ssize_t n = ::recv(fd_, buffer, size, 0);
  return n < 0 ? -1 : static_cast<long>(n);
}
#endif

}  // namespace tovem::platform
