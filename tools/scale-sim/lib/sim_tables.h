#pragma once
// A VIRI-link scale that keeps its data tables, so that what a host
// downloads can be uploaded back: a clear command empties a table, the
// blocks of its download command fill it (block k at k times the block
// length; a table without a clear starts afresh at block 0), and its upload
// command serves it in blocks of that length, ended by the empty reply. Everything else is the plain VIRI side's.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim_viri.h"

namespace scalesim {

struct ScaleTable {
  uint16_t clear = 0;     // the command that empties it; 0 for none
  uint16_t download = 0;  // its download blocks
  uint16_t upload = 0;    // its upload requests
  size_t block = 256;     // the download block length, and the upload's
  // Without a clear command: block 0 of a download starts the table anew.
  bool fresh_at_block0 = false;
};

// The tables this scale keeps: the PLU table (clear 0x9830, download
// 0x982E, upload 0x602E, 512-byte blocks) and those below.
std::vector<ScaleTable> DefaultTables();
// Hotkeys and their key events, custom barcodes, the four dictionaries,
// departments, groups and text messages (256-byte blocks, no clear).
std::vector<ScaleTable> KeyAndNameTables();
// Sale messages, ingredients, tares, label advertisements, head, foot,
// nutrition elements, weight units, advertising lines, system parameters.
std::vector<ScaleTable> MessageAndParameterTables();

class TableResponder : public ViriResponder {
 public:
  explicit TableResponder(ViriScaleConfig config = {}, std::vector<ScaleTable> tables = DefaultTables());
  bool OnDatagram(Context& ctx, const Bytes& datagram) override;
  Take OnSerial(Context& ctx, const Bytes& input, size_t& used) override;

  // What the table of this upload command holds now.
  Bytes Table(uint16_t upload) const;
  // Replaces a table's content, as if it had been downloaded.
  void Fill(uint16_t upload, Bytes image);

 private:
  void Note(const Bytes& front);
  void Publish(const ScaleTable& t, const Bytes& image);

  mutable std::mutex tables_mutex_;
  std::vector<ScaleTable> tables_;
  std::map<uint16_t, std::map<uint16_t, Bytes>> blocks_;  // by upload command, block
  std::map<uint16_t, bool> dirty_;  // changed since the upload image was laid out
};

// A VIRI-link scale with tables on `address`, laid out as ViriScale is.
class TableScale : public ViriScale {
 public:
  explicit TableScale(ViriScaleSetup setup, std::vector<ScaleTable> tables = DefaultTables());
  TableResponder& viri() { return static_cast<TableResponder&>(ViriScale::viri()); }
};

}  // namespace scalesim
