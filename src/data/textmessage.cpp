/*
 * Describes a text message as one 1024-byte record and ties that layout to its host columns and
 * transfer commands. The table gives each title and line a place in the record and a column in the
 * host line, the same column for reading and writing. The routing entry at the end points to this
 * table and names the collection that holds the items. Table and entry are each built on first use
 * and shared by later calls.
 */
#include "data/textmessage.h"
#include "platform/immortal.h"

#include "data/whole_image.h"

namespace tovem {

// A zero byte stands before every line: line i at 31 + 31i.
const TKindTable<TTextItem>& TTextItem::Table() {
  using namespace kind;
  using T = TTextItem;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "text message", 1024,
      {
          {"TextNo", Prop<&T::TextNo>(), NoRecord(), In(0), Out(0)},
          {"Title", Prop<&T::Title>(), Text(0, 30), In(1), Out(1)},
          {"line 0", Element<&T::Lines>(0), Text(31, 30), In(2), Out(2)},
          {"line 1", Element<&T::Lines>(1), Text(62, 30), In(3), Out(3)},
          {"line 2", Element<&T::Lines>(2), Text(93, 30), In(4), Out(4)},
          {"line 3", Element<&T::Lines>(3), Text(124, 30), In(5), Out(5)},
          {"line 4", Element<&T::Lines>(4), Text(155, 30), In(6), Out(6)},
          {"line 5", Element<&T::Lines>(5), Text(186, 30), In(7), Out(7)},
          {"line 6", Element<&T::Lines>(6), Text(217, 30), In(8), Out(8)},
          {"line 7", Element<&T::Lines>(7), Text(248, 30), In(9), Out(9)},
          {"line 8", Element<&T::Lines>(8), Text(279, 30), In(10), Out(10)},
          {"line 9", Element<&T::Lines>(9), Text(310, 30), In(11), Out(11)},
          {"line 10", Element<&T::Lines>(10), Text(341, 30), In(12), Out(12)},
          {"line 11", Element<&T::Lines>(11), Text(372, 30), In(13), Out(13)},
          {"line 12", Element<&T::Lines>(12), Text(403, 30), In(14), Out(14)},
          {"line 13", Element<&T::Lines>(13), Text(434, 30), In(15), Out(15)},
          {"line 14", Element<&T::Lines>(14), Text(465, 30), In(16), Out(16)},
          {"line 15", Element<&T::Lines>(15), Text(496, 30), In(17), Out(17)},
          {"line 16", Element<&T::Lines>(16), Text(527, 30), In(18), Out(18)},
          {"line 17", Element<&T::Lines>(17), Text(558, 30), In(19), Out(19)},
          {"line 18", Element<&T::Lines>(18), Text(589, 30), In(20), Out(20)},
          {"line 19", Element<&T::Lines>(19), Text(620, 30), In(21), Out(21)},
          {"line 20", Element<&T::Lines>(20), Text(651, 30), In(22), Out(22)},
          {"line 21", Element<&T::Lines>(21), Text(682, 30), In(23), Out(23)},
          {"line 22", Element<&T::Lines>(22), Text(713, 30), In(24), Out(24)},
          {"line 23", Element<&T::Lines>(23), Text(744, 30), In(25), Out(25)},
          {"line 24", Element<&T::Lines>(24), Text(775, 30), In(26), Out(26)},
          {"line 25", Element<&T::Lines>(25), Text(806, 30), In(27), Out(27)},
          {"line 26", Element<&T::Lines>(26), Text(837, 30), In(28), Out(28)},
          {"line 27", Element<&T::Lines>(27), Text(868, 30), In(29), Out(29)},
          {"line 28", Element<&T::Lines>(28), Text(899, 30), In(30), Out(30)},
          {"line 29", Element<&T::Lines>(29), Text(930, 30), In(31), Out(31)},
          {"line 30", Element<&T::Lines>(30), Text(961, 30), In(32), Out(32)},
          {"line 31", Element<&T::Lines>(31), Text(992, 30), In(33), Out(33)},
      },
      {.BuildImage = BuildWholeImage<T>}); });
  return *table;
}

// Searches in collection order, so of messages with the same number the first is found. The
// pointer refers to the collection's own item, so a change through it changes the message. After
// an upload, where the numbers are all 0, key 0 gives the first message and any other key null.
TTextItem* TTextItems::FindByNumber(int32_t Key) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (GetItem(i).TextNo == Key) return &GetItem(i);
  }
  return nullptr;
}

TOVEM_DATA_KIND(Textmessage) {
  // Calling Table() here builds the table if nothing has yet, so the entry does not depend on the
  // order in which source files are initialised. The download row names no Direction and takes the
  // row type's default; the upload row has to set its own.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "text message",
      .Tables = {&TTextItem::Table()},
      .Collection = kind::Holds<TTextItems>(),
      .Routes = {
          {.Task = tcDownloadTextmessage, .Command = 0x9817, .Dump = "downTextmessage.hex"},
          {.Task = tcUploadTextmessage, .Direction = rdUpload, .Command = 0x6017, .Dump = "Textmessage.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
