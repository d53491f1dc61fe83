/*
 * Translates collection items into fixed-layout table records for a cloud-served scale, and some
 * of them back. A write function places each field at a set byte offset through the shared record
 * writer, and its read counterpart takes it from the same offset, so the two must change together
 * and stay within the record sizes in the header. The four dictionaries share one layout, told
 * apart by a type number inside the record. Weight units, nutrition elements and sale messages are
 * only written. The functions share no state: each works on the item and record passed in.
 */
#include "cloud/cloud_table_records.h"

#include "cloud/cloud_records.h"
#include "data/departments.h"
#include "data/dictionaries.h"
#include "data/nutrition_info.h"
#include "data/salemessage.h"
#include "data/tare.h"
#include "data/textmessage.h"
#include "data/weight_units.h"

namespace tovem::cloud {

// ---------------------------------------------------------------- tares

void WriteTareRecord(const TTareItem& item, std::span<uint8_t> record) {
  // Layout: number at 0, name in the 256 bytes from 4, type at 260, weights from 262. The doubles
  // are not on 8-byte boundaries, so the record cannot be overlaid with an ordinary struct.
  TRecordWriter w(record);
  w.Int32(0, item.TareNo);
  w.Text(4, item.name);
  // The record has 16 bits for the type; a reader gets them back signed.
  w.Int16(260, static_cast<int16_t>(static_cast<uint16_t>(item.itype)));
  w.Double(262, item.Tareweight);
  w.Double(270, item.tarePercent);
  // The text at 278 stays empty.
}

void ReadTareRecord(std::span<const uint8_t> record, TTareItem& item) {
  const TRecordReader r(record);
  item.TareNo = r.Int32(0);
  item.name = r.Text(4);
  // The 16 bits come back signed: a type of 40000 is written as the same bits as -25536, and that
  // is what lands here.
  item.itype = r.Int16(260);
  item.Tareweight = r.Double(262);
  item.tarePercent = r.Double(270);
}

// ---------------------------------------------------------------- dictionaries

namespace {

// Offsets common to the four dictionaries. The country index at 527 takes the last 4 bytes of the
// 531-byte record.
constexpr size_t kDictType = 4;
constexpr size_t kDictName = 262;
constexpr size_t kDictCountry = 527;

// Countries and origins leave the country index zero.
void WriteDictionary(std::span<uint8_t> record, int32_t number, TDictionaryType type, const std::string& name) {
  // The part common to all four kinds. The type must be written here, since it alone tells an
  // upload which collection a record belongs to.
  TRecordWriter w(record);
  w.Int32(0, number);
  w.Int16(kDictType, type);
  w.Text(kDictName, name);
}

}  // namespace

TDictionaryType DictionaryTypeOf(std::span<const uint8_t> record) {
  // The number is cast unchecked. A value outside 1-4 is still valid for the enum's 16-bit base
  // and simply equals none of the named kinds.
  return static_cast<TDictionaryType>(TRecordReader(record).Int16(kDictType));
}

void WriteCountryRecord(const TCountryItem& item, std::span<uint8_t> record) {
  WriteDictionary(record, item.CountryNo, dtCountry, item.CountryFactname);
}

void ReadCountryRecord(std::span<const uint8_t> record, TCountryItem& item) {
  // The type is not checked here: the caller must have matched it first, or another kind's record
  // would be read as a country.
  const TRecordReader r(record);
  item.CountryNo = r.Int32(0);
  item.CountryFactname = r.Text(kDictName);
}

void WriteSlaughterhouseRecord(const TSlaughterhouse& item, std::span<uint8_t> record) {
  WriteDictionary(record, item.ID, dtSlaughterhouse, item.House);
  // A second writer over the same bytes adds the one field the common part does not write.
  TRecordWriter(record).Int32(kDictCountry, item.countryTblIdx);
}

void ReadSlaughterhouseRecord(std::span<const uint8_t> record, TSlaughterhouse& item) {
  const TRecordReader r(record);
  item.ID = r.Int32(0);
  item.House = r.Text(kDictName);
  item.countryTblIdx = r.Int32(kDictCountry);
}

void WriteCuttinghallRecord(const TCuttinghallItem& item, std::span<uint8_t> record) {
  WriteDictionary(record, item.ID, dtCuttinghall, item.Information);
  // Same offset as for slaughterhouses, so both kinds refer to their country in the same way.
  TRecordWriter(record).Int32(kDictCountry, item.countryTblIdx);
}

void ReadCuttinghallRecord(std::span<const uint8_t> record, TCuttinghallItem& item) {
  const TRecordReader r(record);
  item.ID = r.Int32(0);
  item.Information = r.Text(kDictName);
  item.countryTblIdx = r.Int32(kDictCountry);
}

void WriteOriginRecord(const TOriginItem& item, std::span<uint8_t> record) {
  WriteDictionary(record, item.ID, dtOrigin, item.OriginName);
}

void ReadOriginRecord(std::span<const uint8_t> record, TOriginItem& item) {
  const TRecordReader r(record);
  item.ID = r.Int32(0);
  item.OriginName = r.Text(kDictName);
}

// ---------------------------------------------------------------- departments

void WriteDepartmentRecord(const TDepartmentItem& item, std::span<uint8_t> record) {
  TRecordWriter w(record);
  // The number travels as decimal text filling the first 256 bytes, unlike the binary numbers of
  // the other tables, so the read must use DecimalText too.
  w.DecimalText(0, item.DepNo);
  w.Text(256, item.DepartmentName);
  // A constant with no counterpart in the item; ReadDepartmentRecord passes over it.
  w.Int32(512, 1);
}

void ReadDepartmentRecord(std::span<const uint8_t> record, TDepartmentItem& item) {
  const TRecordReader r(record);
  item.DepNo = r.DecimalText(0);
  item.DepartmentName = r.Text(256);
}

// ---------------------------------------------------------------- weight units

void WriteWeightUnitRecord(const TWeightUnit& item, std::span<uint8_t> record) {
  TRecordWriter w(record);
  // Both texts get 256 bytes, from 4 and from 260, which brings the record to its 516 bytes.
  w.Int32(0, item.id);
  w.Text(4, item.WeightName);
  w.Text(260, item.caption);
}

// ---------------------------------------------------------------- nutrition elements

void WriteNutritionElementRecord(const TNutritionInfoItem& item, std::span<uint8_t> record) {
  TRecordWriter w(record);
  w.Int32(0, item.Id);
  w.Text(4, item.Caption);
  w.Double(260, item.DailyValue);
  // "<None>" goes as it stands: the cloud table keeps the unit text.
  w.Text(268, item.sUnit);
  w.Int32(524, item.bit0);
  // Unlike its neighbour at 524, this value goes as text, in the 256 bytes from 528 to 784.
  w.DecimalText(528, item.bit1);
  // The text at 784 and the integers at 1040 and 1044 stay zero.
}

// ---------------------------------------------------------------- sale messages

void WriteSaleMessageRecord(const TSalesMessageItem& item, std::span<uint8_t> record) {
  TRecordWriter w(record);
  // Also serves the ingredients table, so a change of layout here changes both.
  w.Int32(0, item.RunningID);
  w.Int32(4, item.lines);
  w.Int32(8, item.totallen);
  w.Text(12, item.llfcode);
  // The commas stay: this table keeps the host's form of the text.
  w.Text(268, item.SalesMessage);
}

// ---------------------------------------------------------------- texts

void WriteTextGroupRecord(const TTextItem& item, std::span<uint8_t> record) {
  TRecordWriter w(record);
  // A group record holds only the number and title; the lines go to their own table and find their
  // text again by this number.
  w.Int32(0, item.TextNo);
  w.Text(4, item.Title);
}

void ReadTextGroupRecord(std::span<const uint8_t> record, TTextItem& item) {
  const TRecordReader r(record);
  item.TextNo = r.Int32(0);
  item.Title = r.Text(4);
}

void WriteTextLineRecord(const TTextItem& item, int32_t Index, std::span<uint8_t> record) {
  TRecordWriter w(record);
  w.Int32(0, Index + 1);
  w.Int32(4, item.TextNo);
  w.Text(8, item.GetLine(Index));
}

TTextLineRecord ReadTextLineRecord(std::span<const uint8_t> record) {
  const TRecordReader r(record);
  // Returned as found, without a range check; UploadTextmessage sorts out the line numbers that
  // belong to no line.
  return {r.Int32(0), r.Int32(4), r.Text(8)};
}

}  // namespace tovem::cloud
