#pragma once
// The simulated scale's core: one thread that serves the scale's UDP ports
// on one address and, on POSIX, the master side of a pseudo terminal pair;
// responders that speak one protocol each (the P-Bus side here, the VIRI
// side next to it); a transcript that tests assert on; and fault rules that
// spoil answers on purpose.
//
// Adding a protocol: derive from Responder, give it a Link() name, answer
// datagrams in OnDatagram and/or take units off the serial line in
// OnSerial, send every answer through Context::Answer (so the fault rules
// apply) and note what came in with Context::Record. Then attach it with
// ServeUdp(port, responder) and/or ServeSerial(responder); several
// responders may share a port or the serial line, and are asked in the
// order they were attached.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim_wire.h"

namespace scalesim {

using Clock = std::chrono::steady_clock;

enum class Dir { kIn, kOut };

struct Event {
  Clock::time_point at;
  std::string link;   // responder that saw or sent it ("pbus"), empty for noise
  std::string where;  // "udp:5001", "udp:5003", "serial"
  Dir dir = Dir::kIn;
  int command = -1;   // as the responder decoded it
  int param = -1;
  Bytes bytes;        // in: the decoded unit (P-Bus: the 259-byte payload); out: wire bytes
  int baud = 0;       // serial: the rate the line was set to at that moment
  std::string peer;   // UDP: sender "address:port"
  std::string note;   // "", "dropped", "delayed", "corrupted", "wrong-sender", "split",
                      // "refused", "bad-speed", "bad-sum", "noise", "pulse", "duplicated",
                      // "dribbled", "corrupted-crc", "wrong-port"; responders add their own
};

class Transcript {
 public:
  using Pred = std::function<bool(const Event&)>;
  void Add(Event e);
  std::vector<Event> Events() const;
  std::vector<Event> Find(const Pred& pred) const;
  size_t Count(const Pred& pred) const;
  // Waits until at least `count` events match; false on time-out.
  bool WaitFor(const Pred& pred, size_t count, std::chrono::milliseconds timeout) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
};

// Matchers for Transcript queries.
Transcript::Pred Incoming(const std::string& link, int command = -1, int param = -1,
                          const std::string& where = "");
Transcript::Pred Outgoing(const std::string& link, const std::string& where = "");

enum class Fault {
  kDrop,             // the answer is not sent
  kDelay,            // sent `value` ms late
  kCorruptSum,       // the responder spoils the answer's check (Responder::Corrupt)
  kWrongSender,      // sent from SimOptions::wrong_sender_address
  kAnswerOnlyOnTry,  // only the `value`-th matching answer (from 1) goes out
  kSplit,            // sent in two pieces: the first `value` bytes, then the rest
  kRefuse,           // a single-byte answer becomes the refusal 0x55
  kDuplicate,        // sent twice, back to back
  kDribble,          // sent one byte at a time, `value` ms apart
  kCorruptCrc,       // the responder spoils the answer's data check (Responder::CorruptCrc)
  kWrongPort,        // sent from the scale's address but from its UDP port `value` (served too)
};

struct FaultRule {
  Fault fault = Fault::kDrop;
  std::string link = "pbus";
  std::string where;  // "" for any port
  int command = -1;   // -1 for any
  int param = -1;
  int value = 0;
  int times = -1;     // answers it applies to; -1 for all
};

struct SimOptions {
  std::string address = "127.0.0.2";  // UDP ports bind here
  std::string wrong_sender_address;   // optional second address for kWrongSender
};

class SimScale;

// What a responder is handed for one unit of input.
class Context {
 public:
  const std::string& where() const { return where_; }
  const std::string& peer() const { return peer_; }
  int baud() const { return baud_; }
  SimScale& scale() { return scale_; }
  // Sends `bytes` back (to the UDP sender, or onto the line) after the
  // fault rules for (command, param) had their say.
  void Answer(int command, int param, Bytes bytes);
  // Adds an event; time, link, where, peer and baud are filled in.
  void Record(Event e);

 private:
  friend class SimScale;
  Context(SimScale& s, class Responder& r, std::string where, std::string peer, int baud, void* port)
      : scale_(s), responder_(r), where_(std::move(where)), peer_(std::move(peer)), baud_(baud), port_(port) {}
  SimScale& scale_;
  Responder& responder_;
  std::string where_;
  std::string peer_;
  int baud_;
  void* port_;
};

class Responder {
 public:
  enum class Take { kNotMine, kNeedMore, kTaken };
  virtual ~Responder() = default;
  virtual std::string Link() const = 0;
  // One datagram to one of the scale's UDP ports; true when handled.
  virtual bool OnDatagram(Context& ctx, const Bytes& datagram) { return false; }
  // The front of the serial line's input. kTaken removes `used` bytes,
  // kNeedMore waits for more, kNotMine lets the next responder look.
  virtual Take OnSerial(Context& ctx, const Bytes& input, size_t& used) { return Take::kNotMine; }
  // Spoils an answer's check for Fault::kCorruptSum.
  virtual void Corrupt(Bytes& answer) {
    if (!answer.empty()) answer.back() ^= 0x01;
  }
  // Spoils an answer's second check for Fault::kCorruptCrc.
  virtual void CorruptCrc(Bytes& answer) { Corrupt(answer); }
};

class SimScale {
 public:
  explicit SimScale(SimOptions options);
  ~SimScale();
  SimScale(const SimScale&) = delete;
  SimScale& operator=(const SimScale&) = delete;

  const std::string& address() const;

  // Binds address:port (in the calling thread's network namespace) on the
  // first call for a port, and attaches the responder. Throws
  // std::runtime_error when the port cannot be bound.
  void ServeUdp(uint16_t port, std::shared_ptr<Responder> responder);
  // Opens a pseudo terminal pair on the first call (raw mode, the slave
  // kept open so the library may close and reopen it) and attaches the
  // responder; returns the slave's path. Throws on Windows.
  std::string ServeSerial(std::shared_ptr<Responder> responder);
  // Rate the library set on the slave side, 0 without a serial line.
  int SerialBaud() const;

  void AddRule(FaultRule rule);
  void ClearRules();

  Transcript& transcript();

  // Lets a responder run `fn` on the scale's thread after `delay`.
  void After(std::chrono::milliseconds delay, std::function<void()> fn);

 private:
  friend class Context;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace scalesim
