#pragma once
// The older (kind-1) scales' message table: one 256-byte layout per message,
// a message's number on the scale being its place in the host file.
// Download only.
//
// Host columns read: 3 the text (its parts separated by "," become lines),
// 4 the message's number (read, never sent).
//
// Layout: bytes 0-6 tell where lines 2 to 8 begin, the text follows from
// byte 7 with every line break written as the mark FF FF, and bytes 254 and
// 255 stay zero. A text has room for seven line breaks; the eighth ends it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/datakind.h"

namespace tovem {

class TMessageItem : public TBaseobject {
 public:
  static constexpr int32_t kLayoutSize = 256;

  TMessageItem() { BufferLength = kLayoutSize; }

  // Line breaks as CR LF.
  std::string Text;
  int32_t Number = 0;

  // The layout of the message's first 255 characters.
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override;
  // The scale never sends its messages back.
  bool DecodeRecord(std::span<uint8_t> Buffer) override { return false; }
};

// Lays a text out as the scale keeps a message: up to its first zero byte,
// at most 255 characters of it.
void BuildMessageLayout(std::string_view text, std::span<uint8_t, TMessageItem::kLayoutSize> layout);

class TMessageItems : public TOwnedCollectionbase {
 public:
  TMessageItems();

  TMessageItem& Add() { return static_cast<TMessageItem&>(TOwnedCollectionbase::Add()); }
  TMessageItem& GetItem(int32_t Index) { return static_cast<TMessageItem&>(TOwnedCollectionbase::GetItem(Index)); }

  // Clears the collection and reads the host message file, one message a
  // line. False when the file cannot be read (the collection is then
  // empty) or a line does not convert: reading stops there and the
  // messages before it stay.
  bool LoadFromFile(const std::string& FileName, const TRegionalFormat& fmt);
  // The same for a host text already in memory.
  bool LoadLines(std::string_view Text, const TRegionalFormat& fmt);
  // One layout per message in collection order into Stream.
  bool BuildStream();

  // The text cut at every ",", each part followed by CR LF.
  static std::string CommasToLines(std::string_view Text);

  void convertdata(const TRegionalFormat& fmt) override;
  // Nothing is ever written back; the lines stay empty.
  void FillLines(const TRegionalFormat& fmt) override { Lines.clear(); }

 private:
  bool ReadLine(TMessageItem& item);
};

}  // namespace tovem
