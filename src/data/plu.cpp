/*
 * Maps the fields of a PLU to their bytes in the 512-byte record and to their columns in the host
 * line, and registers that mapping with its download and upload tasks. Table() holds one row per
 * field, and the small functions above it are hooks for the fields whose stored form differs from
 * the value shown. The weight unit gains a flag bit before an item is encoded and loses it after a
 * read. The production date is adjusted after writing and before reading, so that an empty date
 * survives both ways. The entry at the end refers to the same table.
 */
#include "data/plu.h"
#include "platform/immortal.h"

#include <algorithm>
#include <array>

namespace tovem {

namespace {

// The bit is worth 16 in the number, so weight unit 4 stands in the record as 20.
constexpr uint8_t kWeightUnitFlag = 0x10;

// An OR rather than an addition, so encoding the same item twice still gives 20 for unit 4. The
// item itself is changed, not a copy.
void SetWeightUnitFlag(TPLUItem& item) { item.weightunit |= kWeightUnitFlag; }

// Undoes SetWeightUnitFlag on the value read: 20 becomes 4, while a value below 16 carries no flag
// and stays as it is.
void ClearWeightUnitFlag(TFieldValue& value) {
  const double unit = value.Number();
  if (unit >= kWeightUnitFlag) value = TFieldValue(unit - kWeightUnitFlag);
}

// The scale keeps "no production date" as six zero bytes and shows them as
// 2000-01-01 00:00, so that minute is written as zeros too.
constexpr std::array<uint8_t, 6> kY2K = {0x20, 0x00, 0x01, 0x01, 0x00, 0x00};
// A date-time of 0 (1899-12-30 00:00) as the date field writes it. The field
// is read without its century, so these bytes would come back as 2099-12-30.
constexpr std::array<uint8_t, 6> kNoDate = {0x18, 0x99, 0x12, 0x30, 0x00, 0x00};

// Runs after the date field is written and touches it only if all six bytes match. The comparison
// takes both ends of both ranges, so a field of another length never matches.
void ZeroY2K(std::span<uint8_t> field) {
  if (std::equal(field.begin(), field.end(), kY2K.begin(), kY2K.end())) {
    std::fill(field.begin(), field.end(), 0);
  }
}

// Runs before the date field is decoded and either supplies the value itself or leaves it to the
// codec. The kNoDate test has to come first, because the codec would take those bytes for a date
// in 2099.
TReadHook ReadProducedDate(std::span<uint8_t> field, TFieldValue& value) {
  if (std::equal(field.begin(), field.end(), kNoDate.begin(), kNoDate.end())) {
    value = TFieldValue(TDateTime{0});
    return rhSet;
  }
  // The counterpart of ZeroY2K: six zero bytes are no valid month or day, so they are replaced in
  // the record buffer itself by 2000-01-01 00:00 before the codec sees them.
  if (std::all_of(field.begin(), field.end(), [](uint8_t b) { return b == 0; })) {
    std::copy(kY2K.begin(), kY2K.end(), field.begin());
  }
  return rhCodec;
}

// Host programs read the unit price with a '.' whatever the regional format.
std::string PriceWithDot(const TFieldValue& value, const TRegionalFormat& fmt) {
  // FormatFloat writes no group separators, so a comma in its text can only be the decimal one:
  // 12.5 comes out as "12,5" under a comma format and leaves here as "12.5".
  std::string text = fmt.FormatFloat(value.Number());
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

}  // namespace

// Rows follow the byte order of the record, while the column numbers are independent of it:
// barcodetype1 sits at byte 136 but in column 34. Import and export columns agree up to 36 and
// then part, since import column 37 has no row; validdays is read from 42 and written to 41. A new
// row must keep clear of its neighbours' bytes and of both column sequences. The last row ends at
// byte 209.
const TKindTable<TPLUItem>& TPLUItem::Table() {
  using namespace kind;
  using T = TPLUItem;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "PLU", 512,
      {
          {"PLUNo", Prop<&T::PLUNo>(), Bcd(0, 3).Checked(), In(0), Out(0)},
          {"Department", Prop<&T::Department>(), Bcd(3, 1).Checked(), In(1), Out(1)},
          {"GroupNo", Prop<&T::GroupNo>(), Bcd(4, 1).Checked(), In(2), Out(2)},
          {"Itemcode", Prop<&T::Itemcode>(), BcdPadF(5, 8), In(3), Out(3)},
          {"name1", Prop<&T::name1>(), Text(13, 40), In(4), Out(4)},
          {"name2", Prop<&T::name2>(), Text(53, 40), In(5), Out(5)},
          {"name3", Prop<&T::name3>(), Text(93, 40), In(6), Out(6)},
          {"labelno", Prop<&T::labelno>(), Int(133, 1), In(7), Out(7)},
          {"Auxlabeno", Prop<&T::Auxlabeno>(), Int(134, 1), In(8), Out(8)},
          {"barcodetype", Prop<&T::barcodetype>(), Int(135, 1), In(9), Out(9)},
          {"barcodetype1", Prop<&T::barcodetype1>(), Int(136, 1), In(34), Out(34)},
          {"weightunit", Prop<&T::weightunit>(), Int(137, 1), In(10), Out(10),
           {.AfterRead = ClearWeightUnitFlag}},
          {"unitprice", Prop<&T::unitprice>(), Scaled(138, 6, dsAmt).Checked(), In(11),
           Out(11).Via(PriceWithDot)},
          {"shelfdays", Prop<&T::shelfdays>(), Int(144, 2), In(12), Out(12)},
          {"packagerange", Prop<&T::packagerange>(), Int(146, 1), In(13), Out(13)},
          {"packagetype", Prop<&T::packagetype>(), Int(147, 1), In(14), Out(14)},
          {"packageweight", Prop<&T::packageweight>(), Scaled(148, 4, dsQty).Checked(), In(15), Out(15)},
          {"Text1", Prop<&T::Text1>(), Int(152, 1), In(16), Out(16)},
          {"Text2", Prop<&T::Text2>(), Int(153, 1), In(17), Out(17)},
          {"Text3", Prop<&T::Text3>(), Int(154, 1), In(18), Out(18)},
          {"Text4", Prop<&T::Text4>(), Int(155, 1), In(19), Out(19)},
          {"discounttbl", Prop<&T::discounttbl>(), Int(156, 1), In(20), Out(20)},
          {"flag1", Prop<&T::flag1>(), Int(157, 1), In(21), Out(21)},
          {"flag2", Prop<&T::flag2>(), Int(158, 1), In(22), Out(22)},
          {"TareNo", Prop<&T::TareNo>(), Int(159, 1), In(23), Out(23)},
          {"iceTbl", Prop<&T::iceTbl>(), Int(160, 1), In(24), Out(24)},
          {"ProducedDate", Prop<&T::ProducedDate>(), DateTimeYYYY(161).ReadAs(fcDateTimeYY), In(25),
           Out(25), {.AfterWrite = ZeroY2K, .BeforeRead = ReadProducedDate}},
          {"PackedDate", Prop<&T::PackedDate>(), Int(167, 2), In(26), Out(26)},
          {"PackedTime", Prop<&T::PackedTime>(), Int(169, 1), In(27), Out(27)},
          {"flag3", Prop<&T::flag3>(), Int(170, 1), In(28), Out(28)},
          // Column 29 is not read: every PLU that gets this far refers to
          // ingredients message 1.
          {"IngredientsNo", Prop<&T::IngredientsNo>(), Int(171, 2), In(29).Set(1), Out(29)},
          {"NutriFactNo", Prop<&T::NutriFactNo>(), Int(173, 2), In(30), Out(30)},
          {"OriginNo", Prop<&T::OriginNo>(), Int(175, 2), In(31), Out(31)},
          {"discount", Prop<&T::discount>(), Scaled(177, 2, dsRate).Checked(), In(32), Out(32)},
          {"TareWeight", Prop<&T::TareWeight>(), Scaled(179, 4, dsQty).Checked(), In(33), Out(33)},
          {"Link1discount", Prop<&T::Link1discount>(), Int(183, 2, 2).Checked(), In(35).AsInteger(), Out(35)},
          {"Link2discount", Prop<&T::Link2discount>(), Int(185, 2, 2).Checked(), In(36).AsInteger(), Out(36)},
          // Bytes 187-190 stay zero; import column 37 is not read.
          {"validdays", Prop<&T::validdays>(), Int(191, 2), In(42), Out(41)},
          {"Text5", Prop<&T::Text5>(), Int(193, 1), In(38), Out(37)},
          {"Text6", Prop<&T::Text6>(), Int(194, 1), In(39), Out(38)},
          {"Text7", Prop<&T::Text7>(), Int(195, 1), In(40), Out(39)},
          {"Text8", Prop<&T::Text8>(), Int(196, 1), In(41), Out(40)},
          {"LimitPrice", Prop<&T::LimitPrice>(), Int(197, 4, 2).Checked(), In(43).WhenPresent(), Out(42)},
          {"TraceGroup", Prop<&T::TraceGroup>(), Bcd(201, 3), In(44).WhenPresent(), Out(43)},
          {"Messageidx", Prop<&T::Messageidx>(), Int(204, 2), In(45).WhenPresent().ZeroOnError(), Out(44)},
          {"PackagePrice", Prop<&T::PackagePrice>(), Scaled(206, 4, dsAmt).Checked(),
           In(46).WhenPresent().ZeroOnError(), Out(45)},
      },
      {.Integers = isUnsigned, .BeforeEncode = SetWeightUnitFlag}); });
  return *table;
}

// Building the entry calls TPLUItem::Table(), so the table exists before the entry that points to
// it. Only the download route names a Clear command.
TOVEM_DATA_KIND(PLU) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "PLU",
      .Tables = {&TPLUItem::Table()},
      .Collection = kind::Holds<TPLUItems>(),
      .Routes = {
          // Records sent over a table that was not cleared would mix with
          // the old ones.
          {.Task = tcDownloadPLUData, .Direction = rdDownload, .Command = 0x982E, .Dump = "plu.hex",
           .Clear = 0x9830},
          {.Task = tcUploadPLUData, .Direction = rdUpload, .Command = 0x602E, .Dump = "u_plu.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
