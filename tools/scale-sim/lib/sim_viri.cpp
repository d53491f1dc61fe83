/*
 * Encodes and decodes VIRI frames and plays a scale that answers them from scripted state.
 * OnDatagram and OnSerial remember where the input came from and give each whole frame to Handle,
 * which stores the request and chooses the reply under mutex_, then records and sends with the
 * mutex released. A scripted notification can go out ahead of a reply and hold it back until the
 * host answers; Answered then sends the held reply. Scripts and records share mutex_, so tests may
 * change or read them while the scale runs.
 */
#include "sim_viri.h"

#include <algorithm>

namespace scalesim {

namespace viri {

uint8_t Sum8(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum & 0xFF);
}

// CRC-16 with polynomial 0x1021, start value 0, high bit first and no final inversion; the single
// byte 0x01 gives 0x1021.
uint16_t Crc16(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

// Numbers go out high byte first. Data must not exceed 65535 bytes, the most the 16-bit length
// field can tell.
Bytes Encode(const Frame& f) {
  Bytes out;
  out.push_back(f.opbox ? 0xAB : 0xAA);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(f.machine_id >> shift));
  out.push_back(static_cast<uint8_t>(f.command >> 8));
  out.push_back(static_cast<uint8_t>(f.command));
  out.push_back(static_cast<uint8_t>(f.address >> 8));
  out.push_back(static_cast<uint8_t>(f.address));
  out.push_back(f.param);
  out.push_back(static_cast<uint8_t>(f.data.size() >> 8));
  out.push_back(static_cast<uint8_t>(f.data.size()));
  out.push_back(Sum8(out.data(), 12));
  // A frame without data ends at the head's sum and carries no CRC, which Decode relies on when it
  // works out the length.
  if (!f.data.empty()) {
    out.insert(out.end(), f.data.begin(), f.data.end());
    uint16_t crc = Crc16(f.data.data(), f.data.size());
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.push_back(static_cast<uint8_t>(crc));
  }
  return out;
}

// Sets `out` and a nonzero `used` only for a whole, matching frame. kNeedMore means the bytes so
// far could still become one, kBad that more bytes cannot help.
Parse Decode(const Bytes& in, Frame& out, size_t& used, size_t max_data) {
  used = 0;
  if (in.empty()) return Parse::kNeedMore;
  if (in[0] != 0xAA && in[0] != 0xAB) return Parse::kBad;
  if (in.size() < 13) return Parse::kNeedMore;
  // The head's sum is checked before the length is used; otherwise a damaged length could keep a
  // serial reader waiting for data that never comes.
  if (Sum8(in.data(), 12) != in[12]) return Parse::kBad;
  size_t n = static_cast<size_t>(in[10]) << 8 | in[11];
  if (n > max_data) return Parse::kBad;
  // 12 head bytes and the sum make 13; data adds itself and two CRC bytes, so 256 data bytes make
  // a frame of 271.
  size_t length = n == 0 ? 13 : n + 15;
  if (in.size() < length) return Parse::kNeedMore;
  if (n > 0) {
    uint16_t crc = static_cast<uint16_t>(in[13 + n] << 8 | in[14 + n]);
    if (Crc16(in.data() + 13, n) != crc) return Parse::kBad;
  }
  out.opbox = in[0] == 0xAB;
  out.machine_id = static_cast<uint32_t>(in[1]) << 24 | static_cast<uint32_t>(in[2]) << 16 |
                   static_cast<uint32_t>(in[3]) << 8 | in[4];
  out.command = static_cast<uint16_t>(in[5] << 8 | in[6]);
  out.address = static_cast<uint16_t>(in[7] << 8 | in[8]);
  out.param = in[9];
  out.data.assign(in.begin() + 13, in.begin() + 13 + static_cast<long>(n));
  used = length;
  return Parse::kFrame;
}

}  // namespace viri

// Values run from 1 to 251 and repeat, so no byte is zero and neighbouring 256-byte blocks differ:
// block 0 starts with 1, block 1 with 6. A swapped or missing block therefore shows.
Bytes PatternImage(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(1 + i % 251);
  return b;
}

