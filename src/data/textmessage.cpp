#include "data/textmessage.h"

#include <vector>

namespace tovem {

const TKindTable& TTextItem::Table() {
  using namespace kind;
  using T = TTextItem;
  static const TKindTable table = [] {
    std::vector<TKindField> fields = {
        {"TextNo", Prop<&T::TextNo>(), NoRecord(), In(0), Out(0)},
        {"Title", Prop<&T::Title>(), Text(0, 30), In(1), Out(1)},
    };
    // A zero byte stands before every line: line i at 31 + 31i.
    for (int32_t i = 0; i < kLines; ++i) {
      fields.emplace_back("line", Element<&T::Lines>(i), Text(31 + 31 * i, 30), In(2 + i), Out(2 + i));
    }
    return TKindTable("text message", 1024, std::move(fields));
  }();
  return table;
}

TTextItem* TTextItems::FindByNumber(int32_t Key) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (GetItem(i).TextNo == Key) return &GetItem(i);
  }
  return nullptr;
}

}  // namespace tovem
