#pragma once
// The uploaded sales log as the host's three text files: receipt totals
// (11 columns), sale lines (14 columns) and payments (8 columns).
//
// The log is cut into 128-byte slots. Every sale line and receipt total
// raises a running record number before it is decoded, and every record
// carries the number current when it is read, so a barcode record or a
// payment belongs to the sale line or total just before it. A record that
// does not decode is left out of every file but keeps its number counted.
//
// An upload uses SaveStreamToFiles: the whole log is decoded before any
// file is touched, and the three files are replaced together or not at all.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/regional.h"
#include "data/salerecords.h"

namespace tovem {

// The records of one kind, in the order of the log.
template <class Item>
class TSaleRecords {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  Item& Add() {
    items_.push_back(std::make_unique<Item>());
    return *items_.back();
  }
  // The caller keeps to 0..Count()-1.
  Item& GetItem(int32_t Index) { return *items_[static_cast<size_t>(Index)]; }
  const Item& GetItem(int32_t Index) const { return *items_[static_cast<size_t>(Index)]; }
  void Clear() { items_.clear(); }

  // Adds the record of Slot under RecordNo; a record that does not decode
  // is not kept.
  void AddRecord(int32_t RecordNo, std::span<const uint8_t> Slot) {
    Item& item = Add();
    item.id = RecordNo;
    if (!item.ParseRecord(Slot)) items_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<Item>> items_;
};

// Records that make one host file.
template <class Item>
class TSaleFileRecords : public TSaleRecords<Item> {
 public:
  // The lines of the last FillLines or SaveToText.
  std::vector<std::string> Lines;

  // One line per record, in log order.
  void FillLines(const TRegionalFormat& fmt) {
    Lines.clear();
    Lines.reserve(static_cast<size_t>(this->Count()));
    for (int32_t i = 0; i < this->Count(); ++i) Lines.push_back(this->GetItem(i).GetTextLine(fmt));
  }
  // FillLines, then the lines as a host file (every line ended by CR LF)
  // replacing FileName. False when it cannot be written.
  bool SaveToText(const std::string& FileName, const TRegionalFormat& fmt);
};

class TRecordDataPays : public TSaleFileRecords<TRecordDataPay> {};
class TRecordDataTotals : public TSaleFileRecords<TRecordDataTotal> {};
class TLabelSaleItems : public TSaleFileRecords<TLabelSaleItem> {};

class TRecordDataBarcodes : public TSaleRecords<TRecordDataBarcode> {
 public:
  // The first barcode record of the log with this record number and
  // receipt number; null when there is none.
  const TRecordDataBarcode* FindByReceipt(int32_t RecordNo, int64_t receiptno) const;
};

class TSalefile {
 public:
  TSalefile() = default;
  virtual ~TSalefile() = default;
  TSalefile(const TSalefile&) = delete;
  TSalefile& operator=(const TSalefile&) = delete;

  TRecordDataPays RecordDataPays;
  TRecordDataTotals RecordDataTotals;
  TLabelSaleItems LabelSaleItems;
  TRecordDataBarcodes RecordDataBarcodes;

  // Rebuilds the four collections from the log; a trailing part shorter
  // than a slot is ignored. False when decoding could not be completed
  // (the records read so far stay, but SaveToFiles refuses them).
  bool LoadFromStream(std::span<const uint8_t> Stream);

  // Joins the barcodes, then writes the totals, sale-lines and payments
  // files. The three texts are complete before any file is touched and
  // each file is replaced only when all three could be written beside
  // their targets, so a failure leaves the files as they were. False also
  // after a load that failed, writing nothing.
  bool SaveToFiles(const std::string& TotalsFile, const std::string& SaleLinesFile,
                   const std::string& PaymentsFile, const TRegionalFormat& fmt);

  // An upload's decoding and writing: LoadFromStream, and SaveToFiles only
  // when the whole log decoded. A false result wrote none of the files.
  bool SaveStreamToFiles(std::span<const uint8_t> Stream, const std::string& TotalsFile,
                         const std::string& SaleLinesFile, const std::string& PaymentsFile,
                         const TRegionalFormat& fmt);

  // Copies barcode and name of the barcode record that belongs to each
  // total and sale line (same record number and receipt number, the first
  // such record winning); the others keep empty texts.
  void MatchBarcodes();

  // Routes one slot by its type letter; other letters are ignored.
  virtual void Dispatch(int32_t RecordNo, std::span<const uint8_t> Slot);

  // The record number of a slot's letter: true for the letters that begin
  // a sale line or a receipt total.
  static bool RaisesRecordNo(uint8_t Letter);

 private:
  bool loaded_ = true;
};

}  // namespace tovem
