/*
 * Decodes the slots of the sales log and formats them as host text lines, both driven by one field
 * table per record kind. ParseRecord runs the table's Decode, with hooks here for packed dates,
 * the type letter and the weight; GetTextLine runs its Export over the fields that have an output
 * column. Fields without a place in the record are filled from outside: id before decoding,
 * barcode and pluname between decoding and export.
 */
#include "data/salerecords.h"

#include "data/datakind_route.h"
#include "platform/immortal.h"

namespace tovem {

namespace {

// One packed BCD byte as a number 0..99; -1 when a nibble is above 9.
int BcdByte(uint8_t b) {
  // 0x47 gives 4 and 7, so 47; 0x4A has a low nibble of 10 and gives -1.
  const int hi = b >> 4, lo = b & 0x0F;
  if (hi > 9 || lo > 9) return -1;
  return hi * 10 + lo;
}

// Month, day, hour, minute, year - 2000: one packed byte each. A byte that
// is no two digits, or parts that make no date and time, fail the record.
TReadHook SaleDate(std::span<uint8_t> field, TFieldValue& value) {
  // The field must hold five bytes, as each Raw(.., 5) using this hook provides. Bytes 03 15 14 30
  // 24 (hex) become 2024-03-15 14:30; seconds and milliseconds keep their default 0.
  int f[5];
  for (size_t i = 0; i < 5; ++i) {
    f[i] = BcdByte(field[i]);
    if (f[i] < 0) return rhFail;
  }
  TDateTimeParts p;
  p.Month = f[0];
  p.Day = f[1];
  p.Hour = f[2];
  p.Minute = f[3];
  p.Year = 2000 + f[4];
  double days = 0;
  // Digits alone are not enough: month 00 or 30 February passes BcdByte and is refused here.
  if (!EncodeDateTime(p, days)) return rhFail;
  value = TFieldValue(TDateTime{days});
  return rhSet;
}

// The type letter a sale line began with, as the byte it is.
TReadHook Letter(std::span<uint8_t> field, TFieldValue& value) {
  value = TFieldValue(std::string(1, static_cast<char>(field[0])));
  return rhSet;
}

// Runs after all fields are read, since it needs both the weight and its unit, and may change
// both. It does not fail the record.
bool FoldWeight(TLabelSaleItem& item, std::span<const uint8_t>) {
  item.Weight = FoldSaleWeight(static_cast<int64_t>(item.Weight), item.WeightUnit);
  return true;
}

// Receipt numbers are written as the host's numbers are.
std::string NumberText(const TFieldValue& value, const TRegionalFormat& fmt) {
  // A receipt number is four unsigned bytes, at most 4294967295, so its ten digits fit the 15 that
  // FormatFloat keeps.
  return fmt.FormatFloat(value.Number());
}

// Log records are only read. Clearing the buffer keeps a caller's old bytes from passing for an
// encoded record.
bool NoEncoder(std::vector<uint8_t>& Buffer) {
  Buffer.clear();
  return false;
}

template <class Item>
std::string TextLine(const Item& item, const TRegionalFormat& fmt) {
  std::string line;
  Item::Table().Export(item, fmt, line);
  return line;
}

}  // namespace

// Units 2, 3 and 4 are restated in unit 1, and Unit is changed to match. Stored 250 in unit 2, 25
// in unit 3 and 2500 in unit 4 all give 2500 / WeightUnitFactor[1].
double FoldSaleWeight(int64_t StoredWeight, int32_t& Unit) {
  const double w = static_cast<double>(StoredWeight);
  // Keeps the index below within 0..8; with another unit, such as 9, the stored number and the
  // unit stay as they are.
  if (Unit < 0 || Unit >= 9) return w;
  switch (Unit) {
    case 2: Unit = 1; return w * 10 / WeightUnitFactor[1];
    case 3: Unit = 1; return w * 100 / WeightUnitFactor[1];
    case 4: Unit = 1; return w / WeightUnitFactor[1];
    // Units 0, 1 and 5 to 8 are divided by their own factor and keep their number.
    default: return w / WeightUnitFactor[static_cast<size_t>(Unit)];
  }
}

// Every kind: the fields from byte 1 in layout order, the record's own
// decimal places (its last byte) read first; money divided by 10 to their
// power; counts, statuses, weight units and receipt numbers without sign.

// ---------------------------------------------------------------- sale line

const TKindTable<TLabelSaleItem>& TLabelSaleItem::Table() {
  using namespace kind;
  using T = TLabelSaleItem;
  // The fields cover bytes 0 to 48 without gaps, so moving or widening one shifts its neighbours,
  // the record length and both uses of 48 as the places byte. With 2 in that byte, a stored price
  // of 1250 reads as 12.5. The Out numbers 0 to 13 are the 14 host columns; priceDotnum and
  // flagtype have none.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "sale line", 49,
      {
          {"priceDotnum", Prop<&T::priceDotnum>(), Int(48, 1), NoIn(), NoOut()},
          {"flagtype", Prop<&T::flagtype_>(), Raw(0, 1), NoIn(), NoOut(), {.BeforeRead = Letter}},
          {"id", Prop<&T::id>(), NoRecord(), NoIn(), Out(0)},
          {"UserId", Prop<&T::UserId>(), Bcd(1, 4), NoIn(), Out(1)},
          {"receiptno", Prop<&T::receiptno>(), Int(5, 4), NoIn(), Out(2).Via(NumberText)},
          {"Lfcode", Prop<&T::Lfcode>(), Bcd(9, 3), NoIn(), Out(3)},
          {"UnitPrice", Prop<&T::UnitPrice>(), Scaled(12, 4, PlacesAt(48)), NoIn(), Out(4)},
          {"TotalPrice", Prop<&T::TotalPrice>(), Scaled(16, 5, PlacesAt(48)), NoIn(), Out(5)},
          {"discountamt", Prop<&T::discountamt>(), Scaled(21, 4, PlacesAt(48)), NoIn(), Out(6)},
          {"WeightUnit", Prop<&T::WeightUnit>(), Int(25, 1), NoIn(), Out(7)},
          // The stored weight; the unit folds it once the record is read.
          {"Weight", Prop<&T::Weight>(), Bcd(26, 4), NoIn(), Out(8)},
          {"SaleTime", Prop<&T::SaleTime>(), Raw(30, 5), NoIn(), Out(9), {.BeforeRead = SaleDate}},
          {"OnlineTime", Prop<&T::OnlineTime>(), Raw(35, 5), NoIn(), Out(10), {.BeforeRead = SaleDate}},
          {"clerk", Prop<&T::clerk>(), Text(40, 8), NoIn(), Out(11)},
          {"barcode", Prop<&T::barcode>(), NoRecord(), NoIn(), Out(12)},
          {"pluname", Prop<&T::pluname>(), NoRecord(), NoIn(), Out(13)},
      },
      {.Integers = isUnsigned, .AfterDecode = FoldWeight}); });
  return *table;
}

