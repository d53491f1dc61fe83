#include "data/discount.h"

#include <algorithm>
#include <vector>

namespace tovem {

const TKindTable& TDiscountItem::Table() {
  using namespace kind;
  using T = TDiscountItem;
  static const TKindTable table(
      "time discount", 42,
      {
          {"itype", Prop<&T::itype>(), Int(0, 1).Unsigned(), In(0), Out(0)},
          {"SDateTime", Prop<&T::SDateTime>(), DateTimeYYYY(1), In(1), Out(1)},
          {"EDateTime", Prop<&T::EDateTime>(), DateTimeYYYY(7), In(2), Out(2)},
          {"MinWeight", Prop<&T::MinWeight>(), Scaled(13, 4, dsQty).Checked(), In(3), Out(3)},
          {"MaxWeight", Prop<&T::MaxWeight>(), Scaled(17, 4, dsQty).Checked(), In(4), Out(4)},
          {"MinAmt", Prop<&T::MinAmt>(), Scaled(21, 6, dsAmt).Checked(), In(5), Out(5)},
          {"MaxAmt", Prop<&T::MaxAmt>(), Scaled(27, 6, dsAmt).Checked(), In(6), Out(6)},
          {"discount", Prop<&T::discount>(), Int(33, 1).Unsigned(), In(7), Out(7)},
          {"discountAmt", Prop<&T::discountAmt>(), Scaled(34, 6, dsAmt).Checked(), In(8), Out(8)},
          {"flag", Prop<&T::flag>(), Int(40, 1).Unsigned(), In(9), Out(9)},
          // Byte 41 stays zero.
          {"id", Prop<&T::id>(), NoRecord(), In(10), Out(10)},
      });
  return table;
}

const TKindTable& TDiscountHead::Table() {
  using namespace kind;
  static const TKindTable table("time discount head", 128,
                                {
                                    {"head", Prop<&TDiscountHead::head>(), Text(0, 16), NoIn(), NoOut()},
                                });
  return table;
}

bool TDiscountItems::BuildRecords(const TDeviceInformation& Info) {
  Stream.clear();
  std::vector<uint8_t> scratch;
  DiscountHead.head = "TIMEDISCTBL";
  if (!DiscountHead.EncodeRecord(scratch)) return false;
  Stream.insert(Stream.end(), scratch.begin(), scratch.end());
  int32_t appended = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TDiscountItem& item = GetItem(i);
    item.BindDevice(Info);
    if (!item.EncodeRecord(scratch)) continue;
    Stream.insert(Stream.end(), scratch.begin(), scratch.begin() + item.BufferLength);
    // The padding closes a page of records, so the pages stay whole when a
    // rule is left out.
    if (++appended % kRecordsPerPage == 0) Stream.insert(Stream.end(), kPagePadding, 0);
  }
  return true;
}

bool TDiscountItems::LoadRecords(std::span<const uint8_t> Source) {
  const std::span<const uint8_t> source = Source;
  Clear();
  const size_t record = static_cast<size_t>(RecordSize());
  const size_t head = static_cast<size_t>(kHeadSize);
  if (source.size() < head) return true;
  // A page ends in two zero bytes where an unpaged image holds the fourth
  // rule's type and the century of its start, which is never zero.
  const size_t page_end = head + record * kRecordsPerPage;
  const bool paged = source.size() >= page_end + kPagePadding && source[page_end] == 0 && source[page_end + 1] == 0;
  std::vector<uint8_t> scratch(record);
  size_t at = head;
  for (int32_t k = 1; at + record <= source.size(); ++k) {
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(at), record, scratch.begin());
    TBaseobject& item = Add();
    if (!item.DecodeRecord(scratch)) items_.pop_back();
    at += record;
    if (paged && k % kRecordsPerPage == 0) at += kPagePadding;
  }
  return true;
}

}  // namespace tovem
