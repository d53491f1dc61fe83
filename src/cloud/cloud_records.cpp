/*
 * Turns integers, doubles and short texts into little-endian record bytes and back, and uses that
 * to map a PLU item to its 1980-byte record. Numbers go through PutLE and GetLE, which shift
 * single bytes, so neither the host's byte order nor the alignment of an offset matters. Offsets
 * are not checked against the span: the caller must supply a record that covers every field.
 * WritePLURecord and ReadPLURecord repeat the same offsets and have to be changed as a pair.
 */
#include "cloud/cloud_records.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "data/plu.h"

namespace tovem::cloud {

namespace {

// The lowest byte goes first: 0x1234 at width 2 is stored as 34 12. Bits above the width are
// dropped.
void PutLE(std::span<uint8_t> record, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(std::span<const uint8_t> record, size_t offset, size_t width) {
  uint64_t value = 0;
  // The byte is widened before the shift, because a double needs shifts of up to 56 bits and a
  // plain int cannot take them.
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(record[offset + i]) << (8 * i);
  return value;
}

// One length byte plus 255 text bytes, the longest length a single byte can state.
constexpr size_t kTextField = 256;

}  // namespace

void TRecordWriter::Int32(size_t offset, int32_t value) { PutLE(record_, offset, static_cast<uint32_t>(value), 4); }

void TRecordWriter::Int16(size_t offset, int16_t value) { PutLE(record_, offset, static_cast<uint16_t>(value), 2); }

void TRecordWriter::Double(size_t offset, double value) { PutLE(record_, offset, std::bit_cast<uint64_t>(value), 8); }

// A text always takes up its whole 256-byte field. "abc" gives the length 3, the three letters and
// 252 zeros, so no earlier bytes remain behind it; a text of 300 bytes is cut to 255.
void TRecordWriter::Text(size_t offset, std::string_view text) {
  const size_t n = std::min(text.size(), kTextField - 1);
  record_[offset] = static_cast<uint8_t>(n);
  std::memcpy(&record_[offset + 1], text.data(), n);
  std::fill(&record_[offset + 1 + n], &record_[offset] + kTextField, 0);
}

void TRecordWriter::DecimalText(size_t offset, int64_t value) { Text(offset, std::to_string(value)); }

int32_t TRecordReader::Int32(size_t offset) const { return static_cast<int32_t>(GetLE(record_, offset, 4)); }

int16_t TRecordReader::Int16(size_t offset) const { return static_cast<int16_t>(GetLE(record_, offset, 2)); }

double TRecordReader::Double(size_t offset) const { return std::bit_cast<double>(GetLE(record_, offset, 8)); }

// The length byte alone sets the end, so zero bytes inside the text are kept.
std::string TRecordReader::Text(size_t offset) const {
  // A length byte past the field's room reads only what the field holds.
  const size_t n = std::min<size_t>(record_[offset], kTextField - 1);
  return std::string(reinterpret_cast<const char*>(&record_[offset + 1]), n);
}

int32_t TRecordReader::DecimalText(size_t offset) const {
  const std::string text = Text(offset);
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be one number that fits 32 bits: "12" gives 12, while "12 ", "+5" and
  // "99999999999" give 0. A caller cannot tell these from a stored "0".
  return ec == std::errc() && ptr == end && !text.empty() ? value : 0;
}

// ---------------------------------------------------------------- PLU

void WritePLURecord(const TPLUItem& item, std::span<uint8_t> record) {
  TRecordWriter w(record);
  w.DecimalText(0, item.PLUNo);
  w.Text(256, item.Itemcode);
  w.Int32(512, item.Department);
  w.Int32(516, item.GroupNo);
  w.Text(520, item.name1);
  w.Text(776, item.name2);
  w.Text(1032, item.name3);
  w.Int32(1288, item.barcodetype);
  w.Int32(1292, item.barcodetype1);
  w.DecimalText(1300, item.weightunit);
  w.Double(1556, item.unitprice);
  w.Int32(1564, item.shelfdays);
  w.Int32(1568, item.validdays);
  // Both slots get the same day number, but reading back depends on the one at 1580.
  w.Double(1572, item.ProducedDate.Days);
  w.Double(1580, item.ProducedDate.Days);
  w.Int32(1588, item.PackedDate);
  w.Int32(1592, item.PackedTime);
  w.DecimalText(1596, item.IngredientsNo);
  w.Int32(1852, item.OriginNo);
  w.Double(1860, item.LimitPrice);
  w.Double(1868, item.Link1discount);
  w.Double(1876, item.Link2discount);
  w.Int32(1884, item.packagerange);
  w.Int32(1888, item.packagetype);
  w.Double(1892, item.packageweight);
  w.Int32(1900, item.flag1);
  w.Int32(1904, item.flag2);
  w.Int32(1908, item.flag3);
  w.Int32(1912, item.TareNo);
  w.Double(1916, item.TareWeight);
  w.Int32(1924, item.iceTbl);
  w.Double(1928, item.discount);
  const int32_t texts[8] = {item.Text1, item.Text2, item.Text3, item.Text4,
                            item.Text5, item.Text6, item.Text7, item.Text8};
  // The place in the array sets the offset, from Text1 at 1936 to Text8 at 1964.
  for (size_t i = 0; i < 8; ++i) w.Int32(1936 + 4 * i, texts[i]);
  w.Int32(1968, item.labelno);
  w.Int32(1972, item.Auxlabeno);
  w.Int32(1976, item.discounttbl);
}

void ReadPLURecord(std::span<const uint8_t> record, TPLUItem& item) {
  const TRecordReader r(record);
  item.PLUNo = r.DecimalText(0);
  item.Itemcode = r.Text(256);
  item.Department = r.Int32(512);
  item.GroupNo = r.Int32(516);
  item.name1 = r.Text(520);
  item.name2 = r.Text(776);
  item.name3 = r.Text(1032);
  item.barcodetype = r.Int32(1288);
  item.barcodetype1 = r.Int32(1292);
  item.weightunit = r.DecimalText(1300);
  item.unitprice = r.Double(1556);
  item.shelfdays = r.Int32(1564);
  item.validdays = r.Int32(1568);
  // The second copy of the production date is the one that counts.
  item.ProducedDate.Days = r.Double(1580);
  item.PackedDate = r.Int32(1588);
  item.PackedTime = r.Int32(1592);
  item.IngredientsNo = r.DecimalText(1596);
  item.OriginNo = r.Int32(1852);
  item.LimitPrice = r.Double(1860);
  item.Link1discount = r.Double(1868);
  item.Link2discount = r.Double(1876);
  item.packagerange = r.Int32(1884);
  item.packagetype = r.Int32(1888);
  item.packageweight = r.Double(1892);
  // Four bytes are stored but only the low eight bits are kept, so 257 would read as 1.
  item.flag1 = static_cast<uint8_t>(r.Int32(1900));
  item.flag2 = static_cast<uint8_t>(r.Int32(1904));
  item.flag3 = r.Int32(1908);
  item.TareNo = r.Int32(1912);
  item.TareWeight = r.Double(1916);
  item.iceTbl = r.Int32(1924);
  item.discount = r.Double(1928);
  // Must list the fields in the same order as the array in WritePLURecord, or the texts change
  // places on a round trip.
  int32_t* texts[8] = {&item.Text1, &item.Text2, &item.Text3, &item.Text4,
                       &item.Text5, &item.Text6, &item.Text7, &item.Text8};
  for (size_t i = 0; i < 8; ++i) *texts[i] = r.Int32(1936 + 4 * i);
  item.labelno = r.Int32(1968);
  item.Auxlabeno = r.Int32(1972);
  item.discounttbl = r.Int32(1976);
}

}  // namespace tovem::cloud