bool TLabelSaleItem::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

// A false result makes AddRecord drop the item, for example when either date is impossible.
bool TLabelSaleItem::ParseRecord(std::span<const uint8_t> Slot) { return Table().Decode(*this, Slot); }

std::string TLabelSaleItem::GetTextLine(const TRegionalFormat& fmt) const { return TextLine(*this, fmt); }

// ---------------------------------------------------------------- barcode

const TKindTable<TRecordDataBarcode>& TRecordDataBarcode::Table() {
  using namespace kind;
  using T = TRecordDataBarcode;
  // No field has an output column: these records only lend barcode and Name to totals and sale
  // lines, matched by id and receiptno. The id is set by AddRecord and is not part of the layout.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "barcode record", 80,
      {
          {"UserId", Prop<&T::UserId>(), Bcd(1, 4), NoIn(), NoOut()},
          {"receiptno", Prop<&T::receiptno>(), Int(5, 4), NoIn(), NoOut()},
          {"barcode", Prop<&T::barcode>(), Text(9, 26), NoIn(), NoOut()},
          {"SaleTime", Prop<&T::SaleTime>(), Raw(35, 5), NoIn(), NoOut(), {.BeforeRead = SaleDate}},
          {"Name", Prop<&T::Name>(), Text(40, 40), NoIn(), NoOut()},
      },
      {.Integers = isUnsigned}); });
  return *table;
}

bool TRecordDataBarcode::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

bool TRecordDataBarcode::ParseRecord(std::span<const uint8_t> Slot) { return Table().Decode(*this, Slot); }

// ---------------------------------------------------------------- payment

