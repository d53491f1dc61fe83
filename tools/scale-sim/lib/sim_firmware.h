#pragma once
// The firmware loader of the simulated scale.
//
// Over UDP (port 5001, answering to the sender's own port) it takes the
// 259-byte firmware frames, command 15: the start frame (block 0, data
// 66 FE) opens a session, image blocks 32 and up are kept at 256 * block,
// each one the next block or the last one again, and the reset frame
// (block 1) ends the session. Each accepted frame is answered with the
// single byte 0x02; a frame out of turn with 0x55, noted on its incoming
// event.
//
// Over the serial line it follows the P-Bus download: a connect heard at
// the scale's command rate (it takes the rate the connect asks for), the
// start value 15/0 with its W, the wake-up pulse 00 00 FF FF at 150 baud,
// after which it hears only frames at 150 baud: the start frame 15/0 with
// 66 FE, image blocks 15/(16 + k) kept at 256 * k, and the end 15/1 with
// its value. A connect heard at the command rate always brings it back to
// command mode. A frame that repeats the last one accepted is accepted
// again (its answer was lost). The connect
// itself is left to the next responder (the P-Bus side answers it); other
// commands are not the loader's.
//
// Answers go through the fault rules with the link name "firmware"; for
// Fault::kCorruptSum the acknowledgement 02 becomes 02 02.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim_core.h"
#include "sim_pbus.h"

namespace scalesim {

struct FirmwareConfig {
  int command_baud = 9600;  // serial rate before any connect
  int boot_baud = 150;      // serial rate after the wake-up pulse
  std::string image_out;    // when set, the image is written here at every reset or end
};

// What the loader has received so far.
struct FirmwareState {
  int starts = 0;          // start frames accepted
  int resets = 0;          // UDP reset frames accepted
  int ends = 0;            // serial end commands accepted
  int begins = 0;          // serial start values accepted
  int pulses = 0;          // wake-up pulses heard at the boot rate
  bool in_session = false;
  uint16_t begin_value = 0;  // serial: value of the start command
  uint16_t end_value = 0;    // serial: value of the end command
  Bytes begin_data;          // serial: the 256 data bytes of the start value command
  Bytes start_data;          // the 256 data bytes of the last start frame
  std::vector<int> blocks;   // every accepted image block, in order (UDP: block; serial: k)
  Bytes image;               // UDP: bytes at file offsets, 0..8191 zero; serial: from file offset 4096
};

class FirmwareResponder : public Responder {
 public:
  explicit FirmwareResponder(FirmwareConfig config = {});
  std::string Link() const override { return "firmware"; }
  bool OnDatagram(Context& ctx, const Bytes& datagram) override;
  Take OnSerial(Context& ctx, const Bytes& input, size_t& used) override;
  void Corrupt(Bytes& answer) override;

  FirmwareState state() const;
  int listening_baud() const;

 private:
  void Accept(Context& ctx, Event in);
  void Refuse(Context& ctx, Event in, const std::string& why);
  // Under the lock: takes one frame into the state; empty when accepted,
  // else why it is refused.
  std::string TakeUdp(int block, const uint8_t* data);
  std::string TakeSerial(int param, const uint8_t* data);
  void Keep(size_t offset, const uint8_t* data);
  void WriteImage();
  void HandleSerial(Context& ctx, const Bytes& payload);

  FirmwareConfig config_;
  mutable std::mutex mutex_;
  FirmwareState state_;
  int command_baud_;
  bool armed_ = false;  // serial: start value taken, pulse awaited
  bool boot_ = false;   // serial: after the pulse
  int next_block_ = 0;
  int last_accepted_ = -1;  // a repeat of it is a retry after a lost answer
};

struct FirmwareScaleSetup {
  std::string address = "127.0.0.2";
  std::string wrong_sender_address;
  PBusScaleConfig pbus;  // the P-Bus side behind the loader
  FirmwareConfig firmware;
  bool udp = true;
  bool serial = false;
  int with_5003 = -1;  // as PBusScaleSetup
};

// A scale with the loader in front of its P-Bus side, on UDP 5001 and/or
// the serial line.
class FirmwareScale {
 public:
  explicit FirmwareScale(FirmwareScaleSetup setup);
  SimScale& sim() { return *sim_; }
  FirmwareResponder& loader() { return *loader_; }
  PBusResponder& pbus() { return *pbus_; }
  Transcript& transcript() { return sim_->transcript(); }
  const std::string& serial_path() const { return serial_path_; }

 private:
  std::unique_ptr<SimScale> sim_;
  std::shared_ptr<FirmwareResponder> loader_;
  std::shared_ptr<PBusResponder> pbus_;
  std::string serial_path_;
};

}  // namespace scalesim
