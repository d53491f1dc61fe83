#include "platform/udp.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/asio_wait.h"
#include "platform/tuning.h"
#include "platform/immortal.h"

#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace tovem::platform {

using asio::ip::udp;

namespace {

constexpr size_t kMaxDatagram = 65536;
// Datagrams kept for a channel or socket that nobody reads yet; beyond this
// the oldest go, since only the latest answers matter.
constexpr size_t kMaxQueued = 64;

asio::ip::address_v4 ToAddress(const std::string& host) {
  return asio::ip::make_address_v4(CanonicalIPv4(host));
}

asio::ip::address_v4 LocalBindAddress() {
  std::string local = tuning().local_address();
  if (local.empty()) return asio::ip::address_v4::any();
  return ToAddress(local);
}

void PushBounded(std::deque<Chunk>& queue, Chunk chunk) {
  if (queue.size() >= kMaxQueued) queue.pop_front();
  queue.push_back(std::move(chunk));
}

Chunk MakeChunk(const uint8_t* data, size_t n, const udp::endpoint& from) {
  Chunk c;
  c.bytes.assign(data, data + n);
  c.from.address = from.address().is_v4() ? from.address().to_v4().to_string() : from.address().to_string();
  c.from.port = from.port();
  return c;
}

// True only when the socket surely holds no datagram, an empty one
// included.
bool NothingWaiting(udp::socket& sock) {
#ifdef _WIN32
  // The pending byte count cannot tell an empty datagram from none.
  (void)sock;
  return false;
#else
  char byte;
  return ::recv(sock.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#endif
}

}  // namespace

std::string CanonicalIPv4(const std::string& host) {
  unsigned parts[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t digits = 0;
    unsigned value = 0;
    while (pos < host.size() && host[pos] >= '0' && host[pos] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(host[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) throw TransportError("Cannot resolve host " + host);
    parts[i] = value;
    if (i < 3) {
      if (pos >= host.size() || host[pos] != '.') throw TransportError("Cannot resolve host " + host);
      ++pos;
    }
  }
  if (pos != host.size()) throw TransportError("Cannot resolve host " + host);
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) +
         "." + std::to_string(parts[3]);
}

// ------------------------------------------------------------------ UdpSocket

struct UdpSocket::Impl {
  asio::io_context io;
  udp::socket sock{io};
  udp::endpoint remote;
  std::array<uint8_t, kMaxDatagram> rx{};
  udp::endpoint rx_from;
  bool rx_pending = false;
  asio::error_code rx_error;
  std::deque<Chunk> queue;

  void Arm() {
    if (rx_pending || !sock.is_open()) return;
    rx_pending = true;
    sock.async_receive_from(asio::buffer(rx), rx_from, [this](const asio::error_code& ec, size_t n) {
      rx_pending = false;
      if (!ec) {
        PushBounded(queue, MakeChunk(rx.data(), n, rx_from));
      } else if (ec != asio::error::operation_aborted && !detail::IsPortUnreachable(ec)) {
        rx_error = ec;
      }
    });
  }

  void ThrowPendingError() {
    if (!rx_error) return;
    asio::error_code ec = rx_error;
    rx_error.clear();
    throw TransportError("UDP receive failed: " + ec.message());
  }

  // Completes whatever has already arrived, without waiting.
  void PollArrived() {
    for (;;) {
      Arm();
      if (io.stopped()) io.restart();
      if (io.poll() == 0) break;
    }
  }
};

UdpSocket::UdpSocket() : impl_(std::make_unique<Impl>()) {}
UdpSocket::~UdpSocket() { Close(); }

void UdpSocket::SetRemote(const std::string& host, uint16_t port) {
  impl_->remote = udp::endpoint(ToAddress(host), port);
}

uint16_t UdpSocket::LocalPort() const {
  asio::error_code ec;
  if (!impl_->sock.is_open()) return 0;
  auto ep = impl_->sock.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void UdpSocket::Open() {
  Close();
  asio::error_code ec;
  impl_->sock.open(udp::v4(), ec);
  if (!ec) impl_->sock.bind(udp::endpoint(LocalBindAddress(), 0), ec);
  if (ec) {
    impl_->sock.close();
    throw TransportError("Cannot open UDP socket: " + ec.message());
  }
}

void UdpSocket::Close() {
  if (impl_->sock.is_open()) {
    asio::error_code ec;
    impl_->sock.close(ec);
    // Let the aborted receive finish so no handler refers to the buffer.
    impl_->io.restart();
    impl_->io.poll();
  }
  impl_->rx_pending = false;
  impl_->queue.clear();
  impl_->rx_error.clear();
}

bool UdpSocket::IsOpen() const { return impl_->sock.is_open(); }

bool UdpSocket::Send(const uint8_t* data, size_t size) {
  if (!impl_->sock.is_open()) return false;
  asio::error_code ec;
  impl_->sock.send_to(asio::buffer(data, size), impl_->remote, 0, ec);
  if (ec && !detail::IsPortUnreachable(ec)) throw TransportError("UDP send failed: " + ec.message());
  return !ec;
}

WaitResult UdpSocket::Wait(Deadline deadline, const CancelSignal* cancel) {
  if (!impl_->sock.is_open()) return WaitResult::kClosed;
  auto wake = detail::WakeOnCancel(cancel, impl_->io);
  for (;;) {
    if (cancel && cancel->IsSet()) return WaitResult::kCancelled;
    impl_->ThrowPendingError();
    if (!impl_->queue.empty()) return WaitResult::kReady;
    if (SteadyClock::now() >= deadline) return WaitResult::kTimeout;
    impl_->Arm();
    detail::RunOneUntil(impl_->io, deadline);
  }
}

bool UdpSocket::Receive(Chunk& out) {
  if (impl_->queue.empty() && impl_->sock.is_open()) impl_->PollArrived();
  if (impl_->queue.empty()) return false;
  out = std::move(impl_->queue.front());
  impl_->queue.pop_front();
  return true;
}

void UdpSocket::Drain() {
  if (impl_->sock.is_open() && !impl_->rx_pending && impl_->queue.empty()) {
    // Nothing to drain is the rule at every exchange's start: one question
    // to the system, where arming a receive and polling for it took two.
    if (NothingWaiting(impl_->sock)) return;
  }
  if (impl_->sock.is_open()) impl_->PollArrived();
  while (!impl_->queue.empty()) {
    impl_->queue.clear();
    if (impl_->sock.is_open()) impl_->PollArrived();
  }
}

// ------------------------------------------------------------ shared endpoint

namespace {

struct ChannelState {
  bool has_remote = false;
  asio::ip::address_v4 address;
  udp::endpoint remote;
  std::deque<Chunk> queue;
  // Its own wake-up: one for all waiters woke every device of a fleet for
  // every datagram of any.
  std::condition_variable cv;
  bool waiting = false;  // its thread sleeps on cv
};

// The one socket on local port 5001. Whichever waiting thread finds no
// reader becomes the reader: it runs the socket's receives and hands each
// datagram to the channels of its sender, while the other waiters sleep on
// their channel's condition variable until their own datagram, their
// deadline or their cancel arrives; a reader whose own wait ends passes the
// role on by waking one waiter, which reads next or, when its own datagram
// is already there, passes the role on in turn.
class SharedEndpoint {
 public:
  static std::shared_ptr<SharedEndpoint> Acquire() {
    static std::mutex mutex;
    static Immortal<std::weak_ptr<SharedEndpoint>> current;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto ep = current->lock()) return ep;
    auto ep = std::make_shared<SharedEndpoint>();
    ep->Bind();
    *current = ep;
    return ep;
  }

  ~SharedEndpoint() {
    asio::error_code ec;
    sock_.close(ec);
  }

  void Add(ChannelState* ch) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_.push_back(ch);
  }
  void Remove(ChannelState* ch) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(channels_, ch);
  }
  void SetRemote(ChannelState* ch, const udp::endpoint& remote) {
    std::lock_guard<std::mutex> lock(mutex_);
    ch->has_remote = true;
    ch->remote = remote;
    ch->address = remote.address().to_v4();
  }

  bool Send(ChannelState* ch, const uint8_t* data, size_t size) {
    udp::endpoint to;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ch->has_remote) return false;
      to = ch->remote;
    }
    asio::error_code ec;
    {
      // Asio's socket object keeps state (its non-blocking flags) that an
      // arming receive writes, so a device sending while the reader arms
      // would race on it.
      std::lock_guard<std::mutex> sock_lock(sock_mutex_);
      sock_.send_to(asio::buffer(data, size), to, 0, ec);
    }
    if (ec && !detail::IsPortUnreachable(ec)) throw TransportError("UDP send failed: " + ec.message());
    return !ec;
  }

  WaitResult Wait(ChannelState* ch, Deadline deadline, const CancelSignal* cancel) {
    // Subscribe outside the endpoint's lock: Set() takes the signal's lock
    // and then ours.
    auto wake = cancel ? cancel->Subscribe([this, ch] {
      { std::lock_guard<std::mutex> lock(mutex_); }
      ch->cv.notify_all();
      asio::post(io_, [] {});
    })
                       : CancelSignal::Subscription{};
    std::unique_lock<std::mutex> lock(mutex_);
    // Leaving with no reader while others wait would leave them asleep
    // until their deadlines.
    struct PassOn {
      SharedEndpoint& ep;
      ~PassOn() { ep.WakeOneWaiterLocked(); }
    } pass_on{*this};
    for (;;) {
      if (cancel && cancel->IsSet()) return WaitResult::kCancelled;
      if (rx_error_) {
        asio::error_code ec = rx_error_;
        rx_error_.clear();
        throw TransportError("UDP receive failed: " + ec.message());
      }
      if (!ch->queue.empty()) return WaitResult::kReady;
      if (SteadyClock::now() >= deadline) return WaitResult::kTimeout;
      if (!reader_busy_) {
        reader_busy_ = true;
        lock.unlock();
        RunReader(ch, deadline, cancel);
        lock.lock();
        reader_busy_ = false;
      } else {
        ch->waiting = true;
        ch->cv.wait_until(lock, deadline);
        ch->waiting = false;
      }
    }
  }

  bool Take(ChannelState* ch, Chunk& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ch->queue.empty()) {
      lock.unlock();
      PollIfIdle();
      lock.lock();
    }
    if (ch->queue.empty()) return false;
    out = std::move(ch->queue.front());
    ch->queue.pop_front();
    return true;
  }

  void Drain(ChannelState* ch) {
    PollIfIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    ch->queue.clear();
  }

 private:
  void Bind() {
    asio::error_code ec;
    sock_.open(udp::v4(), ec);
#ifdef _WIN32
    if (!ec) {
      asio::error_code ignored;
      if (tuning().local_address().empty()) {
        // Another program must not share the port with us.
        sock_.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ignored);
      } else {
        // Bound to a test address: wine refuses the same port on two
        // loopback addresses in one wine server unless both sockets allow
        // reuse, and simulated scales bind that port on theirs.
        sock_.set_option(asio::socket_base::reuse_address(true), ignored);
      }
    }