ViriResponder::ViriResponder(ViriScaleConfig config) : config_(config) {}

void ViriResponder::SetMachineId(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_.machine_id = id;
}

void ViriResponder::SetUpload(uint16_t command, Bytes image, size_t block) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A block length of 0 would put every address at offset 0 and the upload would never end, so it
  // becomes 1.
  uploads_[command] = Upload{std::move(image), block == 0 ? 1 : block};
}

void ViriResponder::SetUploadFor(uint16_t command, uint8_t param, Bytes image, size_t block) {
  std::lock_guard<std::mutex> lock(mutex_);
  param_uploads_[{command, param}] = Upload{std::move(image), block == 0 ? 1 : block};
}

void ViriResponder::SetErrorReply(uint16_t command, uint16_t code, int times) {
  // The code follows two fixed bytes, high byte first: 0x0021 gives 00 45 00 21.
  SetErrorReplyData(command, Bytes{0x00, 0x45, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)}, times);
}

// A positive `times` is used up by that many requests, 0 switches the error off, and a negative
// one lasts until it is replaced or Reset.
void ViriResponder::SetErrorReplyData(uint16_t command, Bytes data, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_[command] = ErrorReply{std::move(data), times};
}

// `nth` counts the requests of this command from 1 since the last Reset; 0 matches each of them.
// Where several rules match, the one added first wins.
void ViriResponder::NotifyBefore(uint16_t command, Notification n, int nth, bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  notify_.push_back(NotifyRule{command, std::move(n), nth, hold});
}

void ViriResponder::FragmentAfter(uint16_t command, Bytes bytes, int nth) {
  std::lock_guard<std::mutex> lock(mutex_);
  fragments_.push_back(FragmentRule{command, std::move(bytes), nth});
}

// The configuration and the last senders stay, so NotifyNow still reaches the host. A reply being
// held is dropped unsent.
void ViriResponder::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  uploads_.clear();
  param_uploads_.clear();
  errors_.clear();
  notify_.clear();
  fragments_.clear();
  seen_.clear();
  downloads_.clear();
  requests_.clear();
  ack_ids_.clear();
  opbox_answers_ = 0;
  held_.reset();
}

std::map<ViriResponder::Key, Bytes> ViriResponder::Downloads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return downloads_;
}

// The map is ordered by address within a command and parameter, so blocks join in address order
// however they arrived. A missing block leaves no gap.
Bytes ViriResponder::Joined(uint16_t command, uint8_t param) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Bytes out;
  for (const auto& [key, data] : downloads_)
    if (std::get<0>(key) == command && std::get<1>(key) == param) out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<viri::Frame> ViriResponder::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t ViriResponder::AcksReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ack_ids_.size();
}

size_t ViriResponder::OpBoxAnswersReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opbox_answers_;
}

std::vector<uint32_t> ViriResponder::AckMachineIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ack_ids_;
}

void ViriResponder::Corrupt(Bytes& answer) {
  if (answer.size() >= 13) answer[12] = static_cast<uint8_t>(answer[12] + 1);
}

// Flips a bit in the last CRC byte, leaving the head intact so that only the data check fails. A
// frame without data has no CRC and gets a wrong head sum instead.
void ViriResponder::CorruptCrc(Bytes& answer) {
  if (answer.size() > 13)
    answer.back() ^= 0x01;
  else
    Corrupt(answer);
}

bool ViriResponder::OnDatagram(Context& ctx, const Bytes& datagram) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before decoding, so even noise makes its sender the target of NotifyNow.
    last_udp_.reset();
    last_udp_.emplace(ctx);
  }
  // This answer is not a frame, so it is compared before Decode could turn it into noise.
  if (datagram == viri::kOpBoxAnswer) {
    Answered(ctx, true);
    return true;
  }
  viri::Frame f;
  size_t used = 0;
  if (viri::Decode(datagram, f, used) != viri::Parse::kFrame) {
    Event e;
    e.bytes = datagram;
    e.note = "noise";
    ctx.Record(std::move(e));
    return true;
  }
  Handle(ctx, f, Bytes(datagram.begin(), datagram.begin() + static_cast<long>(used)));
  return true;
}

