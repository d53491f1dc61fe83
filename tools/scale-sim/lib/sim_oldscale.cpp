/*
 * Answers the table commands of an older scale and keeps their data for reading back. OnDatagram
 * pads the frame and OnSerial unpacks it and checks the rate; both end in Handle, which records
 * the event, updates the state under the mutex and answers. The reading methods return copies made
 * under the same mutex. OldScale registers the tables before the P-Bus responder on both links.
 */
#include "sim_oldscale.h"

#include <algorithm>

namespace scalesim {

namespace {

constexpr int kRates[5] = {9600, 19200, 38400, 57600, 115200};

int ParamOf(const Bytes& p) { return p[1] | (p[2] << 8); }

}  // namespace

// Command 14 is shared with the P-Bus side, so its parameter decides. Handle relies on this list:
// it counts any other 14 as a message announcement and stores any other command as a block, so an
// addition here may need a branch there.
bool OldScaleResponder::IsMine(int command, int param) {
  switch (command) {
    case 11:    // PLU block
    case 98:    // message block
    case 2:     // hotkey block
    case 0xB0:  // discount block
    case 0xB1:  // discount announcement
    case 0x90:  // label format block
    case 0x91:  // label background map block
      return true;
    case 14:
      return param == 2 || param == 4 || param == 27;
    default:
      return false;
  }
}

OldScaleState OldScaleResponder::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

std::vector<OldScaleBlock> OldScaleResponder::Blocks(int command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<OldScaleBlock> out;
  for (const auto& b : state_.received)
    if (b.command == command) out.push_back(b);
  return out;
}

Bytes OldScaleResponder::Joined(int command, int first, int step) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Bytes out;
  // Joining stops at the first missing block. Joined(0x90, 2, 256) reads parameters 2, 258, 514
  // and so on.
  for (int param = first; param <= 0xFFFF; param += step) {
    auto it = state_.stored.find({command, param});
    if (it == state_.stored.end()) break;
    out.insert(out.end(), it->second.begin(), it->second.end());
    // A step of zero or less would never reach the upper limit, so only the first block is
    // returned.
    if (step <= 0) break;
  }
  return out;
}

bool OldScaleResponder::OnDatagram(Context& ctx, const Bytes& datagram) {
  if (datagram.size() < 3) return false;
  Bytes payload = datagram;
  // Handle takes everything after the third byte as data, so a short datagram is filled up with
  // zeros.
  payload.resize(wire::kPayload, 0);
  if (!IsMine(payload[0], ParamOf(payload))) return false;
  Handle(ctx, payload);
  return true;
}

Responder::Take OldScaleResponder::OnSerial(Context& ctx, const Bytes& in, size_t& used) {
  if (in.front() != 0x03) return Take::kNotMine;  // trailers, pulses and noise are the P-Bus side's
  const size_t n = std::min(in.size(), wire::kSerialFrame);
  for (size_t i = 1; i < n; ++i) {
    const bool ok = i < 300 ? (in[i] & 0x80) != 0 : in[i] == 0x04;
    if (!ok) return Take::kNotMine;
  }
  if (in.size() < wire::kSerialFrame) return Take::kNeedMore;
  Bytes payload;
  if (!wire::UnpackSerial(in.data(), payload)) return Take::kNotMine;
  const int command = payload[0];
  const int param = ParamOf(payload);
  // The lock covers reading and changing baud_. It is released before Record and before Handle,
  // which locks the same non-recursive mutex.
  std::unique_lock<std::mutex> lock(mutex_);
  if (command == 14 && param == 1) {
    if (ctx.baud() == baud_) {
      const uint8_t rate = payload[3 + 10];
      // A rate index of 5 or more leaves the rate alone. The connect is declined either way, so
      // the next responder can answer it.
      if (rate < 5) baud_ = kRates[rate];
    }
    return Take::kNotMine;
  }
  if (!IsMine(command, param)) return Take::kNotMine;
  used = wire::kSerialFrame;
  // A frame at the wrong rate is consumed and recorded, but neither stored nor answered.
  if (ctx.baud() != baud_) {
    lock.unlock();
    Event e;
    e.command = command;
    e.param = param;
    e.bytes = payload;
    e.note = "bad-speed";
    ctx.Record(std::move(e));
    return Take::kTaken;
  }
  lock.unlock();
  Handle(ctx, payload);
  return Take::kTaken;
}

void OldScaleResponder::Handle(Context& ctx, const Bytes& payload) {
  const int command = payload[0];
  const int param = ParamOf(payload);
  Event in;
  in.command = command;
  in.param = param;
  in.bytes = payload;
  ctx.Record(std::move(in));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes data(payload.begin() + 3, payload.end());
    if (command == 14) {
      if (param == 2) {
        ++state_.time_syncs;
        state_.last_time_sync = data;
      } else if (param == 4) {
        ++state_.plu_clears;
      } else {
        ++state_.message_announcements;
      }
    } else if (command == 0xB1) {
      ++state_.discount_announcements;
    } else {
      // A block sent twice appears twice in received but once in stored, where the later data
      // replaces the earlier.
      state_.received.push_back(OldScaleBlock{command, param, data});
      state_.stored[{command, param}] = data;
    }
  }
  ctx.Answer(command, param, Bytes{0x02});
}

OldScale::OldScale(OldScaleSetup setup) {
  SimOptions o;
  o.address = setup.address;
  sim_ = std::make_unique<SimScale>(o);
  tables_ = std::make_shared<OldScaleResponder>(setup.serial_baud);
  PBusScaleConfig config = setup.pbus;
  // The kind and rate in setup.pbus are overridden, so both responders start at the same serial
  // rate.
  config.kind = 1;
  config.serial_baud = setup.serial_baud;
  pbus_ = std::make_shared<PBusResponder>(config);
  if (setup.udp) {
    sim_->ServeUdp(5001, tables_);
    sim_->ServeUdp(5001, pbus_);
  }
  if (setup.serial) {
    serial_path_ = sim_->ServeSerial(tables_);
    sim_->ServeSerial(pbus_);
  }
}

}  // namespace scalesim