#endif
    udp::endpoint local;
    if (!ec) {
      try {
        local = udp::endpoint(LocalBindAddress(), kPBusPort);
      } catch (const std::exception& e) {
        sock_.close();
        throw TransportError(e.what());
      }
      sock_.bind(local, ec);
    }
    if (ec) {
      asio::error_code ignored;
      sock_.close(ignored);
      throw TransportError("Cannot bind local UDP port " + std::to_string(kPBusPort) + ": " + ec.message() + " (" + std::to_string(ec.value()) + ")");
    }
  }

  // Only the thread holding the reader role calls these.
  void Arm() {
    if (rx_pending_) return;
    rx_pending_ = true;
    std::lock_guard<std::mutex> sock_lock(sock_mutex_);
    sock_.async_receive_from(asio::buffer(rx_), rx_from_, [this](const asio::error_code& ec, size_t n) {
      rx_pending_ = false;
      if (!ec) {
        Route(MakeChunk(rx_.data(), n, rx_from_), rx_from_);
      } else if (ec != asio::error::operation_aborted && !detail::IsPortUnreachable(ec)) {
        std::lock_guard<std::mutex> lock(mutex_);
        rx_error_ = ec;
        for (ChannelState* ch : channels_) ch->cv.notify_all();
      }
    });
  }

  void Route(Chunk chunk, const udp::endpoint& from) {
    if (!from.address().is_v4()) return;
    auto address = from.address().to_v4();
    std::lock_guard<std::mutex> lock(mutex_);
    ChannelState* last = nullptr;
    for (ChannelState* ch : channels_) {
      if (!ch->has_remote || ch->address != address) continue;
      if (last) {
        PushBounded(last->queue, chunk);
        if (last->waiting) last->cv.notify_all();
      }
      last = ch;
    }
    if (last) {
      PushBounded(last->queue, std::move(chunk));
      if (last->waiting) last->cv.notify_all();
    }
  }

  bool Done(ChannelState* ch, const CancelSignal* cancel) {
    if (cancel && cancel->IsSet()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return !ch->queue.empty() || rx_error_;
  }

  void RunReader(ChannelState* ch, Deadline deadline, const CancelSignal* cancel) {
    while (!Done(ch, cancel)) {
      Arm();
      if (!detail::RunOneUntil(io_, deadline)) break;
    }
  }

  // Routes what has arrived when no other thread is reading; when one is,
  // it routes promptly anyway.
  void PollIfIdle() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (reader_busy_) return;
      reader_busy_ = true;
    }
    for (;;) {
      Arm();
      if (io_.stopped()) io_.restart();
      if (io_.poll() == 0) break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    reader_busy_ = false;
    WakeOneWaiterLocked();
  }

  // With the lock held: when nobody reads, one sleeping waiter is woken to
  // take the role (or pass it on).
  void WakeOneWaiterLocked() {
    if (reader_busy_) return;
    for (ChannelState* ch : channels_)
      if (ch->waiting) {
        ch->cv.notify_all();
        return;
      }
  }


  asio::io_context io_;
  udp::socket sock_{io_};
  std::array<uint8_t, kMaxDatagram> rx_{};
  udp::endpoint rx_from_;
  bool rx_pending_ = false;
  // Guards the socket object itself; taken alone, never with mutex_ held.
  std::mutex sock_mutex_;

  std::mutex mutex_;
  bool reader_busy_ = false;
  asio::error_code rx_error_;
  std::vector<ChannelState*> channels_;
};

}  // namespace