const TKindTable<TRecordDataPay>& TRecordDataPay::Table() {
  using namespace kind;
  using T = TRecordDataPay;
  // The places byte is at 37 here, so payamt must refer to PlacesAt(37), not to the position used
  // by another kind.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "payment", 38,
      {
          {"priceDotnum", Prop<&T::priceDotnum>(), Int(37, 1), NoIn(), NoOut()},
          {"id", Prop<&T::id>(), NoRecord(), NoIn(), Out(0)},
          {"UserId", Prop<&T::UserId>(), Bcd(1, 4), NoIn(), Out(1)},
          {"receiptno", Prop<&T::receiptno>(), Int(5, 4), NoIn(), Out(2).Via(NumberText)},
          {"payment", Prop<&T::payment>(), Text(9, 16), NoIn(), Out(3)},
          {"attribute", Prop<&T::attribute>(), Int(25, 1), NoIn(), Out(4)},
          {"payid", Prop<&T::payid>(), Int(26, 1), NoIn(), Out(5)},
          {"payamt", Prop<&T::payamt>(), Scaled(27, 5, PlacesAt(37)), NoIn(), Out(6)},
          {"paytime", Prop<&T::paytime>(), Raw(32, 5), NoIn(), Out(7), {.BeforeRead = SaleDate}},
      },
      {.Integers = isUnsigned}); });
  return *table;
}

bool TRecordDataPay::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

bool TRecordDataPay::ParseRecord(std::span<const uint8_t> Slot) { return Table().Decode(*this, Slot); }

std::string TRecordDataPay::GetTextLine(const TRegionalFormat& fmt) const { return TextLine(*this, fmt); }

// ---------------------------------------------------------------- total

const TKindTable<TRecordDataTotal>& TRecordDataTotal::Table() {
  using namespace kind;
  using T = TRecordDataTotal;
  // Places byte 34 scales Totalamt. The columns barcode and pluname stay empty for a total that
  // MatchBarcodes finds no barcode record for.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "receipt total", 35,
      {
          {"priceDotnum", Prop<&T::priceDotnum>(), Int(34, 1), NoIn(), NoOut()},
          {"id", Prop<&T::id>(), NoRecord(), NoIn(), Out(0)},
          {"UserId", Prop<&T::UserId>(), Bcd(1, 4), NoIn(), Out(1)},
          {"receiptno", Prop<&T::receiptno>(), Int(5, 4), NoIn(), Out(2).Via(NumberText)},
          {"Totalamt", Prop<&T::Totalamt>(), Scaled(9, 5, PlacesAt(34)), NoIn(), Out(3)},
          {"Totalcnt", Prop<&T::Totalcnt>(), Int(14, 1), NoIn(), Out(4)},
          {"saletime", Prop<&T::saletime>(), Raw(15, 5), NoIn(), Out(5), {.BeforeRead = SaleDate}},
          {"OnlineTime", Prop<&T::OnlineTime>(), Raw(20, 5), NoIn(), Out(6), {.BeforeRead = SaleDate}},
          {"receiptSt", Prop<&T::receiptSt>(), Int(25, 1), NoIn(), Out(7)},
          {"clerk", Prop<&T::clerk>(), Text(26, 8), NoIn(), Out(8)},
          {"barcode", Prop<&T::barcode>(), NoRecord(), NoIn(), Out(9)},
          {"pluname", Prop<&T::pluname>(), NoRecord(), NoIn(), Out(10)},
      },
      {.Integers = isUnsigned}); });
  return *table;
}

bool TRecordDataTotal::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

bool TRecordDataTotal::ParseRecord(std::span<const uint8_t> Slot) { return Table().Decode(*this, Slot); }

std::string TRecordDataTotal::GetTextLine(const TRegionalFormat& fmt) const { return TextLine(*this, fmt); }

// ---------------------------------------------------------------- the kind

// Uploaded by its own task into three files (TSalefile); it has no
// collection and no plain rows.
TOVEM_DATA_KIND(SalesLog) {
  // Taking the tables through their Table() calls builds each one on demand, so the entry does not
  // depend on the order of static initialization.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "sales log",
      .Tables = {&TLabelSaleItem::Table(), &TRecordDataBarcode::Table(), &TRecordDataPay::Table(),
                 &TRecordDataTotal::Table()},
  }; });
  return *entry;
}

}  // namespace tovem
