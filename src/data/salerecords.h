#pragma once
// The records of the scale's sales log. The log arrives as 128-byte slots;
// byte 0 of a slot names its record kind and the fields follow from byte 1:
//
//   'C' 'D' 'R'  sale line        TLabelSaleItem      49 bytes used
//   'E'          receipt total    TRecordDataTotal    35 bytes used
//   'P'          payment          TRecordDataPay      38 bytes used
//   'B' 'Y'      barcode record   TRecordDataBarcode  80 bytes used
//
// Each record kind is a table of the data-kind engine over its item (the
// record size is the bytes it uses), which both reads the slot and writes
// the item's host line. Sales records only ever travel from the scale to
// the host, so the items decode (ParseRecord, which DecodeRecord also runs)
// and have no encoder: EncodeRecord gives false. Slots are always 128 bytes,
// so BufferLength stays 0; TSalefile, not a data-kind collection, holds
// these items.
//
// Money fields are scaled by the decimal places that the record itself
// carries in its last byte, not by the scale's settings. Counts, statuses,
// weight units and receipt numbers have no sign.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/datakind.h"
#include "data/datakind_table.h"
#include "data/regional.h"
#include "data/tovemencode.h"

namespace tovem {

inline constexpr int32_t kSaleSlotSize = 128;

// Factor between a weight as the scale stores it and the host's weight, by
// weight unit number 0..12. Sale lines use entries 0 to 8 only.
inline constexpr std::array<int32_t, 13> WeightUnitFactor = {1, 1, 1, 1, 1000, 10, 1000,
                                                             1, 1, 1, 1000, 10, 1000};

// Applies a sale line's weight unit to its stored weight: units 2, 3 and 4
// are folded into unit 1 (as tens, hundreds and ones of it), units 0 to 8
// otherwise divide by their factor, and units 9 and above are taken as they
// are (also a unit byte of 0x80 or more). Unit becomes the unit the weight
// is then expressed in.
double FoldSaleWeight(int64_t StoredWeight, int32_t& Unit);

// A sale line.
class TLabelSaleItem : public TBaseobject {
 public:
  static const TKindTable<TLabelSaleItem>& Table();

  std::string UserId;      // 8 digit characters, as stored
  int64_t receiptno = 0;
  int32_t Lfcode = 0;      // PLU number
  double UnitPrice = 0;
  double TotalPrice = 0;
  double discountamt = 0;
  int32_t WeightUnit = 0;  // after FoldSaleWeight
  double Weight = 0;
  TDateTime SaleTime;
  TDateTime OnlineTime;
  std::string clerk;
  int32_t priceDotnum = 0;
  int32_t id = 0;          // record number in the log
  std::string pluname;     // from the barcode record joined to this line
  std::string barcode;

  // The type letter the slot began with.
  const std::string& flagtype() const { return flagtype_; }

  // Decodes the record in Slot (the caller has set id). True when every
  // field was read; false leaves the fields read before the failure.
  bool ParseRecord(std::span<const uint8_t> Slot);
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override;
  bool DecodeRecord(std::span<uint8_t> Buffer) override { return ParseRecord(Buffer); }
  // The sale-lines file's 14 columns, TAB-separated, without a line end.
  std::string GetTextLine(const TRegionalFormat& fmt) const;

 private:
  std::string flagtype_;
};

// A barcode record: the barcode and name printed for a sale line or a
// receipt total of the same record number and receipt number.
class TRecordDataBarcode : public TBaseobject {
 public:
  static const TKindTable<TRecordDataBarcode>& Table();

  std::string UserId;
  int64_t receiptno = 0;
  std::string barcode;
  TDateTime SaleTime;
  std::string Name;
  int32_t id = 0;

  bool ParseRecord(std::span<const uint8_t> Slot);
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override;
  bool DecodeRecord(std::span<uint8_t> Buffer) override { return ParseRecord(Buffer); }
};

// A payment of a receipt.
class TRecordDataPay : public TBaseobject {
 public:
  static const TKindTable<TRecordDataPay>& Table();

  int64_t receiptno = 0;
  std::string UserId;
  std::string payment;     // payment name
  int32_t attribute = 0;
  int32_t payid = 0;
  double payamt = 0;
  TDateTime paytime;
  int32_t priceDotnum = 0;
  int32_t id = 0;

  bool ParseRecord(std::span<const uint8_t> Slot);
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override;
  bool DecodeRecord(std::span<uint8_t> Buffer) override { return ParseRecord(Buffer); }
  // The payments file's 8 columns.
  std::string GetTextLine(const TRegionalFormat& fmt) const;
};

// A receipt total.
class TRecordDataTotal : public TBaseobject {
 public:
  static const TKindTable<TRecordDataTotal>& Table();

  int64_t receiptno = 0;
  std::string UserId;
  double Totalamt = 0;
  int32_t Totalcnt = 0;    // item count
  TDateTime saletime;
  TDateTime OnlineTime;
  int32_t receiptSt = 0;   // receipt status
  std::string clerk;
  int32_t priceDotnum = 0;
  int32_t id = 0;
  std::string barcode;     // from the joined barcode record
  std::string pluname;

  bool ParseRecord(std::span<const uint8_t> Slot);
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override;
  bool DecodeRecord(std::span<uint8_t> Buffer) override { return ParseRecord(Buffer); }
  // The totals file's 11 columns.
  std::string GetTextLine(const TRegionalFormat& fmt) const;
};

}  // namespace tovem
