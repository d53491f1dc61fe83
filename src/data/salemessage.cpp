#include "data/salemessage.h"
#include "platform/immortal.h"

#include <algorithm>

namespace tovem {

namespace {

using T = TSalesMessageItem;

constexpr int32_t kTextAt = 7;

std::string WithLineBreaks(const std::string& host) {
  std::string out;
  out.reserve(host.size() + 16);
  for (char c : host) {
    if (c == ',') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string WithCommas(const std::string& record) {
  std::string out;
  out.reserve(record.size());
  for (size_t i = 0; i < record.size(); ++i) {
    if (record[i] == '\r' && i + 1 < record.size() && record[i + 1] == '\n') {
      out += ',';
      ++i;
    } else {
      out += record[i];
    }
  }
  return out;
}

// The text is as wide as itself, which no row of fixed width can say. A
// text that does not fit fails the record (and so the table) rather than
// reaching the scale cut short.
bool WriteMessage(T& item, std::span<uint8_t> record) {
  const std::string text = WithLineBreaks(item.SalesMessage);
  if (text.size() > static_cast<size_t>(T::kMaxText)) return false;
  int32_t pos = kTextAt;
  item.Encoding.Encode(fcText, TFieldValue(text), record, pos, static_cast<int32_t>(text.size()));
  return true;
}

// The text is read as wide as totallen says, never past the record. It
// starts where the writer puts it (code at 1, lines at 4, length at 5), so a
// table read back is the table sent.
bool ReadMessage(T& item, std::span<const uint8_t> record) {
  const int32_t room = static_cast<int32_t>(record.size()) - kTextAt;
  const int32_t width = std::clamp(item.totallen, 0, std::max(room, 0));
  item.SalesMessage.clear();
  if (width == 0) return true;
  TFieldValue value;
  int32_t pos = kTextAt;
  if (item.Encoding.Decode(fcText, record, pos, width, 0, value)) item.SalesMessage = WithCommas(value.Text());
  return true;
}

}  // namespace

const TKindTable<T>& TSalesMessageItem::Table() {
  using namespace kind;
  // Positions matter (a PLU refers to its message by code, the scale keeps
  // them in order): a record out of range fails the whole table.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "sale message", 1024,
      {
          {"lead", NoProp(), Int(0, 1), NoIn(), NoOut()},
          {"llfcode", Prop<&T::llfcode>(), Bcd(1, 3).Checked(), In(0), Out(0)},
          {"lines", Prop<&T::lines>(), Int(4, 1).Checked(), In(1), Out(1)},
          {"totallen", Prop<&T::totallen>(), Int(5, 2).Checked(), In(2), Out(2)},
          {"SalesMessage", Prop<&T::SalesMessage>(), NoRecord(), In(3).Trimmed(), Out(3)},
      },
      {.Integers = isUnsigned,
       .Shape = {.Failed = frFailsImage, .BindsDevice = false},
       .AfterEncode = WriteMessage,
       .AfterDecode = ReadMessage}); });
  return *table;
}

// Sale messages and ingredients are two tables of the one layout, each in a
// collection of its own; the sale messages come first on the list.
TOVEM_DATA_KIND(SaleMessages) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "sale messages",
      .Tables = {&TSalesMessageItem::Table()},
      .Collection = kind::Holds<TSalesMessageItems>(),
      .Routes = {
          // The sender clears the messages first, under the raised time-out.
          {.Task = tcDownloadSalemessage, .Direction = rdDownload, .Command = 0x982A},
          {.Task = tcUploadSalemessage, .Direction = rdUpload, .Command = 0x6029},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(Ingredients) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "ingredients",
      .Tables = {&TSalesMessageItem::Table()},
      .Collection = kind::Holds<TIngredientsItems>(),
      .Routes = {
          // The sender clears the ingredients first, under the normal time-out.
          {.Task = tcDownloadIngredients, .Direction = rdDownload, .Command = 0x9821, .Dump = "downIngredients.hex"},
          {.Task = tcUploadIngredients, .Direction = rdUpload, .Command = 0x6021},
      }}; });
  return *entry;
}

}  // namespace tovem