Responder::Take ViriResponder::OnSerial(Context& ctx, const Bytes& in, size_t& used) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_serial_.reset();
    last_serial_.emplace(ctx);
  }
  // The OpBox answer is the pair 10 06. A lone 0x10 has to wait for its second byte before it can
  // be claimed or passed on.
  if (in.front() == 0x10) {
    if (in.size() < 2) return Take::kNeedMore;
    if (in[1] != 0x06) return Take::kNotMine;
    used = 2;
    Answered(ctx, true);
    return Take::kTaken;
  }
  if (in.front() != 0xAA && in.front() != 0xAB) return Take::kNotMine;
  viri::Frame f;
  switch (viri::Decode(in, f, used)) {
    case viri::Parse::kNeedMore:
      return Take::kNeedMore;
    case viri::Parse::kBad:
      return Take::kNotMine;  // the core drops the byte as noise
    case viri::Parse::kFrame:
      break;
  }
  Handle(ctx, f, Bytes(in.begin(), in.begin() + static_cast<long>(used)));
  return Take::kTaken;
}

void ViriResponder::Answered(Context& ctx, bool opbox) {
  std::optional<Held> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (opbox) ++opbox_answers_;
    // An acknowledgement releases only a reply held for a scale notification, an OpBox answer only
    // one held for an OpBox notification. The reply is taken out under the mutex and sent after
    // it, through the context of the original request.
    if (held_ && held_opbox_ == opbox) {
      held.emplace(*held_);
      held_.reset();
    }
  }
  if (opbox) {
    Event e;
    e.bytes = viri::kOpBoxAnswer;
    e.note = "opbox-answer";
    ctx.Record(std::move(e));
  }
  if (held) held->ctx.Answer(held->command, held->param, held->bytes);
}

Bytes ViriResponder::Reply(const viri::Frame& req) {
  // Called with the mutex held.
  viri::Frame out;
  out.opbox = req.opbox;
  out.machine_id = config_.machine_id;
  out.address = req.address;
  // An error reply comes before any upload, an upload for the exact parameter before one for the
  // command alone, and a plain acknowledgement is the last resort.
  auto err = errors_.find(req.command);
  if (err != errors_.end() && err->second.times != 0) {
    if (err->second.times > 0) --err->second.times;
    out.command = viri::kErrorReply;
    out.data = err->second.data;
    return viri::Encode(out);
  }
  const Upload* found = nullptr;
  auto by_param = param_uploads_.find({req.command, req.param});
  if (by_param != param_uploads_.end()) {
    found = &by_param->second;
  } else if (auto up = uploads_.find(req.command); up != uploads_.end()) {
    found = &up->second;
  }
  if (found) {
    const Upload& u = *found;
    // With 256-byte blocks and a 600-byte image, address 2 starts at 512 and gets the last 88
    // bytes; address 3 starts at 768, past the end, and gets the empty reply.
    size_t offset = static_cast<size_t>(req.address) * u.block;
    if (offset < u.image.size()) {
      out.command = req.command;
      size_t end = std::min(offset + u.block, u.image.size());
      out.data.assign(u.image.begin() + static_cast<long>(offset), u.image.begin() + static_cast<long>(end));
      return viri::Encode(out);
    }
    out.command = config_.end_with_command ? req.command : viri::kAck;
    return viri::Encode(out);
  }
  out.command = viri::kAck;
  return viri::Encode(out);
}

