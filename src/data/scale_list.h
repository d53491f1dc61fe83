#pragma once
// The scale lists of the model-configuration tasks. The scale reports the
// scales it supports as ";"-separated entries "name,baud rate,type"; the
// host sends a list of scale names back as a small file with a 69-byte
// header (body length, 8-bit sum of the body, target file name), first for
// a conflict check and then as the configuration. There is no fixed-size
// record: the builders and readers are the collection's own.
#include <cstdint>
#include <span>
#include <string>

#include "data/datakind_table.h"

namespace tovem {

class TRX4_Item : public TKindItem<TRX4_Item> {
 public:
  static const TKindTable<TRX4_Item>& Table();
  std::string ScaleName;
  std::string Baudrate;
  std::string ScaleType;
};

class TRX4_Items : public TKindCollection<TRX4_Item> {
 public:
  // Replaces the items by the list the scale reported. Each entry is cut
  // at its own first zero byte (a reply padded with zeros does not hide the
  // entries after it); blank entries and entries of fewer than three
  // fields are skipped.
  void ParseScaleList(std::span<const uint8_t> Source);
  // Replaces Stream by the transfer file of the mode: 1 the list for the
  // conflict check, 2 the request to read the conflict log back, 3 the
  // list as the configuration. False, with Stream empty, for modes 1 and 3
  // without a scale or with names that do not fit the body, and for an
  // unknown mode.
  bool BuildTransfer(int32_t Mode);
  // Stream holds at most the header: the conflict log read back is empty.
  bool IsHeaderOnly() const { return Stream.size() <= static_cast<size_t>(kHeaderSize); }

  static constexpr int32_t kHeaderSize = 69;
  static constexpr int32_t kBodySize = 256;
};

}  // namespace tovem
