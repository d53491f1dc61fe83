/*
 * Runs a simulated device on one asio thread: input from UDP sockets or a pseudo terminal is
 * offered to the attached responders in order, and what none of them takes is logged as noise. A
 * responder answers through its Context, which leads to Impl::Answer, where the first matching
 * fault rule decides whether, when and from which socket the bytes go out. Input and answers land
 * in the Transcript, which has its own lock so that test threads can query it or wait on it.
 * Impl::mutex covers what callers and the io thread share, and is released before responder code
 * runs, because answering takes it again.
 */
#include "sim_core.h"

#include <array>
#include <map>
#include <stdexcept>
#include <thread>

#include <asio.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace scalesim {

using asio::ip::udp;

// ----------------------------------------------------------------- transcript

void Transcript::Add(Event e) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
  }
  // Notifying after the lock is released lets a woken waiter take the mutex at once.
  cv_.notify_all();
}

std::vector<Event> Transcript::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

// The predicate runs with mutex_ held, here and in Count and WaitFor, so it must not call back
// into the same Transcript: the mutex is not recursive.
std::vector<Event> Transcript::Find(const Pred& pred) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Event> out;
  for (const Event& e : events_)
    if (pred(e)) out.push_back(e);
  return out;
}

size_t Transcript::Count(const Pred& pred) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Event& e : events_)
    if (pred(e)) ++n;
  return n;
}

// Recounts the whole list on each wake-up, so events recorded before the call count too. With
// count 2 and one match already present, it waits for one more; with count 0 it returns true at
// once.
bool Transcript::WaitFor(const Pred& pred, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] {
    size_t n = 0;
    for (const Event& e : events_)
      if (pred(e)) ++n;
    return n >= count;
  });
}

void Transcript::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

// A negative command or param and an empty where act as wildcards. The arguments are captured by
// value, so the matcher can outlive them. Noise events carry an empty link, so the note check
// keeps them out even when link is empty.
Transcript::Pred Incoming(const std::string& link, int command, int param, const std::string& where) {
  return [=](const Event& e) {
    return e.dir == Dir::kIn && e.link == link && (command < 0 || e.command == command) &&
           (param < 0 || e.param == param) && (where.empty() || e.where == where) && e.note != "noise";
  };
}

// Answers that a rule dropped match as well, since they are recorded with Dir::kOut; look at the
// note to tell them apart.
Transcript::Pred Outgoing(const std::string& link, const std::string& where) {
  return [=](const Event& e) {
    return e.dir == Dir::kOut && e.link == link && (where.empty() || e.where == where);
  };
}

// ----------------------------------------------------------------- the core

namespace {

// The pending receive and each Context hold a raw pointer to this object, so it must stay at one
// address; the port map therefore stores it through a unique_ptr.
struct UdpPort {
  uint16_t port = 0;
  std::string where;
  std::unique_ptr<udp::socket> sock;
  std::unique_ptr<udp::socket> wrong;  // the same port on the second address
  // Larger than any UDP payload, so a datagram is not cut short.
  std::array<uint8_t, 65536> rx{};
  udp::endpoint from;
  std::vector<std::shared_ptr<Responder>> responders;
};

struct SerialLine {
#ifndef _WIN32
  int master = -1;
  int slave = -1;
  std::unique_ptr<asio::posix::stream_descriptor> stream;
#endif
  std::string path;
  std::array<uint8_t, 4096> rx{};
  // Bytes read but not yet claimed. A unit that arrives over several reads is collected here while
  // a responder answers kNeedMore.
  Bytes input;
  std::vector<std::shared_ptr<Responder>> responders;
};

struct RuleState {
  FaultRule rule;
  // Matches so far, including the current one; kAnswerOnlyOnTry compares it with the rule's value.
  int seen = 0;
};

// Reverses PeerText. Splitting at the last colon keeps the colons of an address intact; text that
// is not an address or a number throws.
udp::endpoint ParsePeer(const std::string& peer) {
  auto colon = peer.rfind(':');
  return udp::endpoint(asio::ip::make_address(peer.substr(0, colon)),
                       static_cast<uint16_t>(std::stoi(peer.substr(colon + 1))));
}

std::string PeerText(const udp::endpoint& ep) {
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

#ifndef _WIN32
// The B constants are codes that need not equal the rate, hence the table. A rate that is not
// listed gives 0, the same value LineBaud returns when there is no line.
int SpeedToInt(speed_t s) {
  switch (s) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B150: return 150;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
  }
}
#endif

}  // namespace

