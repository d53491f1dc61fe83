#include "data/salemessage.h"

#include <algorithm>
#include <cstring>

namespace tovem {

namespace {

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
bool WriteMessage(TBaseobject& base, std::span<uint8_t> record) {
  auto& item = static_cast<TSalesMessageItem&>(base);
  const std::string text = WithLineBreaks(item.SalesMessage);
  if (text.size() > static_cast<size_t>(TSalesMessageItem::kMaxText)) return false;
  int32_t pos = kTextAt;
  item.Encoding.Encode(fcText, TFieldValue(text), record, pos, static_cast<int32_t>(text.size()));
  return true;
}

// The text is read as wide as totallen says, never past the record; it
// starts where the writer puts it, so a table read back is the table sent.
void ReadMessage(TBaseobject& base, std::span<const uint8_t> record) {
  auto& item = static_cast<TSalesMessageItem&>(base);
  const int32_t room = static_cast<int32_t>(record.size()) - kTextAt;
  const int32_t width = std::clamp(item.totallen, 0, std::max(room, 0));
  item.SalesMessage.clear();
  if (width == 0) return;
  TFieldValue value;
  int32_t pos = kTextAt;
  if (item.Encoding.Decode(fcText, record, pos, width, 0, value)) item.SalesMessage = WithCommas(value.Text());
}

}  // namespace

const TKindTable& TSalesMessageItem::Table() {
  using namespace kind;
  using T = TSalesMessageItem;
  static const TKindTable table(
      "sale message", 1024,
      {
          {"lead", NoProp(), Int(0, 1), NoIn(), NoOut()},
          {"llfcode", Prop<&T::llfcode>(), Bcd(1, 3).Checked(), In(0), Out(0)},
          {"lines", Prop<&T::lines>(), Int(4, 1).Checked().Unsigned(), In(1), Out(1)},
          {"totallen", Prop<&T::totallen>(), Int(5, 2).Checked().Unsigned(), In(2), Out(2)},
          {"SalesMessage", Prop<&T::SalesMessage>(), NoRecord(), In(3).Trimmed(), Out(3)},
      },
      {.AfterEncode = WriteMessage, .AfterDecode = ReadMessage});
  return table;
}

}  // namespace tovem
