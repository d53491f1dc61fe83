#pragma once
// Two short text tables: label advertisements (one text per 64-byte record)
// and the receipt head or foot (its lines joined by CR LF into one 256-byte
// block). Head and foot share the collection and the block; only the task
// and the command differ.
#include <cstdint>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TLabAdItem : public TKindItem<TLabAdItem> {
 public:
  static const TKindTable<TLabAdItem>& Table();
  std::string msg;
};

class TLabAdItems : public TKindCollection<TLabAdItem> {};

// One line of the head or foot text; an uploaded block is one item whose
// text holds the block's lines joined by CR LF.
class THeadFootItem : public TKindItem<THeadFootItem> {
 public:
  static const TKindTable<THeadFootItem>& Table();
  // The collection writes the block; an item alone writes nothing.
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override {
    Buffer.assign(static_cast<size_t>(BufferLength), 0);
    return true;
  }
  std::string msg;
};

class THeadFootItems : public TKindCollection<THeadFootItem> {
 public:
  static constexpr int32_t kBlock = 256;
  // One file line per head or foot line of every block.
  void FillLines(const TRegionalFormat& fmt) override;
};

}  // namespace tovem
