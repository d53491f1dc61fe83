/*
 * Plays the model-configuration exchange on top of a table-keeping VIRI scale. Each datagram or
 * serial input goes through Before first, which updates the stored files and scripts the coming
 * answer as an upload image or an error reply; the base class then sends that answer. The order
 * matters, because nothing here sends by itself. config_mutex_ guards the exchange's state and
 * stays held while the base class's setters take their own mutex, so it has to be the first of the
 * two taken.
 */
#include "sim_trace.h"

#include <cstdio>
#include <fstream>

namespace scalesim {

namespace {

constexpr uint16_t kList = 0xA004;
constexpr uint16_t kCheck = 0xA005;
constexpr uint16_t kApply = 0xA006;
constexpr uint16_t kFileDown = 0x9849;
constexpr uint16_t kFileUp = 0x984A;
// Four length bytes, one sum byte and 64 name bytes: 4 + 1 + 64 = 69.
constexpr size_t kHeader = 69;

// The name ends at its first zero byte or at the header's end, so one that fills all 64 bytes
// needs no terminator.
std::string NameIn(const Bytes& header) {
  std::string name;
  for (size_t i = 5; i < kHeader && i < header.size() && header[i] != 0; ++i) name += static_cast<char>(header[i]);
  return name;
}

// The length is big-endian and counts the body alone: 300 bytes give 00 00 01 2C. A name beyond 64
// bytes is cut.
Bytes HeaderFor(const std::string& name, const Bytes& body) {
  Bytes h(kHeader, 0);
  const uint32_t n = static_cast<uint32_t>(body.size());
  h[0] = static_cast<uint8_t>(n >> 24);
  h[1] = static_cast<uint8_t>(n >> 16);
  h[2] = static_cast<uint8_t>(n >> 8);
  h[3] = static_cast<uint8_t>(n);
  h[4] = viri::Sum8(body.data(), body.size());
  for (size_t i = 0; i < name.size() && 5 + i < kHeader; ++i) h[5 + i] = static_cast<uint8_t>(name[i]);
  return h;
}

// Splits the body at line feeds and drops a carriage return before each; a last line without a
// line feed still counts, so "a\r\nb" gives "a" and "b".
std::vector<std::string> NamesIn(const Bytes& file) {
  std::vector<std::string> names;
  std::string line;
  for (size_t i = kHeader; i < file.size(); ++i) {
    const char c = static_cast<char>(file[i]);
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      names.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) names.push_back(line);
  return names;
}

}  // namespace

std::vector<ScaleTable> TraceTables() {
  std::vector<ScaleTable> t = DefaultTables();
  // Blocks are kept by upload command, so an added table needs an upload code that no other entry
  // uses.
  t.push_back(ScaleTable{0x982F, 0x981B, 0x601B, 256});
  ScaleTable discounts{0, 0x9811, 0x6011, 256};
  discounts.fresh_at_block0 = true;
  t.push_back(discounts);
  t.push_back(ScaleTable{0x9824, 0x9825, 0x6023, 512});
  return t;
}

ConfigResponder::ConfigResponder(ViriScaleConfig config, ModelConfig model)
    : TableResponder(config, TraceTables()), model_(std::move(model)) {}

void ConfigResponder::SetModelConfig(ModelConfig model) {
  std::lock_guard<std::mutex> lock(config_mutex_);
  model_ = std::move(model);
}

std::map<std::string, Bytes> ConfigResponder::Files() const {
  std::lock_guard<std::mutex> lock(config_mutex_);
  return files_;
}

std::vector<std::string> ConfigResponder::Applied() const {
  std::lock_guard<std::mutex> lock(config_mutex_);
  return applied_;
}

void ConfigResponder::LogRequestsTo(const std::string& path) {
  std::lock_guard<std::mutex> lock(config_mutex_);
  requests_path_ = path;
  std::ofstream(path, std::ios::trunc);
}

// Nothing is written until the next accepted apply; names applied earlier are not caught up.
void ConfigResponder::AppliedTo(const std::string& path) {
  std::lock_guard<std::mutex> lock(config_mutex_);
  applied_path_ = path;
}

// Pass `pass` of an upload command is answered with `reply` alone: the
// served image holds it at that pass's block.
void ConfigResponder::ServeOnce(uint16_t command, uint16_t pass, const Bytes& reply) {
  if (reply.empty()) {
    SetUpload(command, {}, 1);
    return;
  }
  // Reply cuts at pass times block length, so pass 2 of a 100-byte reply needs 200 zero bytes
  // before it. Lower passes would read those zeros, hence a new image for every request.
  Bytes image(static_cast<size_t>(pass) * reply.size(), 0);
  image.insert(image.end(), reply.begin(), reply.end());
  SetUpload(command, std::move(image), reply.size());
}

// A refusal holds for every try of the request; error replies set up
// otherwise are left alone.
void ConfigResponder::Refuse(uint16_t command, bool refuse) {
  if (refuse) {
    SetErrorReply(command, kRefused, -1);
    // Remembers that the refusal was set here, so lifting it cannot remove an error reply a test
    // has scripted.
    refusing_[command] = true;
  } else if (refusing_[command]) {
    SetErrorReply(command, kRefused, 0);
    refusing_[command] = false;
  }
}

void ConfigResponder::Before(const Bytes& front) {
  viri::Frame f;
  size_t used = 0;
  if (viri::Decode(front, f, used) != viri::Parse::kFrame) return;
  std::lock_guard<std::mutex> lock(config_mutex_);
  if (!requests_path_.empty()) {
    if (std::FILE* out = std::fopen(requests_path_.c_str(), "a")) {
      std::fprintf(out, "%04X %u %u ", f.command, f.address, f.param);
      if (f.data.empty()) std::fputc('-', out);
      for (uint8_t b : f.data) std::fprintf(out, "%02X", b);
      std::fputc('\n', out);
      std::fclose(out);
    }
  }
  switch (f.command) {
    case kList:
      ServeOnce(kList, f.address,
                f.address < model_.list_replies.size() ? model_.list_replies[f.address] : Bytes());
      break;
    case kFileDown: {
      // Block 0 drops whatever an unfinished download left behind; any other block sent again
      // replaces itself.
      if (f.address == 0) incoming_.clear();
      incoming_[f.address] = f.data;
      Bytes file;
      for (const auto& [k, data] : incoming_) file.insert(file.end(), data.begin(), data.end());
      if (file.size() < kHeader) break;
      const size_t length = static_cast<size_t>(file[0]) << 24 | static_cast<size_t>(file[1]) << 16 |
                            static_cast<size_t>(file[2]) << 8 | file[3];
      if (file.size() < kHeader + length) break;
      // Cuts what follows the body, such as padding: a 300-byte body in two 256-byte blocks leaves
      // 369 of 512 bytes.
      file.resize(kHeader + length);
      // On a wrong sum the blocks stay, so sending the damaged one again can still complete the
      // file.
      if (viri::Sum8(file.data() + kHeader, length) != file[4]) break;
      files_[NameIn(file)] = file;
      incoming_.clear();
      break;
    }
    case kCheck:
      // Set anew at each check, so a host refused once is accepted after it has sent the file.
      Refuse(kCheck, files_.count("/scale_conflict.dat") == 0);
      if (files_.count("/scale_conflict.dat") != 0) {
        Bytes log = HeaderFor("/scale_conflict.log", model_.conflict_body);
        log.insert(log.end(), model_.conflict_body.begin(), model_.conflict_body.end());
        files_["/scale_conflict.log"] = log;
      }
      break;
    case kFileUp: {
      Bytes reply;
      // Only pass 0 names a file. Later passes, and a name not stored, get the empty reply that
      // ends the upload.
      if (f.address == 0) {
        auto it = files_.find(NameIn(f.data));
        if (it != files_.end()) reply = it->second;
      }
      ServeOnce(kFileUp, f.address, reply);
      break;
    }
    case kApply: {
      auto it = files_.find("/scale_config.dat");
      Refuse(kApply, it == files_.end());
      if (it == files_.end()) break;
      applied_ = NamesIn(it->second);
      if (!applied_path_.empty()) {
        std::ofstream out(applied_path_, std::ios::trunc);
        for (const std::string& name : applied_) out << name << "\n";
      }
      break;
    }
    default:
      break;
  }
}

bool ConfigResponder::OnDatagram(Context& ctx, const Bytes& datagram) {
  Before(datagram);
  return TableResponder::OnDatagram(ctx, datagram);
}

Responder::Take ConfigResponder::OnSerial(Context& ctx, const Bytes& input, size_t& used) {
  Before(input);
  return TableResponder::OnSerial(ctx, input, used);
}

TraceScale::TraceScale(ViriScaleSetup setup, ModelConfig model) {
  SimOptions o;
  o.address = setup.address;
  o.wrong_sender_address = setup.wrong_sender_address;
  sim_ = std::make_unique<SimScale>(o);
  viri_ = std::make_shared<ConfigResponder>(setup.config, std::move(model));
  pbus_ = std::make_shared<PBusResponder>(setup.pbus_config);
  if (setup.udp) sim_->ServeUdp(viri::kPort, viri_);
  if (setup.pbus && setup.udp) sim_->ServeUdp(5001, pbus_);
}

}  // namespace scalesim
