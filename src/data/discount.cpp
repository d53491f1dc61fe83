/*
 * Maps time discount rules to 42-byte records and reads an uploaded image back into items. Writing
 * follows the Shape given in the table, while reading goes through ReadRules, which first works
 * out whether the pages carry trailers. Both must describe the same layout: the head size, page
 * length and trailer length stand as literals in Shape and as constants in TDiscountItems.
 */
#include "data/discount.h"
#include "platform/immortal.h"

#include <algorithm>
#include <vector>

#include "data/datakind_route.h"

namespace tovem {

namespace {

using T = TDiscountItem;
using TItems = TKindCollection<T>;

// A page ends in two zero bytes where an image without them holds the
// fourth rule's type and the century of its start, which is never zero.
bool ReadRules(TItems& items, std::span<const uint8_t> source) {
  items.Clear();
  const size_t record = static_cast<size_t>(T::Table().RecordSize());
  const size_t head = static_cast<size_t>(TDiscountItems::kHeadSize);
  const size_t page_end = head + record * TDiscountItems::kRecordsPerPage;
  // The first page ends at 128 + 3 * 42 = 254, so bytes 254 and 255 decide for the whole image. A
  // source under 256 bytes counts as unpaged.
  const bool paged = source.size() >= page_end + TDiscountItems::kPageTrailer && source[page_end] == 0 &&
                     source[page_end + 1] == 0;
  std::vector<uint8_t> scratch(record);
  size_t at = head;
  // The first test guards the unsigned subtraction, which would wrap if a skipped trailer had
  // moved past the end. A partial record at the end is ignored.
  for (int32_t k = 1; at <= source.size() && source.size() - at >= record; ++k) {
    // Decoding takes a writable buffer, so each record is copied out of the const source.
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(at), record, scratch.begin());
    TBaseobject& item = items.Add();
    if (!item.DecodeRecord(scratch)) items.RemoveLast();
    at += record;
    // k counts record places, not kept rules, so a dropped rule does not shift the page
    // boundaries.
    if (paged && k % TDiscountItems::kRecordsPerPage == 0) at += TDiscountItems::kPageTrailer;
  }
  return true;
}

}  // namespace

const TKindTable<TDiscountItem>& TDiscountItem::Table() {
  using namespace kind;
  // Host and export columns match, so the rule number in column 10 survives an export although the
  // record has no place for it.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "time discount", 42,
      {
          {"itype", Prop<&T::itype>(), Int(0, 1), In(0), Out(0)},
          {"SDateTime", Prop<&T::SDateTime>(), DateTimeYYYY(1), In(1), Out(1)},
          {"EDateTime", Prop<&T::EDateTime>(), DateTimeYYYY(7), In(2), Out(2)},
          {"MinWeight", Prop<&T::MinWeight>(), Scaled(13, 4, dsQty).Checked(), In(3), Out(3)},
          {"MaxWeight", Prop<&T::MaxWeight>(), Scaled(17, 4, dsQty).Checked(), In(4), Out(4)},
          {"MinAmt", Prop<&T::MinAmt>(), Scaled(21, 6, dsAmt).Checked(), In(5), Out(5)},
          {"MaxAmt", Prop<&T::MaxAmt>(), Scaled(27, 6, dsAmt).Checked(), In(6), Out(6)},
          {"discount", Prop<&T::discount>(), Int(33, 1), In(7), Out(7)},
          {"discountAmt", Prop<&T::discountAmt>(), Scaled(34, 6, dsAmt).Checked(), In(8), Out(8)},
          {"flag", Prop<&T::flag>(), Int(40, 1), In(9), Out(9)},
          // Byte 41 stays zero.
          {"id", Prop<&T::id>(), NoRecord(), In(10), Out(10)},
      },
      // The trailer closes a page of records written, so the pages stay
      // whole when a rule is left out.
      {.Integers = isUnsigned,
       .Shape = {.Head = {.Size = 128, .Tag = "TIMEDISCTBL", .TagAt = 0}, .Pages = {.Records = 3, .TrailerLen = 2}},
       .ReadImage = ReadRules}); });
  return *table;
}

TOVEM_DATA_KIND(Discount) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "time discount",
      .Tables = {&TDiscountItem::Table()},
      .Collection = kind::Holds<TDiscountItems>(),
      .Routes = {
          {.Task = tcDownloadDiscount, .Direction = rdDownload, .Command = 0x9811},
          {.Task = tcUploadDiscount, .Direction = rdUpload, .Command = 0x6011, .Dump = "u_discount.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