struct SimScale::Impl {
  SimOptions options;
  asio::io_context io;
  // Keeps io.run() from returning while nothing is pending, for example before the first port is
  // served.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  Transcript transcript;

  std::mutex mutex;  // guards ports' responder lists, rules and serial setup
  std::map<uint16_t, std::unique_ptr<UdpPort>> ports;
  std::unique_ptr<SerialLine> serial;
  std::vector<RuleState> rules;

  explicit Impl(SimOptions o) : options(std::move(o)) {}

  // Keeps one receive outstanding per port. The next one starts after OnDatagram has returned,
  // because rx and from are reused and OnDatagram still reads the sender from p->from.
  void StartReceive(UdpPort* p) {
    p->sock->async_receive_from(asio::buffer(p->rx), p->from, [this, p](const asio::error_code& ec, size_t n) {
      // Closing the socket ends the loop here; other errors just start the next receive.
      if (ec == asio::error::operation_aborted || !p->sock->is_open()) return;
      if (!ec) OnDatagram(p, Bytes(p->rx.begin(), p->rx.begin() + n));
      StartReceive(p);
    });
  }

  void OnDatagram(UdpPort* p, const Bytes& datagram) {
    std::vector<std::shared_ptr<Responder>> responders;
    {
      // The list is copied so that responders run without the mutex. Answer locks the same mutex,
      // so holding it across the calls would deadlock.
      std::lock_guard<std::mutex> lock(mutex);
      responders = p->responders;
    }
    std::string peer = PeerText(p->from);
    for (auto& r : responders) {
      Context ctx(*owner, *r, p->where, peer, 0, p);
      if (r->OnDatagram(ctx, datagram)) return;
    }
    Event e;
    e.at = Clock::now();
    e.where = p->where;
    e.peer = peer;
    e.bytes = datagram;
    e.note = "noise";
    transcript.Add(std::move(e));
  }

#ifndef _WIN32
  // Reads the slave's settings, so it reports the output rate that a program opening the slave
  // path has set.
  int LineBaud() const {
    if (!serial || serial->slave < 0) return 0;
    termios t{};
    if (tcgetattr(serial->slave, &t) != 0) return 0;
    return SpeedToInt(cfgetospeed(&t));
  }

  void StartSerialRead() {
    SerialLine* s = serial.get();
    s->stream->async_read_some(asio::buffer(s->rx), [this, s](const asio::error_code& ec, size_t n) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        s->input.insert(s->input.end(), s->rx.begin(), s->rx.begin() + n);
        OnSerialInput(s);
        StartSerialRead();
      } else {
        // EIO while no slave is open on some systems: look again shortly.
        auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(5));
        // The handler holds the timer's shared_ptr; without it the timer would be destroyed on
        // return and the wait cancelled.
        timer->async_wait([this, timer](const asio::error_code& e) {
          if (!e) StartSerialRead();
        });
      }
    });
  }

  void OnSerialInput(SerialLine* s) {
    std::vector<std::shared_ptr<Responder>> responders;
    {
      std::lock_guard<std::mutex> lock(mutex);
      responders = s->responders;
    }
    // Read once, so all units handled in this pass carry the same rate.
    int baud = LineBaud();
    Bytes noise;
    // Offers the front of the input again after each change. For one stray byte followed by a
    // two-byte unit, the first round finds no taker and moves the stray byte to noise; the second
    // round takes 2 bytes and empties the input. A responder that returns kTaken must set used
    // above 0, or the same bytes are offered again without end.
    while (!s->input.empty()) {
      bool taken = false, need_more = false;
      for (auto& r : responders) {
        size_t used = 0;
        Context ctx(*owner, *r, "serial", "", baud, s);
        Responder::Take t = r->OnSerial(ctx, s->input, used);
        if (t == Responder::Take::kTaken) {
          // The min keeps a used count larger than the input from erasing past its end.
          s->input.erase(s->input.begin(), s->input.begin() + static_cast<long>(std::min(used, s->input.size())));
          taken = true;
          break;
        }
        if (t == Responder::Take::kNeedMore) need_more = true;
      }
      if (taken) continue;
      // Checked after the responders have been asked, so a later one can still take bytes that an
      // earlier one wants to wait for. The input stays as it is until the next read.
      if (need_more) break;
      noise.push_back(s->input.front());
      s->input.erase(s->input.begin());
    }
    // Stray bytes of one pass are joined into a single event, added after the events of units
    // taken in that pass, even if the bytes came first.
    if (!noise.empty()) {
      Event e;
      e.at = Clock::now();
      e.where = "serial";
      e.bytes = std::move(noise);
      e.baud = baud;
      e.note = "noise";
      transcript.Add(std::move(e));
    }
  }
