#include "platform/serial.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/asio_wait.h"
#include "platform/tuning.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tovem::platform {

namespace {
// Slack for the driver and the scheduler on top of the bits' own time.
constexpr std::chrono::milliseconds kWriteMargin{500};

// Runs handlers until an operation's own has run. The context may be left
// stopped (Close polls it empty; so does a run that found no work), and a
// stopped context runs nothing: it is restarted first.
void RunUntilDone(asio::io_context& io, const bool& done) {
  while (!done) {
    if (io.stopped()) io.restart();
    io.run_one();
  }
}

// The output side of a line as the port's driver runs it, for a pseudo
// terminal that would otherwise pass every write on at once (the tests'
// pacing knob): written bytes wait in a queue and go to the terminal at the
// rate set at the moment each slice of them starts, so a rate switch made
// before the drain reaches the bytes still queued, as on a line.
class LinePacer {
 public:
  using Output = std::function<void(const std::vector<uint8_t>&)>;
  LinePacer(Output out, int baud) : out_(std::move(out)), baud_(baud) {
    thread_ = std::thread([this] { Run(); });
  }
  ~LinePacer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  LinePacer(const LinePacer&) = delete;
  LinePacer& operator=(const LinePacer&) = delete;

  void Write(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.insert(queue_.end(), data, data + size);
    cv_.notify_all();
  }
  size_t Queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size() + in_flight_;
  }
  void Discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }
  void SetBaud(int baud) {
    std::lock_guard<std::mutex> lock(mutex_);
    baud_ = baud;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      const long long baud = baud_ > 0 ? baud_ : 9600;
      // About 5 ms of the line at a time, at least one byte.
      size_t n = std::clamp<size_t>(static_cast<size_t>(baud / 2000), 1, queue_.size());
      std::vector<uint8_t> slice(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      in_flight_ = n;
      auto on_wire = SteadyClock::now() + std::chrono::microseconds(static_cast<long long>(n) * 10'000'000 / baud);
      if (cv_.wait_until(lock, on_wire, [&] { return stop_; })) return;
      lock.unlock();
      out_(slice);
      lock.lock();
      in_flight_ = 0;
    }
  }

  const Output out_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<uint8_t> queue_;
  size_t in_flight_ = 0;
  int baud_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::chrono::milliseconds SerialWriteAllowance(size_t bytes, int baud) {
  if (baud <= 0) baud = 9600;
  auto line_ms = static_cast<long long>(bytes) * 10 * 1000 / baud + 1;
  return std::chrono::milliseconds(line_ms) + kWriteMargin;
}

struct SerialPort::Impl {
  asio::io_context io;
  asio::serial_port port{io};
  std::string name;
  int baud = 9600;
  std::array<uint8_t, 4096> rx{};
  std::vector<uint8_t> pending;
  asio::error_code read_error;
  std::unique_ptr<LinePacer> pacer;  // only under the tests' pacing knob

  void ApplyLineSettings() {
    using asio::serial_port_base;
    port.set_option(serial_port_base::baud_rate(static_cast<unsigned>(baud)));
    port.set_option(serial_port_base::character_size(8));
    port.set_option(serial_port_base::parity(serial_port_base::parity::none));
    port.set_option(serial_port_base::stop_bits(serial_port_base::stop_bits::one));
    port.set_option(serial_port_base::flow_control(serial_port_base::flow_control::none));
    SetModemLines();
  }

  // DTR off, RTS on. Ports without modem lines refuse; that is fine.
  void SetModemLines() {
#ifdef _WIN32
    HANDLE h = port.native_handle();
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(h, &dcb)) {
      dcb.fDtrControl = DTR_CONTROL_DISABLE;
      dcb.fRtsControl = RTS_CONTROL_ENABLE;
      dcb.fOutX = FALSE;
      dcb.fInX = FALSE;
      dcb.fTXContinueOnXoff = FALSE;
      dcb.fNull = FALSE;
      SetCommState(h, &dcb);
    }
    EscapeCommFunction(h, CLRDTR);
    EscapeCommFunction(h, SETRTS);
#else
    int fd = port.native_handle();
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    // A line without modem control lines (a pseudo terminal) still talks.
    ioctl(fd, TIOCMBIC, &dtr);
    ioctl(fd, TIOCMBIS, &rts);
#endif
  }

  // Bytes written but not yet out of the port are dropped, so that a
  // cancelled or abandoned frame does not reach the line later.
  void DiscardOutput() {
    if (pacer) pacer->Discard();
#ifdef _WIN32
    PurgeComm(port.native_handle(), PURGE_TXABORT | PURGE_TXCLEAR);
#else
    tcflush(port.native_handle(), TCOFLUSH);
#endif
  }

  // Bytes written but not yet out of the port; 0 for a port that cannot
  // tell, which leaves nothing to wait for.
  size_t OutputQueued() {
    if (pacer) return pacer->Queued();
#ifdef _WIN32
    return 0;
#else
    int queued = 0;
    if (ioctl(port.native_handle(), TIOCOUTQ, &queued) != 0 || queued <= 0) return 0;
    return static_cast<size_t>(queued);
#endif
  }

  // Waits until the bytes already written have left the port, the deadline
  // passes or the cancel comes; true when they have left. On Windows the
  // write's own completion already means that; natively the bytes are in
  // the kernel's buffer until the line has clocked them out.
  bool WaitTransmitted(Deadline deadline, const CancelSignal* cancel) {
#ifdef _WIN32
    (void)deadline;
    (void)cancel;
    return true;
#else
    for (;;) {
      if (OutputQueued() == 0) return true;
      if (cancel && cancel->IsSet()) return false;
      if (SteadyClock::now() >= deadline) return false;
      // About one byte's time at the lowest rates, a few at the others.
      Deadline next = std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(5));
      if (cancel) {
        if (!cancel->SleepUntil(next)) return false;
      } else {
        std::this_thread::sleep_until(next);
      }
    }
