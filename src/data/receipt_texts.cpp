#include "data/receipt_texts.h"

#include <algorithm>

namespace tovem {

const TKindTable& TLabAdItem::Table() {
  using namespace kind;
  static const TKindTable table("label advertisement", 64,
                                {
                                    {"msg", Prop<&TLabAdItem::msg>(), Text(0, 64), In(0).Trimmed(), Out(0)},
                                });
  return table;
}

const TKindTable& THeadFootItem::Table() {
  using namespace kind;
  // An uploaded block is read as text up to its first zero byte; the block
  // sent is the collection's.
  static const TKindTable table("head or foot", THeadFootItems::kBlock,
                                {
                                    {"msg", Prop<&THeadFootItem::msg>(), Text(0, THeadFootItems::kBlock), In(0).Trimmed(),
                                     Out(0)},
                                });
  return table;
}

bool THeadFootItems::BuildRecords(const TDeviceInformation& Info) {
  Stream.assign(kBlock, 0);
  int32_t pos = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    THeadFootItem& item = GetItem(i);
    item.BindDevice(Info);
    const int32_t len = static_cast<int32_t>(item.msg.size());
    const int32_t next = pos + len + (i + 1 < Count() ? 2 : 0);
    if (next > kBlock) {
      Stream.clear();
      return false;
    }
    item.Encoding.Encode(fcText, TFieldValue(item.msg), Stream, pos, len);
    if (i + 1 < Count()) {
      Stream[static_cast<size_t>(pos)] = '\r';
      Stream[static_cast<size_t>(pos) + 1] = '\n';
      pos += 2;
    }
  }
  return true;
}

void THeadFootItems::FillLines(const TRegionalFormat& fmt) {
  (void)fmt;
  Lines.clear();
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& text = GetItem(i).msg;
    // A CR LF pair ends a line; a TAB, or a CR or LF on its own, would add
    // a column or a line the block never had, so each becomes a blank.
    std::string line;
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
        Lines.push_back(std::move(line));
        line.clear();
        ++k;
      } else {
        AppendCleanHostText(line, std::string_view(&text[k], 1));
      }
    }
    Lines.push_back(std::move(line));
  }
}

}  // namespace tovem