#endif

  // Runs on the scale's thread. `from_port` (UDP) sends from another of
  // the scale's ports.
  void Write(void* port, const std::string& peer, const Bytes& bytes, bool wrong_sender, int from_port = 0) {
    // The untyped port is either the serial line or a UdpPort; comparing addresses tells which, so
    // nothing else may be passed in.
    if (serial && port == serial.get()) {
#ifndef _WIN32
      size_t done = 0;
      // A write may accept just part of the data, so the loop continues from where it stopped and
      // gives up on an error.
      while (done < bytes.size()) {
        ssize_t n = ::write(serial->master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
#endif
      return;
    }
    auto* p = static_cast<UdpPort*>(port);
    asio::error_code ec;
    // Without a second address the regular socket is used.
    udp::socket* sock = wrong_sender && p->wrong ? p->wrong.get() : p->sock.get();
    if (from_port > 0) {
      // ServeUdp may be inserting into the map from another thread. The lock also means that
      // callers must not hold the mutex when they pass from_port.
      std::lock_guard<std::mutex> lock(mutex);
      auto it = ports.find(static_cast<uint16_t>(from_port));
      if (it != ports.end()) sock = it->second->sock.get();
    }
    sock->send_to(asio::buffer(bytes), ParsePeer(peer), 0, ec);
  }

  // One byte now, the next one `gap` later, in order.
  void Dribble(void* port, const std::string& peer, std::shared_ptr<Bytes> bytes, size_t i,
               std::chrono::milliseconds gap) {
    if (i >= bytes->size()) return;
    Write(port, peer, Bytes{(*bytes)[i]}, false);
    // The next byte is scheduled after this one is written, which keeps the order even with a gap
    // of 0. Over UDP each byte is a datagram of its own.
    auto timer = std::make_shared<asio::steady_timer>(io, gap);
    timer->async_wait([this, timer, port, peer, bytes, i, gap](const asio::error_code& ec) {
      if (!ec) Dribble(port, peer, bytes, i + 1, gap);
    });
  }

  // Adds one Outgoing event per answer, before the bytes are written, so a test woken by that
  // event may still have to wait for the data itself.
  void Answer(Context& ctx, int command, int param, Bytes bytes) {
    Event e;
    e.at = Clock::now();
    e.link = ctx.responder_.Link();
    e.where = ctx.where_;
    e.dir = Dir::kOut;
    e.command = command;
    e.param = param;
    e.peer = ctx.peer_;
    e.baud = ctx.baud_;

    // A copy, because the rule is used after the lock is released, when ClearRules may already
    // have removed the original.
    FaultRule applied;
    bool have_rule = false;
    int seen = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The first match wins; later rules are neither applied nor counted for this answer. A rule
      // whose times has reached 0 is skipped, which lets the next one in the list take over.
      for (RuleState& rs : rules) {
        const FaultRule& r = rs.rule;
        if (r.times == 0 || r.link != e.link) continue;
        if (!r.where.empty() && r.where != e.where) continue;
        if (r.command >= 0 && r.command != command) continue;
        if (r.param >= 0 && r.param != param) continue;
        seen = ++rs.seen;
        // With times 2 the rule goes 2, 1, 0 and then stops matching; -1 is left alone and lasts.
        // kAnswerOnlyOnTry is not used up, as it has to go on seeing each try.
        if (r.times > 0 && r.fault != Fault::kAnswerOnlyOnTry) --rs.rule.times;
        applied = r;
        have_rule = true;
        break;
      }
    }
    // The timers below outlive the Context, so they capture copies of port and peer instead of a
    // reference to it.
    void* port = ctx.port_;
    std::string peer = ctx.peer_;
    bool wrong = false;
    if (have_rule) {
      switch (applied.fault) {
        case Fault::kDrop:
          e.note = "dropped";
          e.bytes = std::move(bytes);
          transcript.Add(std::move(e));
          return;
        case Fault::kAnswerOnlyOnTry:
          // With value 3, tries 1 and 2 are dropped, try 3 goes out with an empty note, and try 4
          // is dropped again.
          if (seen != applied.value) {
            e.note = "dropped";
            e.bytes = std::move(bytes);
            transcript.Add(std::move(e));
            return;
          }
          break;
        case Fault::kDelay: {
          e.note = "delayed";
          e.bytes = bytes;
          // Recorded now, so the event's time is when the answer was made and not when it is sent.
          transcript.Add(std::move(e));
          auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(applied.value));
          timer->async_wait([this, timer, port, peer, bytes](const asio::error_code& ec) {
            if (!ec) Write(port, peer, bytes, false);
          });
          return;
        }
        case Fault::kCorruptSum:
          ctx.responder_.Corrupt(bytes);
          e.note = "corrupted";
          break;
        case Fault::kWrongSender:
          wrong = true;
          e.note = "wrong-sender";
          break;
        case Fault::kRefuse:
          // Replaces the whole answer, whatever its length.
          bytes = Bytes{0x55};
          e.note = "refused";
          break;
        case Fault::kCorruptCrc:
          ctx.responder_.CorruptCrc(bytes);
          e.note = "corrupted-crc";
          break;
        case Fault::kWrongPort:
          e.note = "wrong-port";
          e.bytes = bytes;
          transcript.Add(std::move(e));
          Write(port, peer, bytes, false, applied.value);
          return;
        case Fault::kDuplicate:
          e.note = "duplicated";
          e.bytes = bytes;
          // A duplicated answer gives one event, although two copies are written.
          transcript.Add(std::move(e));
          Write(port, peer, bytes, false);
          Write(port, peer, bytes, false);
          return;
        case Fault::kDribble: {
          e.note = "dribbled";
          e.bytes = bytes;
          transcript.Add(std::move(e));
          Dribble(port, peer, std::make_shared<Bytes>(std::move(bytes)), 0,
                  std::chrono::milliseconds(std::max(applied.value, 0)));
          return;
        }
        case Fault::kSplit: {
          // Clamped to the answer's length: 10 bytes with value 4 give pieces of 4 and 6, and with
          // value 20 pieces of 10 and 0. Over UDP an empty piece still goes out as an empty
          // datagram.
          size_t cut = std::min(bytes.size(), static_cast<size_t>(std::max(applied.value, 0)));
          Bytes first(bytes.begin(), bytes.begin() + static_cast<long>(cut));
          Bytes rest(bytes.begin() + static_cast<long>(cut), bytes.end());
          e.note = "split";
          e.bytes = bytes;
          transcript.Add(std::move(e));
          Write(port, peer, first, false);
          auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(20));
          timer->async_wait([this, timer, port, peer, rest](const asio::error_code& ec) {
            if (!ec) Write(port, peer, rest, false);
          });
          return;
        }
      }
    }
    // Reached without a rule, or with one that changes the bytes or the sender but not the timing.
    // The event holds the bytes as sent, after any spoiling.
    e.bytes = bytes;
    transcript.Add(std::move(e));
    Write(port, peer, bytes, wrong);
  }

  SimScale* owner = nullptr;
};