#endif
  }

  void FlushInput() {
#ifdef _WIN32
    PurgeComm(port.native_handle(), PURGE_RXCLEAR);
#else
    tcflush(port.native_handle(), TCIFLUSH);
#endif
  }
};

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {}
SerialPort::~SerialPort() { Close(); }

void SerialPort::SetName(const std::string& name) { impl_->name = name; }
std::string SerialPort::Name() const { return impl_->name; }
int SerialPort::BaudRate() const { return impl_->baud; }

bool SerialPort::SetBaudRate(int baud) {
  impl_->baud = baud;
  if (!impl_->port.is_open()) return true;
  asio::error_code ec;
  impl_->port.set_option(asio::serial_port_base::baud_rate(static_cast<unsigned>(baud)), ec);
  if (!ec && impl_->pacer) impl_->pacer->SetBaud(baud);
  return !ec;
}

void SerialPort::Open() {
  Close();
  asio::error_code ec;
  impl_->port.open(impl_->name, ec);
  if (ec) throw TransportError("Cannot open serial port " + impl_->name + ": " + ec.message());
  try {
    impl_->ApplyLineSettings();
  } catch (const std::exception& e) {
    Close();
    throw TransportError("Cannot set up serial port " + impl_->name + ": " + e.what());
  }
  impl_->pending.clear();
  impl_->read_error.clear();
#ifndef _WIN32
  if (tuning().serial_line_pacing()) {
    const int fd = impl_->port.native_handle();
    impl_->pacer = std::make_unique<LinePacer>(
        [fd](const std::vector<uint8_t>& bytes) {
          size_t done = 0;
          // A terminal whose other end reads nothing for a second has lost
          // the rest, as a cut line would; the port's close must not hang.
          for (int idle = 0; done < bytes.size() && idle < 1000;) {
            ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w > 0) {
              done += static_cast<size_t>(w);
            } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
              ++idle;
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
              return;
            }
          }
        },
        impl_->baud);
  }
#endif
}

void SerialPort::Close() {
  impl_->pacer.reset();
  if (impl_->port.is_open()) {
    asio::error_code ec;
    impl_->port.close(ec);
    impl_->io.restart();
    impl_->io.poll();
  }
  impl_->pending.clear();
  impl_->read_error.clear();
}

bool SerialPort::IsOpen() const { return impl_->port.is_open(); }

bool SerialPort::Send(const uint8_t* data, size_t size) { return Send(data, size, nullptr); }

bool SerialPort::Send(const uint8_t* data, size_t size, const CancelSignal* cancel) {
  if (!impl_->port.is_open()) return false;
  if (cancel && cancel->IsSet()) return false;
  Deadline deadline = DeadlineIn(SerialWriteAllowance(size, impl_->baud));
  bool done = false;
  asio::error_code result;
  if (impl_->pacer) {
    // The driver takes the bytes at once; the line has them from here.
    impl_->pacer->Write(data, size);
    done = true;
  }
  if (!done) {
    auto wake = detail::WakeOnCancel(cancel, impl_->io);
    asio::async_write(impl_->port, asio::buffer(data, size), [&](const asio::error_code& ec, size_t) {
      done = true;
      result = ec;
    });
    while (!done && !(cancel && cancel->IsSet()) && detail::RunOneUntil(impl_->io, deadline)) {
    }
    if (!done) {
      asio::error_code ignored;
      impl_->port.cancel(ignored);
      RunUntilDone(impl_->io, done);
      impl_->DiscardOutput();
      return false;
    }
  }
  if (result) return false;
  if (!impl_->WaitTransmitted(deadline, cancel)) {
    impl_->DiscardOutput();
    return false;
  }
  return true;
}

WaitResult SerialPort::Wait(Deadline deadline, const CancelSignal* cancel) {
  if (!impl_->port.is_open()) return WaitResult::kClosed;
  if (cancel && cancel->IsSet()) return WaitResult::kCancelled;
  if (!impl_->pending.empty()) return WaitResult::kReady;
  auto wake = detail::WakeOnCancel(cancel, impl_->io);
  bool done = false;
  impl_->port.async_read_some(asio::buffer(impl_->rx), [this, &done](const asio::error_code& ec, size_t n) {
    done = true;
    // A cancelled overlapped read may still have taken bytes.
    impl_->pending.insert(impl_->pending.end(), impl_->rx.begin(), impl_->rx.begin() + n);
    if (ec && ec != asio::error::operation_aborted) impl_->read_error = ec;
  });
  while (!done && !(cancel && cancel->IsSet()) && detail::RunOneUntil(impl_->io, deadline)) {
  }
  if (!done) {
    asio::error_code ignored;
    impl_->port.cancel(ignored);
    RunUntilDone(impl_->io, done);
  }
  if (cancel && cancel->IsSet()) return WaitResult::kCancelled;
  if (!impl_->pending.empty()) return WaitResult::kReady;
  if (impl_->read_error) {
    asio::error_code ec = impl_->read_error;
    impl_->read_error.clear();
    throw TransportError("Serial read failed on " + impl_->name + ": " + ec.message());
  }
  return SteadyClock::now() >= deadline ? WaitResult::kTimeout : Wait(deadline, cancel);
}

bool SerialPort::Receive(Chunk& out) {
  if (impl_->pending.empty()) return false;
  out.bytes = std::move(impl_->pending);
  out.from = Peer{};
  impl_->pending.clear();
  return true;
}

void SerialPort::Drain() {
  impl_->pending.clear();
  if (impl_->port.is_open()) impl_->FlushInput();
}

}  // namespace tovem::platform
