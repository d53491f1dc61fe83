/*
 * Takes firmware frames from datagrams or the serial line and collects the image they carry.
 * OnDatagram and OnSerial check the framing, then TakeUdp or TakeSerial changes the state under
 * the mutex and returns an empty string or a reason to refuse. Accept or Refuse then records the
 * event and answers, after the lock is released. On the serial side armed_ and boot_ hold the
 * position in the sequence, and blocks count only after start value, pulse and start frame.
 * FirmwareScale registers the loader before the P-Bus responder on both links.
 */
#include "sim_firmware.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace scalesim {

namespace {

constexpr uint8_t kCommand = 15;
constexpr uint8_t kAccept = 0x02;
constexpr uint8_t kRefuse = 0x55;
constexpr int kUdpImageBlock = 32;     // file offset 8192
constexpr int kSerialBlockBase = 16;   // block k goes as parameter 16 + k
constexpr int kRates[5] = {9600, 19200, 38400, 57600, 115200};

// The low byte comes first: bytes 10 01 (hex) give 0x0110, which is 272. The caller must supply at
// least three bytes.
int ParamOf(const Bytes& p) { return p[1] | (p[2] << 8); }

}  // namespace

FirmwareResponder::FirmwareResponder(FirmwareConfig config)
    : config_(std::move(config)), command_baud_(config_.command_baud) {}

FirmwareState FirmwareResponder::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int FirmwareResponder::listening_baud() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // command_baud_ is kept while boot_ is set, because a connect at that rate is what ends boot
  // mode.
  return boot_ ? config_.boot_baud : command_baud_;
}

void FirmwareResponder::Accept(Context& ctx, Event in) {
  // Both numbers are copied out first, since the event is moved away before the answer needs them.
  const int command = in.command, param = in.param;
  ctx.Record(std::move(in));
  ctx.Answer(command, param, Bytes{kAccept});
}

void FirmwareResponder::Refuse(Context& ctx, Event in, const std::string& why) {
  const int command = in.command, param = in.param;
  in.note = why;
  ctx.Record(std::move(in));
  ctx.Answer(command, param, Bytes{kRefuse});
}

// Only the length is spoiled: 55 becomes 55 55, and an empty answer becomes a single 02.
void FirmwareResponder::Corrupt(Bytes& answer) { answer.push_back(answer.empty() ? kAccept : answer.back()); }

void FirmwareResponder::Keep(size_t offset, const uint8_t* data) {
  // The image only grows, and gaps are filled with zeros. UDP block 32 lands at 8192, so the first
  // block makes the image 8448 bytes long; a repeated block overwrites its own place.
  if (state_.image.size() < offset + 256) state_.image.resize(offset + 256, 0);
  std::memcpy(state_.image.data() + offset, data, 256);
}

void FirmwareResponder::WriteImage() {
  if (config_.image_out.empty()) return;
  std::ofstream out(config_.image_out, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(state_.image.data()), static_cast<std::streamsize>(state_.image.size()));
}

// ------------------------------------------------------------------- UDP

bool FirmwareResponder::OnDatagram(Context& ctx, const Bytes& datagram) {
  if (datagram.size() < 3 || datagram[0] != kCommand) return false;
  Bytes frame = datagram;
  // A short datagram is filled with zeros so that 256 data bytes can be read after the three
  // header bytes. The event still keeps the datagram as it came.
  frame.resize(wire::kPayload, 0);
  const int block = ParamOf(frame);
  Event in;
  in.command = kCommand;
  in.param = block;
  in.bytes = datagram;
  std::string refusal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal = TakeUdp(block, frame.data() + 3);
    // A refusal forgets the last accepted frame. After start, refused block 40 and start again,
    // the second start is no repeat: it opens a new session and counts.
    last_accepted_ = refusal.empty() ? block : -1;
  }
  if (refusal.empty())
    Accept(ctx, std::move(in));
  else
    Refuse(ctx, std::move(in), refusal);
  return true;
}