void Context::Answer(int command, int param, Bytes bytes) {
  scale_.impl_->Answer(*this, command, param, std::move(bytes));
}

// Time, link and where are overwritten; peer and baud are filled in when left unset. Direction,
// command, param, bytes and note stay as the responder set them.
void Context::Record(Event e) {
  e.at = Clock::now();
  e.link = responder_.Link();
  e.where = where_;
  if (e.peer.empty()) e.peer = peer_;
  if (e.baud == 0) e.baud = baud_;
  scale_.impl_->transcript.Add(std::move(e));
}

SimScale::SimScale(SimOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  // Must be set before the thread starts, since handlers build each Context from *owner.
  impl_->owner = this;
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

SimScale::~SimScale() {
  // Close the sockets and the line on the scale's own thread, then stop it.
  std::mutex m;
  std::condition_variable cv;
  bool closed = false;
  // The handler refers to locals of this destructor, which therefore waits for closed. For the
  // same reason the destructor must not run on the io thread: it would wait for itself.
  asio::post(impl_->io, [&] {
    asio::error_code ec;
    for (auto& [port, p] : impl_->ports) {
      p->sock->close(ec);
      if (p->wrong) p->wrong->close(ec);
    }
#ifndef _WIN32
    if (impl_->serial && impl_->serial->stream) impl_->serial->stream->close(ec);
#endif
    std::lock_guard<std::mutex> lock(m);
    closed = true;
    // Notified with m still held, so the waiter cannot return and destroy cv during the call.
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return closed; });
  }
  impl_->work.reset();
  // Timers still pending are abandoned: late, split or dribbled remainders are not sent.
  impl_->io.stop();
  impl_->thread.join();
#ifndef _WIN32
  // Closed after the join, because LineBaud uses this descriptor on the io thread.
  if (impl_->serial && impl_->serial->slave >= 0) ::close(impl_->serial->slave);
#endif
}