struct SharedUdpChannel::Impl {
  std::shared_ptr<SharedEndpoint> endpoint;
  ChannelState state;
  udp::endpoint remote;
  bool has_remote = false;
};

SharedUdpChannel::SharedUdpChannel() : impl_(std::make_unique<Impl>()) {}
SharedUdpChannel::~SharedUdpChannel() { Close(); }

void SharedUdpChannel::SetRemote(const std::string& host, uint16_t port) {
  impl_->remote = udp::endpoint(ToAddress(host), port);
  impl_->has_remote = true;
  if (impl_->endpoint) impl_->endpoint->SetRemote(&impl_->state, impl_->remote);
}

void SharedUdpChannel::Open() {
  if (impl_->endpoint) return;
  auto ep = SharedEndpoint::Acquire();
  ChannelState& state = impl_->state;
  state.has_remote = false;
  state.queue.clear();
  state.waiting = false;
  ep->Add(&state);
  if (impl_->has_remote) ep->SetRemote(&impl_->state, impl_->remote);
  impl_->endpoint = std::move(ep);
}

void SharedUdpChannel::Close() {
  if (!impl_->endpoint) return;
  impl_->endpoint->Remove(&impl_->state);
  impl_->endpoint.reset();
  impl_->state.queue.clear();
}

bool SharedUdpChannel::IsOpen() const { return impl_->endpoint != nullptr; }

bool SharedUdpChannel::Send(const uint8_t* data, size_t size) {
  if (!impl_->endpoint) return false;
  return impl_->endpoint->Send(&impl_->state, data, size);
}

WaitResult SharedUdpChannel::Wait(Deadline deadline, const CancelSignal* cancel) {
  if (!impl_->endpoint) return WaitResult::kClosed;
  return impl_->endpoint->Wait(&impl_->state, deadline, cancel);
}

bool SharedUdpChannel::Receive(Chunk& out) {
  if (!impl_->endpoint) return false;
  return impl_->endpoint->Take(&impl_->state, out);
}

void SharedUdpChannel::Drain() {
  if (impl_->endpoint) impl_->endpoint->Drain(&impl_->state);
}

}  // namespace tovem::platform
