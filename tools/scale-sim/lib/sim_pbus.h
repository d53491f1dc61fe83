#pragma once
// The P-Bus side of the simulated scale: a kind 1, 2 or 3 scale that
// accepts the connect and the time sync, answers the identify request with
// its identity record, and accepts every other command. Over a serial line
// it hears only frames sent at its own rate, and takes the rate a connect
// asks for, so the library's rate search can be followed.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "sim_core.h"

namespace scalesim {

struct PBusScaleConfig {
  int kind = 2;                  // 1 older scale, 2 VIRI-link scale, 3 cloud-served scale
  Bytes identity;                // the 256-byte record; empty: the kind's default
  Identity fields;               // the kind-2 default record's fields
  bool answer_5003 = true;       // a kind-3 scale accepts the connect on UDP port 5003
  int serial_baud = 9600;        // rate the scale listens at on the serial line
  size_t udp_identify_length = 256;  // bytes of the identify reply over UDP
};

class PBusResponder : public Responder {
 public:
  explicit PBusResponder(PBusScaleConfig config);
  std::string Link() const override { return "pbus"; }
  bool OnDatagram(Context& ctx, const Bytes& datagram) override;
  Take OnSerial(Context& ctx, const Bytes& input, size_t& used) override;
  void Corrupt(Bytes& answer) override;

  const Bytes& identity() const { return identity_; }
  int serial_baud() const { return baud_.load(); }
  void set_serial_baud(int baud) { baud_.store(baud); }

 private:
  void Handle(Context& ctx, const Bytes& payload, bool serial);
  Bytes ReplyFrame(const Bytes& payload, bool serial) const;

  PBusScaleConfig config_;
  Bytes identity_;
  std::atomic<int> baud_;
};

// A scale on `address`: UDP 5001, and 5003 for kind 3 (or when `with_5003`
// is forced), and a serial line when `serial` is set.
struct PBusScaleSetup {
  std::string address = "127.0.0.2";
  std::string wrong_sender_address;
  PBusScaleConfig config;
  int with_5003 = -1;  // -1: only for kind 3; 0 never; 1 always (a kind 1/2 scale then stays silent there)
  bool udp = true;
  bool serial = false;
};

class PBusScale {
 public:
  explicit PBusScale(PBusScaleSetup setup);
  SimScale& sim() { return *sim_; }
  PBusResponder& responder() { return *responder_; }
  Transcript& transcript() { return sim_->transcript(); }
  const std::string& serial_path() const { return serial_path_; }

 private:
  std::unique_ptr<SimScale> sim_;
  std::shared_ptr<PBusResponder> responder_;
  std::string serial_path_;
};

}  // namespace scalesim
