#pragma once
// A VIRI-link scale that also keeps its traceability, time discount and
// nutrition tables, and answers the model-configuration exchange:
//
// - tables: traceability (clear 0x982F, download 0x981B, upload 0x601B),
//   time discounts (download 0x9811, whose block 0 starts the table anew,
//   upload 0x6011) and nutrition (clear 0x9824, download 0x9825, upload
//   0x6023, 512-byte blocks), besides the PLU table; each upload serves
//   what was downloaded;
// - 0xA004 answers pass k with scripted reply k (short or zero-padded ones
//   as given), then the empty reply;
// - 0x9849 blocks make one file from block 0 on; once its header's length
//   is there and the sum of the body matches, the file is stored under the
//   header's name (header and body);
// - 0xA005 is refused unless "/scale_conflict.dat" came; it then writes
//   "/scale_conflict.log": a header naming it and the scripted conflict
//   body (empty by default);
// - 0x984A answers pass 0 (which carries a header naming a file) with the
//   whole stored file in one reply, then the empty reply;
// - 0xA006 is refused unless "/scale_config.dat" came; it then applies
//   that file's list of names.
// A refusal is the error reply with code kRefused.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim_tables.h"

namespace scalesim {

inline constexpr uint16_t kRefused = 0x0021;

// The PLU table and the three tables above.
std::vector<ScaleTable> TraceTables();

struct ModelConfig {
  std::vector<Bytes> list_replies;  // the 0xA004 replies, in order
  Bytes conflict_body;              // written after the header of the log
};

class ConfigResponder : public TableResponder {
 public:
  explicit ConfigResponder(ViriScaleConfig config = {}, ModelConfig model = {});
  bool OnDatagram(Context& ctx, const Bytes& datagram) override;
  Take OnSerial(Context& ctx, const Bytes& input, size_t& used) override;

  void SetModelConfig(ModelConfig model);
  // Files stored by 0x9849 or written by the conflict check, by name.
  std::map<std::string, Bytes> Files() const;
  // The names of the last configuration applied; empty before any.
  std::vector<std::string> Applied() const;
  // Every VIRI request is also written to this file before it is answered,
  // one line "CODE ADDRESS PARAM DATA" (hexadecimal command, decimal
  // address and parameter byte, the data as hexadecimal pairs or "-").
  void LogRequestsTo(const std::string& path);
  // The applied names are also written to this file, one per line.
  void AppliedTo(const std::string& path);

 private:
  void Before(const Bytes& front);
  void ServeOnce(uint16_t command, uint16_t pass, const Bytes& reply);
  void Refuse(uint16_t command, bool refuse);

  mutable std::mutex config_mutex_;
  ModelConfig model_;
  std::map<uint16_t, Bytes> incoming_;  // 0x9849 blocks of the file on its way
  std::map<std::string, Bytes> files_;
  std::vector<std::string> applied_;
  std::map<uint16_t, bool> refusing_;
  std::string requests_path_;
  std::string applied_path_;
};

// A scale with these tables on `address`, laid out as TableScale is.
class TraceScale {
 public:
  explicit TraceScale(ViriScaleSetup setup, ModelConfig model = {});
  SimScale& sim() { return *sim_; }
  ConfigResponder& viri() { return *viri_; }
  Transcript& transcript() { return sim_->transcript(); }
  const std::string& address() const { return sim_->address(); }

 private:
  std::unique_ptr<SimScale> sim_;
  std::shared_ptr<ConfigResponder> viri_;
  std::shared_ptr<PBusResponder> pbus_;
};

}  // namespace scalesim