void ViriResponder::Handle(Context& ctx, const viri::Frame& req, const Bytes& raw) {
  Event in;
  in.command = req.command;
  in.param = req.address;
  in.bytes = raw;
  // A request goes into the transcript only once it is stored: a test that
  // waits for the transcript then finds it among the requests.
  if (req.command == viri::kAck) {
    in.note = "ack";
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ack_ids_.push_back(req.machine_id);
    }
    ctx.Record(std::move(in));
    // An acknowledgement is no request: it is neither counted nor answered, but may release a held
    // reply.
    Answered(ctx, false);
    return;
  }

  Bytes reply;
  std::optional<Notification> notice;
  bool hold = false;
  std::vector<Bytes> trailing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(req);
    int n = ++seen_[req.command];
    // A block sent again has the same key and overwrites itself, so downloads_ keeps one copy
    // while requests_ keeps both.
    if (!req.data.empty()) downloads_[Key{req.command, req.param, req.address}] = req.data;
    // Chosen now even if it is held, so a later change of script does not alter it and an error's
    // count is used up at once.
    reply = Reply(req);
    for (const NotifyRule& r : notify_) {
      if (r.command != req.command || (r.nth != 0 && r.nth != n)) continue;
      notice = r.n;
      hold = r.hold;
      break;
    }
    for (const FragmentRule& r : fragments_)
      if (r.command == req.command && (r.nth == 0 || r.nth == n)) trailing.push_back(r.bytes);
    if (notice && hold) {
      // There is room for one held reply; a new one replaces one the host never released.
      held_.reset();
      held_.emplace(Held{ctx, req.command, req.address, reply});
      held_opbox_ = notice->opbox;
    }
  }
  ctx.Record(std::move(in));
  if (notice) {
    viri::Frame nf;
    nf.opbox = notice->opbox;
    nf.machine_id = notice->machine_id;
    nf.command = notice->opbox ? viri::kOpBoxNotify : viri::kScaleNotify;
    nf.data = notice->data;
    ctx.Answer(nf.command, 0, viri::Encode(nf));
    if (hold) return;
  }
  ctx.Answer(req.command, req.address, reply);
  for (Bytes& b : trailing) ctx.Answer(-1, -1, std::move(b));
}

// Returns false until something has arrived over the chosen link, as there is no one to send to
// before. True means the notification is queued, not that it has gone out.
bool ViriResponder::NotifyNow(SimScale& scale, Notification n, bool serial) {
  std::optional<Context> ctx;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& from = serial ? last_serial_ : last_udp_;
    if (!from) return false;
    ctx.emplace(*from);
  }
  viri::Frame nf;
  nf.opbox = n.opbox;
  nf.machine_id = n.machine_id;
  nf.command = n.opbox ? viri::kOpBoxNotify : viri::kScaleNotify;
  nf.data = n.data;
  Bytes bytes = viri::Encode(nf);
  // Sockets and the line are worked on the scale's own thread.
  scale.After(std::chrono::milliseconds(0), [c = *ctx, command = nf.command, bytes]() mutable {
    // Works on its own copies, since NotifyNow may have returned by the time this runs.
    c.Answer(command, 0, bytes);
  });
  return true;
}

ViriScale::ViriScale(ViriScaleSetup setup) : ViriScale(setup, std::make_shared<ViriResponder>(setup.config)) {}

ViriScale::ViriScale(const ViriScaleSetup& setup, std::shared_ptr<ViriResponder> viri) : viri_(std::move(viri)) {
  SimOptions o;
  o.address = setup.address;
  o.wrong_sender_address = setup.wrong_sender_address;
  sim_ = std::make_unique<SimScale>(o);
  pbus_ = std::make_shared<PBusResponder>(setup.pbus_config);
  if (setup.udp) sim_->ServeUdp(viri::kPort, viri_);
  if (setup.pbus && setup.udp) {
    sim_->ServeUdp(5001, pbus_);
    // The same responder serves both ports, so its state is shared between them.
    if (setup.pbus_config.kind == 3) sim_->ServeUdp(5003, pbus_);
  }
  if (setup.serial) {
    serial_path_ = sim_->ServeSerial(viri_);
    if (setup.pbus) sim_->ServeSerial(pbus_);
  }
}

}  // namespace scalesim
