#include "data/hotkey.h"
#include "platform/immortal.h"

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
bool LayKey(THotkeyitem& key, std::span<uint8_t> record) {
  std::fill(record.begin(), record.end(), 0);
  const TScaleOption kind = key.Info() ? key.Info()->Kind : soNULL;
  if (kind == soOLDKV9) return WriteCode(key, record);
  if (kind != soQ8KV9) return true;
  switch (key.typeindex) {
    case 0:
      return WriteCode(key, record);
    case 1:
      // The 2-byte key-event number; a table of more group keys than that
      // has no number for the rest.
      if (key.codeindex < 0 || key.codeindex > 0xFFFF) return false;
      record[0] = static_cast<uint8_t>(key.codeindex >> 8);
      record[1] = static_cast<uint8_t>(key.codeindex);
      record[3] = kGroupKeyMark;
      return true;
    default:
      return true;
  }
}

// A key the scale marks as a group key comes back without its groups: an
// empty code keeps a download of the file from making it a code key.
bool ReadKey(THotkeyitem& key, std::span<const uint8_t> record) {
  if (record[3] == kGroupKeyMark) {
    key.typeindex = 1;
    key.code.clear();
  }
  return true;
}

// Kind 2 sends the keys as they are; kind 1 cuts them to 3 bytes in pages
// whose last key is repeated with 00 to close the page.
bool BuildKeys(TKindCollection<THotkeyitem>& keys, const TDeviceInformation& Info) {
  std::vector<uint8_t>& image = keys.Stream;
  image.clear();
  if (Info.Kind != soOLDKV9 && Info.Kind != soQ8KV9) return true;
  std::vector<uint8_t> record;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    THotkeyitem& key = keys.GetItem(i);
    key.BindDevice(Info);
    if (!key.EncodeRecord(record)) {
      image.clear();
      return false;
    }
    if (Info.Kind == soQ8KV9) {
      image.insert(image.end(), record.begin(), record.end());
      continue;
    }
    image.insert(image.end(), record.begin(), record.begin() + kKeyCodeBytes);
    if ((i + 1) % THotkeyitems::kKeysPerPage == 0) image.insert(image.end(), record.begin(), record.end());
  }
  return true;
}

bool BuildKeyEventImage(TKindCollection<THotkeyitem>& keys, const TDeviceInformation& Info) {
  std::vector<uint8_t>& image = keys.Stream;
  image.clear();
  if (Info.Kind != soQ8KV9) return true;
  std::vector<uint8_t> events;
  std::array<uint8_t, THotkeyitems::kKeyEventSize> record{};
  int32_t number = 0;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    THotkeyitem& key = keys.GetItem(i);
    if (key.typeindex != 1) continue;
    key.codeindex = number++;
    if (!ParseKeyGroups(key.code, key.Splitter1, record)) return false;
    events.insert(events.end(), record.begin(), record.end());
  }
  // The keys go after the key events: one that fails must stop the events
  // too, or the scale would keep events that no key refers to.
  if (!BuildKeys(keys, Info)) return false;
  image = std::move(events);
  return true;
}

bool ParseNumber(const std::string& text, int32_t max, int32_t& out) {
  return TRegionalFormat::ParseInt32(text, out) && out >= 0 && out <= max;
}

}  // namespace

const TKindTable<THotkeyitem>& THotkeyitem::Table() {
  using namespace kind;
  using T = THotkeyitem;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "hotkey", 4,
      {
          {"id", Prop<&T::id>(), NoRecord(), In(0), Out(0)},
          {"code", Prop<&T::code>(), Bcd(0, kKeyCodeBytes), In(1), Out(1)},
          {"typeindex", Prop<&T::typeindex>(), NoRecord(), In(2), Out(2)},
      },
      {.Shape = {.Read = {.PageRecords = THotkeyitems::kKeysPerPage, .Gap = 4}},
       .AfterEncode = LayKey,
       .AfterDecode = ReadKey,
       .BuildImage = BuildKeys,
       .BuildSecond = BuildKeyEventImage}); });
  return *table;
}

bool ParseKeyGroups(std::string_view text, TSplitterTab& Splitter, std::span<uint8_t, 32> record) {
  std::fill(record.begin(), record.end(), 0);
  struct TabAgain {
    TSplitterTab& s;
    ~TabAgain() { s.Separator.assign(1, '\t'); }
  } tab_again{Splitter};
  Splitter.Separator.assign(1, '|');
  if (!Splitter.Split(text)) return false;
  const std::vector<std::string> groups = Splitter.Fields;
  // The record has room for eight groups; a ninth would be lost.
  if (groups.empty() || groups.size() > kMaxGroups) return false;
  Splitter.Separator.assign(1, ',');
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

TOVEM_DATA_KIND(Hotkey) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "hotkey",
      .Tables = {&THotkeyitem::Table()},
      .Collection = kind::Holds<THotkeyitems>(),
      // The older scales take the 3-byte keys from a collection of their own.
      .Holders = khFiles | khOldFiles,
      .Routes = {
          // The key events go first: the keys refer to them by number.
          {.Task = tcDownloadHotkey, .Command = 0x9813, .Dump = "HotkeyEvents.hex", .Image = kiSecond,
           .ThenCommand = 0x9812, .ThenDump = "Hotkey.hex", .ThenImage = kiRecords},
          {.Task = tcUploadHotkey, .Direction = rdUpload, .Command = 0x6012, .Dump = "Hotkey.hex"},
          // The older scales take the 3-byte pages as P-Bus hotkey blocks
          // (command 2).
          {.Task = tcDownloadHotkey, .Command = 2, .Dump = "Hotkey.hex", .Scale = rsBus},
      }}; });
  return *entry;
}

}  // namespace tovem
