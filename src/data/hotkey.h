#pragma once
// The scale's hotkey (preset key) table. A host row assigns one key: a code
// (typeindex 0) or, on the VIRI-link scales, a key that runs a group of up
// to eight key events (typeindex 1, the code column holding the groups as
// "first,second,third|first,second,third...").
//
// The image depends on the scale kind of the bound device information:
// - kind 2: 4-byte keys (code BCD and 00; a group key: its key-event number
//   big-endian, 00, AA; any other typeindex four zeros), and beside them a
//   key-event image of 32 bytes per group key, sent first;
// - kind 1: 3-byte keys in 256-byte pages, every 84th key followed by its
//   3 code bytes and 00 again; a short last page has no such trailer.
// Any other kind has no hotkeys: its image is empty.
//
// A code must be at most 6 decimal digits, key-event numbers must fit their
// bytes (first 0-65535, second and third 0-255) and a key has at most 8
// groups; a key that breaks a rule fails both images (positions would
// shift, and key events without their keys would be left on the scale), so
// nothing of the table is sent.
//
// An upload is read in 4-byte keys, skipping after every 84th the 4 bytes
// a scale closes its page with; it stops where the stream ends.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/datakind_table.h"

namespace tovem {

class THotkeyitem : public TKindItem<THotkeyitem> {
 public:
  static const TKindTable<THotkeyitem>& Table();

  // The key's number in the host file; the key's place in the image is its
  // row order.
  int32_t id = 0;
  // typeindex 0: the code digits; typeindex 1: the key-group text.
  std::string code;
  int32_t typeindex = 0;
  // Number of the key's key-event record, given by BuildKeyEvents.
  int32_t codeindex = 0;
};

// A key-group text into its 32-byte key-event record: group g at 4g as
// third, second, first low, first high. False for anything but 1 to 8
// groups of exactly three decimal numbers in range. Splits with Splitter,
// whose separator is TAB again afterwards.
bool ParseKeyGroups(std::string_view text, TSplitterTab& Splitter, std::span<uint8_t, 32> record);

class THotkeyitems : public TKindCollection<THotkeyitem> {
 public:
  static constexpr int32_t kKeyEventSize = 32;
  // Keys of one kind-1 page; the page is then closed by 4 bytes.
  static constexpr int32_t kKeysPerPage = 84;

  // Kind 2: the key-event image in Stream (the kind's second image), one
  // record per group key in row order, and the group keys numbered 0, 1,
  // ... (codeindex). Must run before BuildRecords, which writes those
  // numbers. Other kinds: an empty image. False, with an empty image, when
  // a key breaks a rule.
  bool BuildKeyEvents(const TDeviceInformation& Info) { return BuildSecondImage(Info); }
};

}  // namespace tovem