const std::string& SimScale::address() const { return impl_->options.address; }

Transcript& SimScale::transcript() { return impl_->transcript; }

void SimScale::ServeUdp(uint16_t port, std::shared_ptr<Responder> responder) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->ports.find(port);
  if (it != impl_->ports.end()) {
    it->second->responders.push_back(std::move(responder));
    return;
  }
  auto p = std::make_unique<UdpPort>();
  p->port = port;
  p->where = "udp:" + std::to_string(port);
  // A failure throws before the port enters the map, so a later call for the same port tries to
  // bind afresh. The socket is IPv4, so the address has to be too.
  auto bind = [&](const std::string& address) {
    auto sock = std::make_unique<udp::socket>(impl_->io);
    asio::error_code ec;
    sock->open(udp::v4(), ec);
#ifdef _WIN32
    // Under wine, sockets of one wine server may share a port on different
    // loopback addresses only when they all allow reuse.
    if (!ec) sock->set_option(asio::socket_base::reuse_address(true), ec);
#endif
    if (!ec) sock->bind(udp::endpoint(asio::ip::make_address(address), port), ec);
    if (ec) throw std::runtime_error("scale-sim: cannot bind " + address + ":" + std::to_string(port) + ": " + ec.message());
    return sock;
  };
  p->sock = bind(impl_->options.address);
  // This socket is just for sending; no receive is started on it.
  if (!impl_->options.wrong_sender_address.empty()) p->wrong = bind(impl_->options.wrong_sender_address);
  p->responders.push_back(std::move(responder));
  UdpPort* raw = p.get();
  impl_->ports.emplace(port, std::move(p));
  // Posted so that receiving starts on the io thread.
  asio::post(impl_->io, [this, raw] { impl_->StartReceive(raw); });
}

std::string SimScale::ServeSerial(std::shared_ptr<Responder> responder) {
#ifdef _WIN32
  (void)responder;
  throw std::runtime_error("scale-sim: no serial line on this system");
#else
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->serial) {
    impl_->serial->responders.push_back(std::move(responder));
    return impl_->serial->path;
  }
  auto s = std::make_unique<SerialLine>();
  s->master = posix_openpt(O_RDWR | O_NOCTTY);
  if (s->master < 0 || grantpt(s->master) != 0 || unlockpt(s->master) != 0)
    throw std::runtime_error("scale-sim: cannot open a pseudo terminal");
  char name[256] = {};
  if (ptsname_r(s->master, name, sizeof name) != 0) throw std::runtime_error("scale-sim: no slave name");
  s->path = name;
  s->slave = ::open(name, O_RDWR | O_NOCTTY);
  if (s->slave < 0) throw std::runtime_error("scale-sim: cannot open " + s->path);
  // Raw mode stops the terminal from echoing or translating binary data. 9600 is the rate
  // SerialBaud reports until the slave side is set to another.
  for (int fd : {s->master, s->slave}) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
  }
  // The stream takes ownership of the master descriptor and closes it; Write goes on using the
  // number directly.
  s->stream = std::make_unique<asio::posix::stream_descriptor>(impl_->io, s->master);
  s->responders.push_back(std::move(responder));
  impl_->serial = std::move(s);
  asio::post(impl_->io, [this] { impl_->StartSerialRead(); });
  return impl_->serial->path;
#endif
}

int SimScale::SerialBaud() const {
#ifdef _WIN32
  return 0;
#else
  return impl_->LineBaud();
#endif
}

// Rules are tried in the order they were added, so put a specific rule before a general one.
void SimScale::AddRule(FaultRule rule) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->rules.push_back(RuleState{std::move(rule), 0});
}

// Match counts go with the rules. Answers already delayed or being dribbled still go out.
void SimScale::ClearRules() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->rules.clear();
}

// fn runs without the mutex held, so it may add rules or ports. It should not block in WaitFor,
// because the thread it holds up is the one that records incoming events.
void SimScale::After(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  timer->async_wait([timer, fn = std::move(fn)](const asio::error_code& ec) {
    if (!ec) fn();
  });
}

}  // namespace scalesim
