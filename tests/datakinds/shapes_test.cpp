// The image shapes the engine builds and reads, and the typed hooks, the
// computed fields, the decimal places and the signedness a table chooses.
// Each shape has a small kind of its own; the bytes are written from the
// shape's layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_bytes.h"
#include "data/datakind_table.h"

using namespace tovem;
using testrec::Bytes;
using testrec::Hex;

namespace {

// Each shape is a kind of its own over one common 4-byte record, so differences in the bytes come
// from the shape alone. Build and Map turn host text into an image, Read turns bytes into host
// lines, and the tests compare these with bytes or lines written by hand. The second half does the
// same for one kind with hooks, a computed field and decimals from several sources. Scale fills in
// the decimal places, with the extra places defaulting to 2.
TDeviceInformation Scale(int amt, int qty, int rate, int extra = 2) {
  TDeviceInformation info;
  info.AmtRP = amt;
  info.QtyRP = qty;
  info.RateRP = rate;
  info.ExtraRP = extra;
  return info;
}

// One kind per shape N, all with the same 4-byte record: a code of digits,
// a one-byte value that must fit, a marker byte 0xAA.
template <int N>
class TShapeItem : public TKindItem<TShapeItem<N>> {
 public:
  // Each shape supplies this through a specialization for its own N. There is no general
  // definition, so a new shape needs one before its items can be used.
  static const TKindTable<TShapeItem<N>>& Table();
  std::string Code;
  int32_t Value = 0;
};
template <int N>
class TShapeItems : public TKindCollection<TShapeItem<N>> {};

template <int N>
TKindField CodeField() {
  // Two bytes hold four digits: "12" is written as 00 12 and comes back as "0012", with its
  // leading zeros.
  return {"Code", kind::Prop<&TShapeItem<N>::Code>(), kind::Bcd(0, 2), kind::In(0), kind::Out(0)};
}
template <int N>
TKindField ValueField() {
  // The check is what lets the tests make an encode fail at will: 300 and 999 do not fit in one
  // byte, so the item's encode fails.
  return {"Value", kind::Prop<&TShapeItem<N>::Value>(), kind::Int(2, 1).Checked(), kind::In(1), kind::Out(1)};
}
inline TKindField Marker() {
  // The constant closes each record that was really encoded, which tells it apart from a record of
  // zeros in the expected bytes.
  return {"marker", kind::NoProp(), kind::Int(3, 1).Holding(0xAA), kind::NoIn(), kind::NoOut()};
}

// As the Sends hook this decides per item, before encoding, whether it is sent. That is a
// different case from a failed encode, and the shapes treat the two separately.
template <int N>
bool HasCode(const TShapeItem<N>& item) {
  return !item.Code.empty();
}

// Used by the shape whose reads may run past the end of the stream, where the missing bytes are
// zeros and would otherwise make an item.
bool NotAllZero(std::span<const uint8_t> record) {
  for (uint8_t b : record) {
    if (b != 0) return true;
  }
  return false;
}

// The values only pick the specialization of TShapeItem; each must be distinct, and their order
// has no meaning.
enum { kHeaded, kHeadedZero, kByPosition, kByRecord, kMapped, kMappedByPosition, kSkipped, kGapped };

template <>
const TKindTable<TShapeItem<kHeaded>>& TShapeItem<kHeaded>::Table() {
  constexpr int N = kHeaded;
  // The head takes 8 bytes before the first record, with the count in byte 5 and "V3" in bytes 6
  // and 7; the rest stays 0.
  static const TKindTable<TShapeItem<N>> table(
      "headed", 4, {CodeField<N>(), ValueField<N>(), Marker()},
      {.Shape = {.Head = {.Size = 8, .Tag = "V3", .TagAt = 6, .CountAt = 5}}, .Sends = HasCode<N>});
  return table;
}

template <>
const TKindTable<TShapeItem<kHeadedZero>>& TShapeItem<kHeadedZero>::Table() {
  constexpr int N = kHeadedZero;
  // The tag fills bytes 0 to 2 and the count takes byte 3, so the head is full. A record that
  // fails is replaced by zeros here instead of being left out.
  static const TKindTable<TShapeItem<N>> table(
      "headed, zero records", 4, {CodeField<N>(), ValueField<N>(), Marker()},
      {.Shape = {.Head = {.Size = 4, .Tag = "TAG", .CountAt = 3}, .Failed = frZeroRecord}});
  return table;
}

template <>
const TKindTable<TShapeItem<kByPosition>>& TShapeItem<kByPosition>::Table() {
  constexpr int N = kByPosition;
  // A one-byte trailer follows every second item of the collection, counted by the item's place
  // even if that item gave no record.
  static const TKindTable<TShapeItem<N>> table(
      "pages by position", 4, {CodeField<N>(), ValueField<N>(), Marker()},
      {.Shape = {.Pages = {.Records = 2, .TrailerLen = 1, .ByItemPosition = true}}});
  return table;
}

template <>
const TKindTable<TShapeItem<kByRecord>>& TShapeItem<kByRecord>::Table() {
  constexpr int N = kByRecord;
  // Without ByItemPosition the page is counted in records written, so an item that failed does not
  // bring the trailer nearer.
  static const TKindTable<TShapeItem<N>> table("pages by record", 4, {CodeField<N>(), ValueField<N>(), Marker()},
                                               {.Shape = {.Pages = {.Records = 2, .TrailerLen = 1}}});
  return table;
}

template <>
const TKindTable<TShapeItem<kMapped>>& TShapeItem<kMapped>::Table() {
  constexpr int N = kMapped;
  using namespace kind;
  // The map is 4 bytes of head and four entries of 4 bytes, 20 in all however many items there
  // are. The second list of fields lays out an entry, with offsets that start at the entry and not
  // at the image.
  static const TKindTable<TShapeItem<N>> table(
      "mapped", 4, {CodeField<N>(), ValueField<N>(), Marker()},
      {.Shape = {.Map = {.HeadSize = 4, .Lead = "\xA0", .CountAt = 2, .EntrySize = 4, .Entries = 4}},
       .Sends = HasCode<N>},
      {
          {"Code", Prop<&TShapeItem<N>::Code>(), Bcd(0, 2), NoIn(), NoOut()},
          {"number", EntryNumber(), Int(2, 2), NoIn(), NoOut()},
      });
  return table;
}

template <>
const TKindTable<TShapeItem<kMappedByPosition>>& TShapeItem<kMappedByPosition>::Table() {
  constexpr int N = kMappedByPosition;
  using namespace kind;
  // No number of entries is fixed, so the map grows with the items sent. With mnPosition an entry
  // carries the item's place in the collection, counted from 1, so items left out leave gaps in
  // the numbers.
  static const TKindTable<TShapeItem<N>> table(
      "mapped by position", 4, {CodeField<N>(), ValueField<N>(), Marker()},
      {.Shape = {.Map = {.HeadSize = 3, .Lead = "\xA5", .CountAt = 1, .EntrySize = 3, .Number = mnPosition}},
       .Sends = HasCode<N>},
      {
          {"number", EntryNumber(), Int(0, 1), NoIn(), NoOut()},
          {"Code", Prop<&TShapeItem<N>::Code>(), Bcd(1, 2), NoIn(), NoOut()},
      });
  return table;
}

template <>
const TKindTable<TShapeItem<kSkipped>>& TShapeItem<kSkipped>::Table() {
  constexpr int N = kSkipped;
  // The number of reads comes from the whole stream, head included, and is then lowered by one,
  // while the reading itself starts behind the 6 skipped bytes. The count can therefore reach past
  // the end, which is why the zero test belongs to this shape.
  static const TKindTable<TShapeItem<N>> table(
      "head skipped on reading", 4, {CodeField<N>(), ValueField<N>(), Marker()},
      {.Shape = {.Read = {.Skip = 6, .CountOverWholeStream = true, .CountAdjust = -1}}, .AcceptRecord = NotAllZero});
  return table;
}

template <>
const TKindTable<TShapeItem<kGapped>>& TShapeItem<kGapped>::Table() {
  constexpr int N = kGapped;
  // Reading takes two records of 4 bytes and then steps over one byte, so a page starts every 9
  // bytes.
  static const TKindTable<TShapeItem<N>> table("pages read with gaps", 4,
                                               {CodeField<N>(), ValueField<N>(), Marker()},
                                               {.Shape = {.Read = {.PageRecords = 2, .Gap = 1}}});
  return table;
}

template <int N>
std::vector<uint8_t> Build(const std::string& host) {
  TShapeItems<N> items;
  items.LoadFromString(host, TRegionalFormat::Iso());
  items.BuildRecords(Scale(2, 3, 2));
  return items.Stream;
}

template <int N>
std::vector<uint8_t> Map(const std::string& host) {
  TShapeItems<N> items;
  items.LoadFromString(host, TRegionalFormat::Iso());
  // The records are built first so that the test shows the map taking their place in Stream rather
  // than being added behind them.
  items.BuildRecords(Scale(2, 3, 2));
  // A fatal assertion needs a function that returns void, so a failure here is noted and the
  // stream is still returned.
  EXPECT_TRUE(items.BuildSecondImage(Scale(2, 3, 2)));
  return items.Stream;
}

// The items are loaded without a scale and turned straight into host lines, so a test sees both
// which records were kept and what was read from them.
template <int N>
std::vector<std::string> Read(const std::string& hex) {
  TShapeItems<N> items;
  items.LoadRecords(Bytes(hex));
  items.FillLines(TRegionalFormat::Iso());
  return items.Lines;
}

TEST(Shapes, EveryShapeTableIsSound) {
  EXPECT_EQ(TShapeItem<kHeaded>::Table().Check(), "");
  EXPECT_EQ(TShapeItem<kHeadedZero>::Table().Check(), "");
  EXPECT_EQ(TShapeItem<kByPosition>::Table().Check(), "");
  EXPECT_EQ(TShapeItem<kByRecord>::Table().Check(), "");
  EXPECT_EQ(TShapeItem<kMapped>::Table().Check(), "");
  EXPECT_EQ(TShapeItem<kMappedByPosition>::Table().Check(), "");
  EXPECT_EQ(TShapeItem<kSkipped>::Table().Check(), "");
  EXPECT_EQ(TShapeItem<kGapped>::Table().Check(), "");
}

TEST(Shapes, HeadWithTagAndCountOfTheRecordsSent) {
  // The second item has no code and is not sent; the third does not fit.
  const std::string host = "12\t5\r\n\t6\r\n34\t300\r\n56\t7\r\n";
  // Of four items two are left: the second is not sent and 300 fails. Byte 5 counts those two, so
  // the count must be settled after encoding and not taken from the number of items.
  EXPECT_EQ(Hex(Build<kHeaded>(host)),
            "00 00 00 00 00 02 56 33 "
            "00 12 05 AA 00 56 07 AA");
  // An empty collection still gives the head, with a count of 0.
  EXPECT_EQ(Hex(Build<kHeaded>("")), "00 00 00 00 00 00 56 33");
}

TEST(Shapes, AFailedEncodeGivesAZeroRecordThatCounts) {
  // The failed item keeps its place as four zeros, the marker included, and the count is 3. Items
  // behind it therefore stay at the offset that their position gives.
  EXPECT_EQ(Hex(Build<kHeadedZero>("12\t5\r\n34\t300\r\n56\t7\r\n")),
            "54 41 47 03 "
            "00 12 05 AA 00 00 00 00 00 56 07 AA");
}

TEST(Shapes, PagesWithATrailerAfterEveryNthItemOrRecord) {
  // The value 999 fails, so three records are written from four items. By position the trailers
  // follow places 2 and 4; by record one follows the records of items 1 and 3, and the last record
  // stands alone on an open page.
  const std::string host = "1\t1\r\n2\t999\r\n3\t3\r\n4\t4\r\n";
  // After the 2nd and 4th item, whether or not the 2nd went in.
  EXPECT_EQ(Hex(Build<kByPosition>(host)), "00 01 01 AA 00 00 03 03 AA 00 04 04 AA 00");
  // After the 2nd and 4th record written.
  EXPECT_EQ(Hex(Build<kByRecord>(host)), "00 01 01 AA 00 03 03 AA 00 00 04 04 AA");
}

TEST(Shapes, MapOfAFixedNumberOfEntriesCountsTheUsedOnes) {
  // The item without a code uses no entry and no number, so 34 gets number 2. The two unused
  // entries are filled with FF, and the count of 2 leaves them out.
  EXPECT_EQ(Hex(Map<kMapped>("12\t1\r\n\t2\r\n34\t3\r\n")),
            "A0 00 00 02 "
            "00 12 00 01 00 34 00 02 FF FF FF FF FF FF FF FF");
  // Only the first four items have a place.
  EXPECT_EQ(Hex(Map<kMapped>("1\r\n2\r\n3\r\n4\r\n5\r\n")),
            "A0 00 00 04 00 01 00 01 00 02 00 02 00 03 00 03 00 04 00 04");
}

TEST(Shapes, MapByPositionHasOneEntryPerItemSent) {
  // The entries carry 1 and 3, the places of the items sent, while the head counts 2. For the same
  // host text the other map numbers them 1 and 2.
  EXPECT_EQ(Hex(Map<kMappedByPosition>("12\t1\r\n\t2\r\n34\t3\r\n")), "A5 00 02 01 00 12 03 00 34");
  // The map replaces the records in the collection's image.
  EXPECT_EQ(Hex(Map<kMappedByPosition>("")), "A5 00 00");
}

TEST(Shapes, ATableWithoutMapHasNoSecondImage) {
  TShapeItems<kHeaded> items;
  // The result tells the caller that there is no second image to send.
  EXPECT_FALSE(items.BuildSecondImage(Scale(2, 3, 2)));
}

TEST(Shapes, ReadingSkipsTheHeadAndCountsOverTheWholeStream) {
  // 12 bytes over 4 is 3, less one: two reads from offset 6, the second
  // past the end of the stream, its missing bytes read as zeros.
  EXPECT_EQ(Read<kSkipped>("EE EE EE EE EE EE 00 12 05 AA 00 34"),
            (std::vector<std::string>{"0012\t5", "0034\t0"}));
  // A read that sees only zeros is no record.
  EXPECT_EQ(Read<kSkipped>("EE EE EE EE EE EE 00 12 05 AA 00 00"), (std::vector<std::string>{"0012\t5"}));
  // Here 16 bytes over 4 is 4, less one is 3 reads, at offsets 6, 10 and 14. The last finds only
  // 00 56, so its value is read as 0.
  EXPECT_EQ(Read<kSkipped>("EE EE EE EE EE EE 00 12 05 AA 00 34 06 AA 00 56"),
            (std::vector<std::string>{"0012\t5", "0034\t6", "0056\t0"}));
  // Three bytes give a count of 0, less one, and a count below zero must mean no read at all.
  EXPECT_TRUE(Read<kSkipped>("EE EE EE").empty());
}

TEST(Shapes, ReadingStepsOverTheGapAfterEachPage) {
  // The records start at 0, 4, 9 and 13. The two bytes left at 18 are no whole record and are
  // dropped, whereas the shape that counts over the whole stream would fill such a rest with
  // zeros.
  EXPECT_EQ(Read<kGapped>("00 01 01 AA 00 02 02 AA EE 00 03 03 AA 00 04 04 AA EE 00 05"),
            (std::vector<std::string>{"0001\t1", "0002\t2", "0003\t3", "0004\t4"}));
}

// ------------------------------------------------------------ fields

// A record that says its own decimal places, a computed length, integers
// unsigned by the table's default and signed by a row, decimals from the
// scale's extra places.
class TFieldsItem : public TKindItem<TFieldsItem> {
 public:
  static const TKindTable<TFieldsItem>& Table();
  std::string Name;
  int32_t Dot = 0;
  double Amount = 0;
  int32_t Plain = 0;
  int32_t Signed = 0;
  double Extra = 0;
  // No table row names this field; the decode hook alone sets it, which shows that the hook
  // reached the item.
  int32_t Decoded = 0;
};
class TFieldsItems : public TKindCollection<TFieldsItem> {};

// The value is worked out from the item when it is needed, for the record and for the host line
// alike, so it has no property to import into.
TFieldValue NameLength(const TFieldsItem& item) { return TFieldValue(static_cast<int>(item.Name.size())); }

// Typed hooks: no cast to reach the item.
void UpperName(TFieldsItem& item) {
  // Small ASCII letters lie 32 above their capitals; other characters stay as they are. The item
  // itself is changed, so its new name outlasts the build.
  for (char& c : item.Name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}
bool CountDecodes(TFieldsItem& item, std::span<const uint8_t> record) {
  // The hook is given the raw record along with the decoded item, so it can judge by a byte
  // directly.
  item.Decoded = record[0] == 0xFF ? 0 : 1;
  return record[0] != 0xFF;  // false drops the record
}

const TKindTable<TFieldsItem>& TFieldsItem::Table() {
  using namespace kind;
  using T = TFieldsItem;
  // Amount takes its decimal places from byte 0 of the record, the byte that Dot fills, so the two
  // rows belong together: moving Dot means changing PlacesAt too. The computed length is exported
  // but not imported, which shifts the later export columns by one.
  static const TKindTable<T> table(
      "fields", 12,
      {
          {"Dot", Prop<&T::Dot>(), Int(0, 1), In(0), Out(0)},
          {"Amount", Prop<&T::Amount>(), Scaled(1, 2, PlacesAt(0)), In(1), Out(1)},
          {"length", Computed<&NameLength>(), Int(3, 1), NoIn(), Out(2)},
          {"Plain", Prop<&T::Plain>(), Int(4, 1), In(2), Out(3)},
          {"Signed", Prop<&T::Signed>(), Int(5, 1).Signed(), In(3), Out(4)},
          {"Extra", Prop<&T::Extra>(), ScaledInt(6, 2, dsExtra), In(4), Out(5)},
          {"Name", Prop<&T::Name>(), Text(8, 4), In(5), Out(6)},
      },
      {.Integers = isUnsigned, .BeforeEncode = UpperName, .AfterDecode = CountDecodes});
  return table;
}

TEST(Fields, RecordBytesComputedValuesSignednessAndExtraPlaces) {
  ASSERT_EQ(TFieldsItem::Table().Check(), "");
  TFieldsItems items;
  items.LoadFromString("2\t12.34\t254\t-2\t1.5\tabc", TRegionalFormat::Iso());
  items.BuildRecords(Scale(2, 3, 2, 1));
  // With Dot 2, 12.34 becomes the digits 12 34. The values 254 and -2 both give the byte FE, and
  // 1.5 at one extra place is 15, or 0F. The length is 3.
  EXPECT_EQ(Hex(items.Stream), "02 12 34 03 FE FE 00 0F 41 42 43 00");
  EXPECT_EQ(items.GetItem(0).Name, "ABC");  // the hook changed the item

  TFieldsItems back;
  // Only the bytes carry over, not the scale, so Extra is now read as 15 over 10^2, while Amount
  // still finds its places in the record.
  back.LoadRecords(items.Stream);
  ASSERT_EQ(back.Count(), 1);
  const TFieldsItem& b = back.GetItem(0);
  EXPECT_DOUBLE_EQ(b.Amount, 12.34);  // over 10^2, the record's own places
  EXPECT_EQ(b.Plain, 254);            // the table reads unsigned
  EXPECT_EQ(b.Signed, -2);            // the row reads signed
  EXPECT_DOUBLE_EQ(b.Extra, 0.15);    // unbound: the amount's default places
  EXPECT_EQ(b.Decoded, 1);
  back.FillLines(TRegionalFormat::Iso());
  EXPECT_EQ(back.Lines[0], "2\t12.34\t3\t254\t-2\t0.15\tABC");
}

TEST(Fields, ADecodeHookMayDropTheRecord) {
  TFieldsItems items;
  // Two records of 12 bytes: the first begins with FF and the hook refuses it, the second has 2
  // places and the digits 12 34.
  items.LoadRecords(Bytes("FF 00 00 00 00 00 00 00 00 00 00 00 02 12 34 00 00 00 00 00 00 00 00 00"));
  ASSERT_EQ(items.Count(), 1);
  EXPECT_DOUBLE_EQ(items.GetItem(0).Amount, 12.34);
}

TEST(Fields, CheckFindsFaultsOfShapesAndHooks) {
  using namespace kind;
  using T = TFieldsItem;
  // The head has only bytes 0 and 1, so neither a three-letter tag nor a count at 2 fits, and
  // decimal places at byte 9 lie outside 8 bytes. The map has an entry size, but no second list of
  // fields says what an entry holds.
  const TKindTable<T> bad(
      "bad", 8,
      {
          {"Name", Prop<&T::Name>(), Raw(0, 4), In(0), Out(0)},
          {"length", Computed<&NameLength>(), Int(4, 1), In(1), Out(1)},
          {"Dot", Prop<&T::Dot>(), Scaled(5, 1, PlacesAt(9)), NoIn(), Out(2)},
      },
      {.Shape = {.Head = {.Size = 2, .Tag = "TAG", .CountAt = 2}, .Map = {.HeadSize = 2, .EntrySize = 2}}});
  const std::string faults = bad.Check();
  EXPECT_NE(faults.find("Name: raw field read without a hook"), std::string::npos) << faults;
  EXPECT_NE(faults.find("length: imported without a property"), std::string::npos) << faults;
  EXPECT_NE(faults.find("Dot: decimal places outside the record"), std::string::npos) << faults;
  EXPECT_NE(faults.find("head tag outside the head"), std::string::npos) << faults;
  EXPECT_NE(faults.find("head count outside the head"), std::string::npos) << faults;
  EXPECT_NE(faults.find("map without entry fields"), std::string::npos) << faults;
}

}  // namespace
