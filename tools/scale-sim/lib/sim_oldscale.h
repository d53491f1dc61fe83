#pragma once
// The tables of a simulated older (kind-1) scale: the 256-byte block
// commands of the P-Bus link (PLU 11, messages 98, hotkeys 2, discounts
// 0xB0, label formats 0x90 and background maps 0x91), the announcements
// 0xB1 and 14/27, the PLU clear 14/4 and the time sync 14/2. Every block is
// kept by (command, parameter), so a block that lands on another's place
// overwrites it as it would on a scale. Everything else (connect, identify)
// is left to the next responder, the P-Bus side of a kind-1 scale.
//
// Over the serial line it hears frames at its rate only; a connect heard at
// that rate moves it to the rate the connect asks for. Answers go through
// the fault rules with the link name "oldscale".
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim_core.h"
#include "sim_pbus.h"

namespace scalesim {

struct OldScaleBlock {
  int command = 0;
  int param = 0;
  Bytes data;  // 256 bytes
};

struct OldScaleState {
  std::vector<OldScaleBlock> received;            // every block that came, in order (fault
                                                  // rules spoil only the answer)
  std::map<std::pair<int, int>, Bytes> stored;    // (command, param) -> data, last one wins
  int plu_clears = 0;
  int discount_announcements = 0;
  int message_announcements = 0;
  int time_syncs = 0;
  Bytes last_time_sync;                           // its 256 data bytes
};

class OldScaleResponder : public Responder {
 public:
  explicit OldScaleResponder(int serial_baud = 9600) : baud_(serial_baud) {}
  std::string Link() const override { return "oldscale"; }
  bool OnDatagram(Context& ctx, const Bytes& datagram) override;
  Take OnSerial(Context& ctx, const Bytes& input, size_t& used) override;

  OldScaleState state() const;
  // Blocks of one command in the order they came.
  std::vector<OldScaleBlock> Blocks(int command) const;
  // A table as the scale keeps it: the stored blocks of `command` with the
  // parameters first, first + step, ... joined while they are there (PLUs
  // Joined(11), hotkeys Joined(2, 1016), label format n Joined(0x90, n, 256)).
  Bytes Joined(int command, int first = 0, int step = 1) const;

  static bool IsMine(int command, int param);

 private:
  void Handle(Context& ctx, const Bytes& payload);

  mutable std::mutex mutex_;
  OldScaleState state_;
  int baud_;
};

struct OldScaleSetup {
  std::string address = "127.0.0.2";
  PBusScaleConfig pbus;  // its P-Bus side; the kind is always 1
  bool udp = true;
  bool serial = false;
  int serial_baud = 9600;
};

// A kind-1 scale: the tables in front of its P-Bus side.
class OldScale {
 public:
  explicit OldScale(OldScaleSetup setup);
  SimScale& sim() { return *sim_; }
  OldScaleResponder& tables() { return *tables_; }
  Transcript& transcript() { return sim_->transcript(); }
  const std::string& serial_path() const { return serial_path_; }

 private:
  std::unique_ptr<SimScale> sim_;
  std::shared_ptr<OldScaleResponder> tables_;
  std::shared_ptr<PBusResponder> pbus_;
  std::string serial_path_;
};

}  // namespace scalesim
