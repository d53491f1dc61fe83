#include "data/salerecords.h"

#include "data/decimal_scaling.h"

namespace tovem {

namespace {

// Reads the fields of one slot in layout order from byte 1, through the
// item's codec. Each read gives false when its bytes lie outside the slot or
// do not form a value; the cursor moves by the field's width either way.
class TSlotReader {
 public:
  TSlotReader(const TTovemencode& codec, std::span<const uint8_t> slot) : codec_(codec), slot_(slot) {}

  // Packed digits as their text, two characters a byte; a nibble above 9
  // shows as a hexadecimal letter.
  bool DigitText(int32_t len, std::string& out) {
    TFieldValue v;
    if (!Decode(fcBcd, len, v)) return false;
    out = v.Text();
    return true;
  }

  // Packed decimal digits as a number; a nibble above 9 is no number.
  bool Number(int32_t len, int64_t& out) {
    std::string digits;
    if (!DigitText(len, digits)) return false;
    int64_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');  // at most 10 digits here
    }
    out = n;
    return true;
  }

  // Packed digits divided by 10^decimals.
  bool Money(int32_t len, int32_t decimals, double& out) {
    int64_t n = 0;
    if (!Number(len, n)) return false;
    out = Unscale(static_cast<double>(n), decimals);
    return true;
  }

  // Big-endian binary, never negative: a count or a receipt number of the
  // scale has no sign.
  bool Unsigned(int32_t len, int64_t& out) {
    TFieldValue v;
    if (!Decode(fcInteger, len, v, fmUnsigned)) return false;
    out = static_cast<int64_t>(v.Number());  // exact: at most 4 bytes here
    return true;
  }

  bool Text(int32_t len, std::string& out) {
    TFieldValue v;
    if (!Decode(fcText, len, v)) return false;
    out = v.Text();
    return true;
  }

  // One raw byte, 0..255.
  bool Byte(int32_t& out) {
    if (pos_ < 0 || static_cast<size_t>(pos_) >= slot_.size()) return false;
    out = slot_[static_cast<size_t>(pos_)];
    ++pos_;
    return true;
  }

  // Month, day, hour, minute, year - 2000: one packed byte each.
  bool DateTime(TDateTime& out) {
    int64_t f[5] = {0, 0, 0, 0, 0};
    for (int64_t& part : f) {
      if (!Number(1, part)) return false;
    }
    TDateTimeParts p;
    p.Month = static_cast<int>(f[0]);
    p.Day = static_cast<int>(f[1]);
    p.Hour = static_cast<int>(f[2]);
    p.Minute = static_cast<int>(f[3]);
    p.Year = 2000 + static_cast<int>(f[4]);
    double days = 0;
    if (!EncodeDateTime(p, days)) return false;
    out.Days = days;
    return true;
  }

 private:
  bool Decode(TFieldCode code, int32_t len, TFieldValue& v, TFieldMode mode = fmDefault) {
    int32_t at = pos_;
    pos_ += len;  // whatever the codec's own advance flag says
    return codec_.Decode(code, slot_, at, len, 0, v, mode);
  }

  const TTovemencode& codec_;
  std::span<const uint8_t> slot_;
  int32_t pos_ = 1;
};

// The record's own decimal places, kept in its last byte.
bool LastByte(std::span<const uint8_t> slot, size_t offset, int32_t& out) {
  if (offset >= slot.size()) return false;
  out = slot[offset];
  return true;
}

void Column(std::string& line, std::string_view text) {
  line += '\t';
  line += text;
}

// Texts from the scale: a TAB, CR or LF in a clerk, payment or barcode name
// would add a column or a row to the host file.
void TextColumn(std::string& line, std::string_view text) {
  line += '\t';
  AppendCleanHostText(line, text);
}

bool NoEncoder(std::vector<uint8_t>& Buffer) {
  Buffer.clear();
  return false;
}

std::string NumberText(const TRegionalFormat& fmt, double v) { return fmt.FormatFloat(v); }
std::string IntegerText(int64_t v) { return TRegionalFormat::FormatInt(v); }
std::string DateTimeText(const TRegionalFormat& fmt, TDateTime t) { return fmt.FormatDateTime(t.Days); }

}  // namespace

double FoldSaleWeight(int64_t StoredWeight, int32_t& Unit) {
  const double w = static_cast<double>(StoredWeight);
  if (Unit < 0 || Unit >= 9) return w;
  switch (Unit) {
    case 2: Unit = 1; return w * 10 / WeightUnitFactor[1];
    case 3: Unit = 1; return w * 100 / WeightUnitFactor[1];
    case 4: Unit = 1; return w / WeightUnitFactor[1];
    default: return w / WeightUnitFactor[static_cast<size_t>(Unit)];
  }
}