// The caller holds mutex_. A repeated start or reset is accepted without touching state or
// counters, while a repeated image block goes through the window test below and is stored and
// listed again.
std::string FirmwareResponder::TakeUdp(int block, const uint8_t* data) {
  // The same frame again: its answer was lost.
  if (block == last_accepted_ && block < kUdpImageBlock) return "";
  if (block == 0) {
    if (data[0] != 0x66 || data[1] != 0xFE) return "not-a-start";
    ++state_.starts;
    state_.in_session = true;
    // Only the image starts afresh; the counters and the list of blocks run on across sessions.
    state_.image.clear();
    state_.start_data.assign(data, data + 256);
    next_block_ = kUdpImageBlock;
    return "";
  }
  if (block == 1) {
    if (!state_.in_session) return "out-of-turn";
    ++state_.resets;
    state_.in_session = false;
    WriteImage();
    return "";
  }
  // After blocks 32 and 33, next_block_ is 34, so 33 and 34 pass while 32 and 35 are refused. The
  // lower bound keeps out block 31, which would otherwise match right after a start.
  if (block >= kUdpImageBlock && state_.in_session && (block == next_block_ || block == next_block_ - 1)) {
    Keep(static_cast<size_t>(block) * 256, data);
    state_.blocks.push_back(block);
    next_block_ = std::max(next_block_, block + 1);
    return "";
  }
  return "out-of-turn";
}

// ---------------------------------------------------------------- serial

Responder::Take FirmwareResponder::OnSerial(Context& ctx, const Bytes& in, size_t& used) {
  const uint8_t first = in.front();
  if (first == 0xFF) {
    used = 1;  // the trailer after every frame
    return Take::kTaken;
  }
  if (first == 0x00) {
    if (in.size() < 4) return Take::kNeedMore;
    if (in[1] != 0x00 || in[2] != 0xFF || in[3] != 0xFF) return Take::kNotMine;
    Event e;
    e.bytes.assign(in.begin(), in.begin() + 4);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A pulse at another rate, or without an accepted start value before it, is consumed and
      // noted but changes no mode.
      if (ctx.baud() == config_.boot_baud && armed_) {
        boot_ = true;
        // The start value and the start frame both use parameter 0. Without this reset the start
        // frame would pass as a repeat of the start value and no session would open.
        last_accepted_ = -1;
        ++state_.pulses;
        e.note = "pulse";
      } else {
        e.note = ctx.baud() == config_.boot_baud ? "pulse-unarmed" : "bad-speed";
      }
    }
    ctx.Record(std::move(e));
    used = 4;
    return Take::kTaken;
  }
  if (first != 0x03) return Take::kNotMine;
  // The bytes at hand are checked before waiting for the rest, so a broken frame is passed on at
  // its first bad byte.
  const size_t n = std::min(in.size(), wire::kSerialFrame);
  for (size_t i = 1; i < n; ++i) {
    const bool ok = i < 300 ? (in[i] & 0x80) != 0 : in[i] == 0x04;
    if (!ok) return Take::kNotMine;  // the P-Bus side notes the noise
  }
  if (in.size() < wire::kSerialFrame) return Take::kNeedMore;
  Bytes payload;
  if (!wire::UnpackSerial(in.data(), payload)) return Take::kNotMine;
  const int command = payload[0];
  const int param = ParamOf(payload);
  if (command == 14 && param == 1) {
    // A connect at the command rate: back to command mode, at the rate the
    // connect asks for. Its answer is the P-Bus side's.
    std::lock_guard<std::mutex> lock(mutex_);
    if (ctx.baud() == command_baud_) {
      // The rate index is data byte 10, after three header bytes. Index 3 gives 57600; 5 or more
      // keeps the old rate, but the return to command mode happens all the same.
      const uint8_t rate = payload[3 + 10];
      if (rate < 5) command_baud_ = kRates[rate];
      boot_ = false;
      armed_ = false;
      last_accepted_ = -1;
      state_.in_session = false;
    }
    return Take::kNotMine;
  }
  if (command != kCommand) return Take::kNotMine;
  used = wire::kSerialFrame;
  int heard;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    heard = boot_ ? config_.boot_baud : command_baud_;
  }
  // A frame at the wrong rate is consumed and recorded but gets no answer, so the sender sees
  // silence.
  if (ctx.baud() != heard) {
    Event e;
    e.command = command;
    e.param = param;
    e.bytes = payload;
    e.note = "bad-speed";
    ctx.Record(std::move(e));
    return Take::kTaken;
  }
  // HandleSerial locks mutex_ itself, so it must not be held here.
  HandleSerial(ctx, payload);
  return Take::kTaken;
}

