#include "sim_tables.h"

#include <algorithm>

namespace scalesim {

namespace {

// The blocks laid out at their block numbers; a gap reads as zero bytes.
Bytes Image(const ScaleTable& t, const std::map<uint16_t, Bytes>& blocks) {
  Bytes image;
  for (const auto& [k, data] : blocks) {
    const size_t at = static_cast<size_t>(k) * t.block;
    if (image.size() < at + data.size()) image.resize(at + data.size(), 0);
    std::copy(data.begin(), data.end(), image.begin() + static_cast<long>(at));
  }
  return image;
}

}  // namespace

std::vector<ScaleTable> DefaultTables() {
  std::vector<ScaleTable> tables = {ScaleTable{0x9830, 0x982E, 0x602E, 512}};
  for (const ScaleTable& t : KeyAndNameTables()) tables.push_back(t);
  for (const ScaleTable& t : MessageAndParameterTables()) tables.push_back(t);
  return tables;
}

TableResponder::TableResponder(ViriScaleConfig config, std::vector<ScaleTable> tables)
    : ViriResponder(config), tables_(std::move(tables)) {
  for (const ScaleTable& t : tables_) Publish(t, {});
}

void TableResponder::Publish(const ScaleTable& t, const Bytes& image) { SetUpload(t.upload, image, t.block); }

void TableResponder::Note(const Bytes& front) {
  // Frames of other commands are the VIRI side's alone: a look at the
  // command field spares them a second decoding.
  if (front.size() < 13) return;
  const uint16_t command = static_cast<uint16_t>(front[5] << 8 | front[6]);
  bool mine = false;
  for (const ScaleTable& t : tables_) mine = mine || command == t.clear || command == t.download || command == t.upload;
  if (!mine) return;
  viri::Frame f;
  size_t used = 0;
  if (viri::Decode(front, f, used) != viri::Parse::kFrame) return;
  std::lock_guard<std::mutex> lock(tables_mutex_);
  for (const ScaleTable& t : tables_) {
    auto& blocks = blocks_[t.upload];
    if (t.clear != 0 && f.command == t.clear) {
      blocks.clear();
      dirty_[t.upload] = true;
    } else if (f.command == t.download && !f.data.empty()) {
      // A table that nothing clears, or that a download's first block
      // starts anew, is replaced by the download that starts at block 0.
      if ((t.clear == 0 || t.fresh_at_block0) && f.address == 0) blocks.clear();
      // A block sent again (its answer was lost) overwrites itself.
      blocks[f.address] = f.data;
      dirty_[t.upload] = true;
    } else if (f.command == t.upload && (dirty_[t.upload] || f.address == 0)) {
      // Laid out when an upload starts or after a change, not for every
      // block (a Reset of the VIRI side forgets what it serves).
      Publish(t, Image(t, blocks));
      dirty_[t.upload] = false;
    }
  }
}

bool TableResponder::OnDatagram(Context& ctx, const Bytes& datagram) {
  // The table changes before the answer goes out, so an upload that
  // follows the acknowledgement sees it.
  Note(datagram);
  return ViriResponder::OnDatagram(ctx, datagram);
}

Responder::Take TableResponder::OnSerial(Context& ctx, const Bytes& input, size_t& used) {
  // Only a whole frame decodes, and the VIRI side takes every whole frame,
  // so each is noted once.
  Note(input);
  return ViriResponder::OnSerial(ctx, input, used);
}

Bytes TableResponder::Table(uint16_t upload) const {
  std::lock_guard<std::mutex> lock(tables_mutex_);
  for (const ScaleTable& t : tables_) {
    if (t.upload != upload) continue;
    auto it = blocks_.find(upload);
    return it == blocks_.end() ? Bytes() : Image(t, it->second);
  }
  return {};
}

void TableResponder::Fill(uint16_t upload, Bytes image) {
  std::lock_guard<std::mutex> lock(tables_mutex_);
  for (const ScaleTable& t : tables_) {
    if (t.upload != upload) continue;
    auto& blocks = blocks_[upload];
    blocks.clear();
    for (size_t at = 0, k = 0; at < image.size(); at += t.block, ++k) {
      const size_t end = std::min(image.size(), at + t.block);
      blocks[static_cast<uint16_t>(k)] = Bytes(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(end));
    }
    Publish(t, image);
    dirty_[upload] = false;
  }
}

TableScale::TableScale(ViriScaleSetup setup, std::vector<ScaleTable> tables)
    : ViriScale(setup, std::make_shared<TableResponder>(setup.config, std::move(tables))) {}

}  // namespace scalesim
