#include "sim_pbus.h"

#include <algorithm>

namespace scalesim {

namespace {

constexpr uint8_t kAccept = 0x02;
constexpr int kRates[5] = {9600, 19200, 38400, 57600, 115200};  // by the connect's rate byte

}  // namespace

PBusResponder::PBusResponder(PBusScaleConfig config) : config_(std::move(config)), baud_(config_.serial_baud) {
  identity_ = config_.identity;
  if (identity_.empty()) {
    if (config_.kind == 2)
      identity_ = IdentityRecordQ8(config_.fields);
    else if (config_.kind == 3)
      identity_ = IdentityRecordNB6();
    else
      identity_ = IdentityRecordOld();
  }
  identity_.resize(256, 0);
}

bool PBusResponder::OnDatagram(Context& ctx, const Bytes& datagram) {
  if (datagram.size() < 3) return false;
  Bytes payload = datagram;
  payload.resize(wire::kPayload, 0);
  Handle(ctx, payload, false);
  return true;
}

Responder::Take PBusResponder::OnSerial(Context& ctx, const Bytes& in, size_t& used) {
  uint8_t first = in.front();
  if (first == 0xFF || first == 0x00) {
    // The trailer after every frame, and the wake-up pulse 00 00 FF FF.
    if (first == 0x00) {
      if (in.size() < 4) return Take::kNeedMore;
      if (in[1] == 0x00 && in[2] == 0xFF && in[3] == 0xFF) {
        Event e;
        e.bytes.assign(in.begin(), in.begin() + 4);
        e.note = "pulse";
        ctx.Record(std::move(e));
        used = 4;
        return Take::kTaken;
      }
      return Take::kNotMine;
    }
    used = 1;
    return Take::kTaken;
  }
  if (first != 0x03) return Take::kNotMine;
  size_t n = std::min(in.size(), wire::kSerialFrame);
  for (size_t i = 1; i < n; ++i) {
    bool ok = i < 300 ? (in[i] & 0x80) != 0 : in[i] == 0x04;
    if (!ok) {
      // A broken frame: drop its start and look again from the next byte.
      Event e;
      e.bytes.assign(in.begin(), in.begin() + static_cast<long>(i));
      e.note = "noise";
      ctx.Record(std::move(e));
      used = i;
      return Take::kTaken;
    }
  }
  if (in.size() < wire::kSerialFrame) return Take::kNeedMore;
  used = wire::kSerialFrame;
  Bytes payload;
  bool sum_ok = wire::UnpackSerial(in.data(), payload);
  if (!sum_ok) {
    Event e;
    e.command = payload[0];
    e.param = payload[1] | (payload[2] << 8);
    e.bytes = payload;
    e.note = "bad-sum";
    ctx.Record(std::move(e));
    return Take::kTaken;
  }
  if (ctx.baud() != baud_.load()) {
    // Sent at another rate, the scale would hear only garbage.
    Event e;
    e.command = payload[0];
    e.param = payload[1] | (payload[2] << 8);
    e.bytes = payload;
    e.note = "bad-speed";
    ctx.Record(std::move(e));
    return Take::kTaken;
  }
  Handle(ctx, payload, true);
  return Take::kTaken;
}

Bytes PBusResponder::ReplyFrame(const Bytes& request, bool serial) const {
  Bytes payload = wire::Payload(request[0], static_cast<uint16_t>(request[1] | (request[2] << 8)), identity_);
  if (serial) return wire::PackSerial(payload);
  payload.resize(std::min(config_.udp_identify_length, payload.size()));
  return payload;
}

void PBusResponder::Handle(Context& ctx, const Bytes& payload, bool serial) {
  int command = payload[0];
  int param = payload[1] | (payload[2] << 8);
  Event in;
  in.command = command;
  in.param = param;
  in.bytes = payload;
  ctx.Record(std::move(in));

  if (ctx.where() == "udp:5003" && !(config_.kind == 3 && config_.answer_5003)) return;

  if (command == 14 && param == 3) {
    ctx.Answer(command, param, ReplyFrame(payload, serial));
    return;
  }
  // The new rate is taken before the accept goes out: a host that has seen
  // the accept may already ask the scale which rate it listens at.
  if (serial && command == 14 && param == 1) {
    uint8_t rate = payload[3 + 10];
    if (rate < 5) baud_.store(kRates[rate]);
  }
  ctx.Answer(command, param, Bytes{kAccept});
}

void PBusResponder::Corrupt(Bytes& answer) {
  if (answer.size() == wire::kSerialFrame) {
    answer[297] = static_cast<uint8_t>(0x80 | ((answer[297] + 1) & 0x7F));  // the sum's low byte
  } else if (!answer.empty()) {
    answer[0] ^= 0x01;  // over UDP there is no sum: spoil the echo
  }
}

PBusScale::PBusScale(PBusScaleSetup setup) {
  SimOptions o;
  o.address = setup.address;
  o.wrong_sender_address = setup.wrong_sender_address;
  sim_ = std::make_unique<SimScale>(o);
  responder_ = std::make_shared<PBusResponder>(setup.config);
  if (setup.udp) {
    sim_->ServeUdp(5001, responder_);
    bool with_5003 = setup.with_5003 < 0 ? setup.config.kind == 3 : setup.with_5003 == 1;
    if (with_5003) sim_->ServeUdp(5003, responder_);
  }
  if (setup.serial) serial_path_ = sim_->ServeSerial(responder_);
}

}  // namespace scalesim