// ---------------------------------------------------------------- sale line

bool TLabelSaleItem::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

bool TLabelSaleItem::ParseRecord(std::span<const uint8_t> Slot) {
  if (!LastByte(Slot, 48, priceDotnum)) return false;
  flagtype_.assign(1, static_cast<char>(Slot[0]));
  TSlotReader r(Encoding, Slot);
  int64_t plu = 0, unit = 0, stored_weight = 0;
  if (!r.DigitText(4, UserId) || !r.Unsigned(4, receiptno) || !r.Number(3, plu)) return false;
  Lfcode = static_cast<int32_t>(plu);
  if (!r.Money(4, priceDotnum, UnitPrice) || !r.Money(5, priceDotnum, TotalPrice) ||
      !r.Money(4, priceDotnum, discountamt) || !r.Unsigned(1, unit)) {
    return false;
  }
  WeightUnit = static_cast<int32_t>(unit);
  if (!r.Number(4, stored_weight)) return false;
  Weight = FoldSaleWeight(stored_weight, WeightUnit);
  return r.DateTime(SaleTime) && r.DateTime(OnlineTime) && r.Text(8, clerk);
}

std::string TLabelSaleItem::GetTextLine(const TRegionalFormat& fmt) const {
  std::string line = IntegerText(id);
  TextColumn(line, UserId);
  Column(line, NumberText(fmt, static_cast<double>(receiptno)));
  Column(line, IntegerText(Lfcode));
  Column(line, NumberText(fmt, UnitPrice));
  Column(line, NumberText(fmt, TotalPrice));
  Column(line, NumberText(fmt, discountamt));
  Column(line, IntegerText(WeightUnit));
  Column(line, NumberText(fmt, Weight));
  Column(line, DateTimeText(fmt, SaleTime));
  Column(line, DateTimeText(fmt, OnlineTime));
  TextColumn(line, clerk);
  TextColumn(line, barcode);
  TextColumn(line, pluname);
  return line;
}

// ---------------------------------------------------------------- barcode

bool TRecordDataBarcode::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

bool TRecordDataBarcode::ParseRecord(std::span<const uint8_t> Slot) {
  TSlotReader r(Encoding, Slot);
  return r.DigitText(4, UserId) && r.Unsigned(4, receiptno) && r.Text(26, barcode) &&
         r.DateTime(SaleTime) && r.Text(40, Name);
}

// ---------------------------------------------------------------- payment

bool TRecordDataPay::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

bool TRecordDataPay::ParseRecord(std::span<const uint8_t> Slot) {
  if (!LastByte(Slot, 37, priceDotnum)) return false;
  TSlotReader r(Encoding, Slot);
  return r.DigitText(4, UserId) && r.Unsigned(4, receiptno) && r.Text(16, payment) &&
         r.Byte(attribute) && r.Byte(payid) && r.Money(5, priceDotnum, payamt) &&
         r.DateTime(paytime);
}

std::string TRecordDataPay::GetTextLine(const TRegionalFormat& fmt) const {
  std::string line = IntegerText(id);
  TextColumn(line, UserId);
  Column(line, NumberText(fmt, static_cast<double>(receiptno)));
  TextColumn(line, payment);
  Column(line, IntegerText(attribute));
  Column(line, IntegerText(payid));
  Column(line, NumberText(fmt, payamt));
  Column(line, DateTimeText(fmt, paytime));
  return line;
}

// ---------------------------------------------------------------- total

bool TRecordDataTotal::EncodeRecord(std::vector<uint8_t>& Buffer) { return NoEncoder(Buffer); }

bool TRecordDataTotal::ParseRecord(std::span<const uint8_t> Slot) {
  if (!LastByte(Slot, 34, priceDotnum)) return false;
  TSlotReader r(Encoding, Slot);
  return r.DigitText(4, UserId) && r.Unsigned(4, receiptno) && r.Money(5, priceDotnum, Totalamt) &&
         r.Byte(Totalcnt) && r.DateTime(saletime) && r.DateTime(OnlineTime) && r.Byte(receiptSt) &&
         r.Text(8, clerk);
}

std::string TRecordDataTotal::GetTextLine(const TRegionalFormat& fmt) const {
  std::string line = IntegerText(id);
  TextColumn(line, UserId);
  Column(line, NumberText(fmt, static_cast<double>(receiptno)));
  Column(line, NumberText(fmt, Totalamt));
  Column(line, IntegerText(Totalcnt));
  Column(line, DateTimeText(fmt, saletime));
  Column(line, DateTimeText(fmt, OnlineTime));
  Column(line, IntegerText(receiptSt));
  TextColumn(line, clerk);
  TextColumn(line, barcode);
  TextColumn(line, pluname);
  return line;
}

}  // namespace tovem
