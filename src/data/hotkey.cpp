#include "data/hotkey.h"

#include <algorithm>
#include <array>

namespace tovem {

namespace {

constexpr uint8_t kGroupKeyMark = 0xAA;
constexpr size_t kMaxGroups = 8;
constexpr int32_t kKeyCodeBytes = 3;

// The code as a checked digit field: at most 6 decimal digits.
bool WriteCode(THotkeyitem& key, std::span<uint8_t> record) {
  int32_t pos = 0;
  return key.Encoding.Encode(fcBcd, TFieldValue(key.code), record, pos, kKeyCodeBytes, 0, fmChecked);
}

// The table writes the code bytes unchecked; what the key really holds
// depends on the scale kind and the key's type.
bool LayKey(TBaseobject& item, std::span<uint8_t> record) {
  auto& key = static_cast<THotkeyitem&>(item);
  std::fill(record.begin(), record.end(), 0);
  const TScaleOption kind = key.Info() ? key.Info()->Kind : soNULL;
  if (kind == soOLDKV9) return WriteCode(key, record);
  if (kind != soQ8KV9) return true;
  switch (key.typeindex) {
    case 0:
      return WriteCode(key, record);
    case 1: {
      // The 2-byte key-event number; a table of more group keys than that
      // has no number for the rest.
      if (key.codeindex < 0 || key.codeindex > 0xFFFF) return false;
      record[0] = static_cast<uint8_t>(key.codeindex >> 8);
      record[1] = static_cast<uint8_t>(key.codeindex);
      record[3] = kGroupKeyMark;
      return true;
    }
    default:
      return true;
  }
}

// A key the scale marks as a group key comes back without its groups: an
// empty code keeps a download of the file from making it a code key.
void ReadKey(TBaseobject& item, std::span<const uint8_t> record) {
  auto& key = static_cast<THotkeyitem&>(item);
  if (record[3] == kGroupKeyMark) {
    key.typeindex = 1;
    key.code.clear();
  }
}

bool ParseNumber(const std::string& text, int32_t max, int32_t& out) {
  return TRegionalFormat::ParseInt32(text, out) && out >= 0 && out <= max;
}

}  // namespace

const TKindTable& THotkeyitem::Table() {
  using namespace kind;
  using T = THotkeyitem;
  static const TKindTable table("hotkey", 4,
                                {
                                    {"id", Prop<&T::id>(), NoRecord(), In(0), Out(0)},
                                    {"code", Prop<&T::code>(), Bcd(0, kKeyCodeBytes), In(1), Out(1)},
                                    {"typeindex", Prop<&T::typeindex>(), NoRecord(), In(2), Out(2)},
                                },
                                {.AfterEncode = LayKey, .AfterDecode = ReadKey});
  return table;
}

bool ParseKeyGroups(std::string_view text, TSplitterTab& Splitter, std::span<uint8_t, 32> record) {
  std::fill(record.begin(), record.end(), 0);
  struct TabAgain {
    TSplitterTab& s;
    ~TabAgain() { s.Separator = "\t"; }
  } tab_again{Splitter};
  Splitter.Separator = "|";
  if (!Splitter.Split(text)) return false;
  const std::vector<std::string> groups = Splitter.Fields;
  // The record has room for eight groups; a ninth would be lost.
  if (groups.empty() || groups.size() > kMaxGroups) return false;
  Splitter.Separator = ",";
  for (size_t g = 0; g < groups.size(); ++g) {
    if (!Splitter.Split(groups[g]) || Splitter.Count() != 3) return false;
    int32_t first = 0, second = 0, third = 0;
    if (!ParseNumber(Splitter.Fields[0], 0xFFFF, first) || !ParseNumber(Splitter.Fields[1], 0xFF, second) ||
        !ParseNumber(Splitter.Fields[2], 0xFF, third)) {
      return false;
    }
    const size_t at = 4 * g;
    record[at] = static_cast<uint8_t>(third);
    record[at + 1] = static_cast<uint8_t>(second);
    record[at + 2] = static_cast<uint8_t>(first);
    record[at + 3] = static_cast<uint8_t>(first >> 8);
  }
  return true;
}

bool THotkeyitems::BuildKeyEvents(const TDeviceInformation& Info) {
  Stream.clear();
  if (Info.Kind != soQ8KV9) return true;
  std::array<uint8_t, kKeyEventSize> record{};
  int32_t number = 0;
  for (auto& item : items_) {
    auto& key = static_cast<THotkeyitem&>(*item);
    if (key.typeindex != 1) continue;
    key.codeindex = number++;
    if (!ParseKeyGroups(key.code, key.Splitter1, record)) {
      Stream.clear();
      return false;
    }
    Stream.insert(Stream.end(), record.begin(), record.end());
  }
  return true;
}

bool THotkeyitems::BuildRecords(const TDeviceInformation& Info) {
  Stream.clear();
  if (Info.Kind != soOLDKV9 && Info.Kind != soQ8KV9) return true;
  std::vector<uint8_t> record;
  int32_t keys = 0;
  for (auto& item : items_) {
    item->BindDevice(Info);
    if (!item->EncodeRecord(record)) {
      Stream.clear();
      return false;
    }
    if (Info.Kind == soQ8KV9) {
      Stream.insert(Stream.end(), record.begin(), record.end());
      continue;
    }
    Stream.insert(Stream.end(), record.begin(), record.begin() + kKeyCodeBytes);
    // A full page closes with its last key's code and 00.
    if (++keys % kKeysPerPage == 0) Stream.insert(Stream.end(), record.begin(), record.end());
  }
  return true;
}

bool THotkeyitems::LoadRecords(std::span<const uint8_t> Source) {
  const std::span<const uint8_t> source = Source;
  Clear();
  constexpr size_t kSize = 4;
  std::array<uint8_t, kSize> scratch{};
  size_t at = 0;
  for (size_t k = 0; at + kSize <= source.size(); ++k) {
    std::copy_n(source.data() + at, kSize, scratch.begin());
    at += kSize;
    THotkeyitem& key = Add();
    if (!key.DecodeRecord(scratch)) items_.pop_back();
    // The bytes a page of 84 keys ends with are no key.
    if ((k + 1) % kKeysPerPage == 0) at += kSize;
  }
  return true;
}

}  // namespace tovem
