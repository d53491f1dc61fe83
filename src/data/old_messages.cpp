/*
 * Turns host message lines into fixed-size layouts for the scale. LoadFromText and LoadLines split
 * the text into lines, and ReadLine fills one item from the fields that the shared Splitter holds
 * at that moment, so a line must be split before ReadLine or convertdata runs. BuildStream then
 * encodes the items, and the LayOut hook writes the record's bytes through BuildMessageLayout.
 */
#include "data/old_messages.h"

#include <algorithm>
#include <exception>

#include "data/datakind_route.h"
#include "data/splitter_tab.h"
#include "platform/immortal.h"
#include "platform/text.h"

namespace tovem {

namespace {

constexpr size_t kTableSize = 7;
constexpr size_t kTextStart = 7;
// Bytes 254 and 255 are not the text's.
constexpr size_t kTextEnd = 254;
constexpr size_t kMaxCharacters = 255;
constexpr uint8_t kLineMark = 0xFF;

}  // namespace

// Fills the text from byte 7 while the line table grows from byte 0. For "AB", CR LF, "C" the
// letters A and B take bytes 7 and 8, the mark takes 9 and 10, the first table entry becomes 11
// and C lands there. A CR or LF standing alone is copied like a letter.
void BuildMessageLayout(std::string_view text, std::span<uint8_t, TMessageItem::kLayoutSize> layout) {
  std::fill(layout.begin(), layout.end(), 0);
  text = text.substr(0, std::min(text.find('\0'), kMaxCharacters));
  size_t w = kTextStart;
  size_t breaks = 0;
  for (size_t i = 0; i < text.size() && w < kTextEnd; ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The eighth break, or a mark that would reach byte 254, ends the
      // layout: half a mark would read as a character.
      if (breaks == kTableSize || w + 2 > kTextEnd) break;
      // The entry points past the two mark bytes; with w + 2 at most 254 it fits its byte.
      layout[breaks++] = static_cast<uint8_t>(w + 2);
      layout[w++] = kLineMark;
      layout[w++] = kLineMark;
      ++i;
      continue;
    }
    layout[w++] = static_cast<uint8_t>(text[i]);
  }
}

namespace {

// Runs after the table's encoding because the Raw field has no property to take bytes from;
// without it the record would carry no text.
bool LayOut(TMessageItem& item, std::span<uint8_t> record) {
  BuildMessageLayout(item.Text, record.first<TMessageItem::kLayoutSize>());
  return true;
}

}  // namespace

const TKindTable<TMessageItem>& TMessageItem::Table() {
  using namespace kind;
  static const platform::Immortal<TKindTable<TMessageItem>> table(platform::kMadeBy, [] { return TKindTable<TMessageItem>("older message", kLayoutSize,
                                              {
                                                  {"layout", NoProp(), Raw(0, kLayoutSize), NoIn(), NoOut()},
                                              },
                                              {.Shape = {.BindsDevice = false}, .AfterEncode = LayOut}); });
  return *table;
}

// The last part gets its CR LF too, so "a,b" yields two breaks and its second table entry points
// behind the text. Empty when the split fails.
std::string TMessageItems::CommasToLines(std::string_view Text) {
  // The parts are a field list of their own: the host line's fields stay.
  TSplitterTab parts;
  parts.Separator = ",";
  std::string out;
  if (!parts.Split(Text)) return out;
  out.reserve(Text.size() + 2 * parts.Fields.size());
  for (const std::string& part : parts.Fields) {
    out += part;
    out += "\r\n";
  }
  return out;
}

// The text is set before the number is parsed, so a line with a bad number still leaves its item,
// text included, at the end of the collection.
bool TMessageItems::ReadLine(TMessageItem& item) {
  item.Text = CommasToLines(platform::Trim(Splitter.Field(3)));
  return TRegionalFormat::ParseInt32(Splitter.Field(4), item.Number);
}

void TMessageItems::convertdata(const TRegionalFormat&) { ReadLine(Add()); }

bool TMessageItems::LoadLines(std::string_view Text, const TRegionalFormat&) {
  Clear();
  Lines.clear();
  SplitHostLines(Text, Lines);
  for (const std::string& line : Lines) {
    if (!Splitter.Split(line)) return false;
    if (!ReadLine(Add())) return false;
  }
  return true;
}

// Clearing comes before the read, so an unreadable file cannot leave the previous messages behind.
bool TMessageItems::LoadFromText(const std::string& FileName, const TRegionalFormat& fmt) {
  Clear();
  Lines.clear();
  std::string text;
  if (!ReadWholeFile(FileName, text)) return false;
  return LoadLines(text, fmt);
}

// A default device will do, since the table is declared with BindsDevice false.
bool TMessageItems::BuildStream() { return BuildRecords(TDeviceInformation{}); }

TOVEM_DATA_KIND(OldMessages) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "older messages",
      .Tables = {&TMessageItem::Table()},
      .Collection = kind::Holds<TMessageItems>(),
      .Holders = khOldFiles,
      .Routes = {
          // The sender announces the blocks (14/27) first.
          {.Task = tcDownloadSalemessage, .Direction = rdDownload, .Command = 98, .Dump = "Message.hex",
           .Scale = rsBus},
      }}; });
  return *entry;
}

}  // namespace tovem