void FirmwareResponder::HandleSerial(Context& ctx, const Bytes& payload) {
  const int param = ParamOf(payload);
  Event in;
  in.command = kCommand;
  in.param = param;
  in.bytes = payload;
  std::string refusal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal = TakeSerial(param, payload.data() + 3);
    last_accepted_ = refusal.empty() ? param : -1;
  }
  if (refusal.empty())
    Accept(ctx, std::move(in));
  else
    Refuse(ctx, std::move(in), refusal);
}

std::string FirmwareResponder::TakeSerial(int param, const uint8_t* data) {
  if (param == last_accepted_ && param < kSerialBlockBase) return "";
  // Parameter 0 has two meanings, and boot_ decides: the start value before the pulse, the start
  // frame after it.
  if (param == 0 && !boot_) {
    if (data[2] != 0x57) return "no-W";
    ++state_.begins;
    // Data 34 12 57 gives the value 0x1234.
    state_.begin_value = static_cast<uint16_t>(data[0] | (data[1] << 8));
    state_.begin_data.assign(data, data + 256);
    armed_ = true;
    return "";
  }
  if (param == 0) {
    if (data[0] != 0x66 || data[1] != 0xFE) return "not-a-start";
    ++state_.starts;
    state_.in_session = true;
    state_.image.clear();
    state_.start_data.assign(data, data + 256);
    next_block_ = 0;
    return "";
  }
  if (param == 1) {
    if (!boot_ || !state_.in_session) return "out-of-turn";
    // The loader stays at its low rate until a connect calls it back.
    ++state_.ends;
    state_.end_value = static_cast<uint16_t>(data[0] | (data[1] << 8));
    state_.in_session = false;
    // boot_ stays set, so a new start frame at the boot rate can open another session, but a
    // further pulse is noted as unarmed until a connect and a new start value.
    armed_ = false;
    WriteImage();
    return "";
  }
  const int k = param - kSerialBlockBase;
  // The same window as over UDP, counted from 0: parameter 18 is k = 2, kept at offset 512, and
  // passes when next_block_ is 2 or 3.
  if (param >= kSerialBlockBase && boot_ && state_.in_session && (k == next_block_ || k == next_block_ - 1)) {
    Keep(static_cast<size_t>(k) * 256, data);
    state_.blocks.push_back(k);
    next_block_ = std::max(next_block_, k + 1);
    return "";
  }
  return "out-of-turn";
}

// ----------------------------------------------------------------- scale

FirmwareScale::FirmwareScale(FirmwareScaleSetup setup) {
  SimOptions o;
  o.address = setup.address;
  o.wrong_sender_address = setup.wrong_sender_address;
  sim_ = std::make_unique<SimScale>(o);
  // Both sides hear the line at the same rate until a connect moves them.
  setup.pbus.serial_baud = setup.firmware.command_baud;
  loader_ = std::make_shared<FirmwareResponder>(setup.firmware);
  pbus_ = std::make_shared<PBusResponder>(setup.pbus);
  if (setup.udp) {
    // The loader goes first on the port, so it sees command 15 before the P-Bus side, which would
    // accept it as well.
    sim_->ServeUdp(5001, loader_);
    sim_->ServeUdp(5001, pbus_);
    // A negative setting lets the kind decide, 1 forces the port on, and other values leave it
    // off.
    const bool with_5003 = setup.with_5003 < 0 ? setup.pbus.kind == 3 : setup.with_5003 == 1;
    if (with_5003) sim_->ServeUdp(5003, pbus_);
  }
  if (setup.serial) {
    serial_path_ = sim_->ServeSerial(loader_);
    sim_->ServeSerial(pbus_);
  }
}

}  // namespace scalesim
