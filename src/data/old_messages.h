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

#include "data/datakind_table.h"

namespace tovem {

class TMessageItem : public TKindItem<TMessageItem> {
 public:
  static constexpr int32_t kLayoutSize = 256;
  // One field, the whole layout, which a named hook lays out.
  static const TKindTable<TMessageItem>& Table();

  // Line breaks as CR LF.
  std::string Text;
  int32_t Number = 0;
};

// Lays a text out as the scale keeps a message: up to its first zero byte,
// at most 255 characters of it.
void BuildMessageLayout(std::string_view text, std::span<uint8_t, TMessageItem::kLayoutSize> layout);

class TMessageItems : public TKindCollection<TMessageItem> {
 public:
  // Clears the collection and reads the host message file, one message a
  // line. False when the file cannot be read (the collection is then
  // empty) or a line does not convert: reading stops there and the
  // messages before it stay.
  bool LoadFromText(const std::string& FileName, const TRegionalFormat& fmt) override;
  bool LoadFromFile(const std::string& FileName, const TRegionalFormat& fmt) { return LoadFromText(FileName, fmt); }
  // The same for a host text already in memory.
  bool LoadLines(std::string_view Text, const TRegionalFormat& fmt);
  // One layout per message in collection order into Stream.
  bool BuildStream();

  // The text cut at every ",", each part followed by CR LF.
  static std::string CommasToLines(std::string_view Text);

  void convertdata(const TRegionalFormat& fmt) override;

 private:
  bool ReadLine(TMessageItem& item);
};

}  // namespace tovem
