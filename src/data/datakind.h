#pragma once
// The bases of every data kind: an item is one row of a host text file and
// one fixed-size record of the scale's file for that kind; a collection is
// one host text file and one scale file image (the records back to back).
//
// Download: LoadFromText, BuildRecords, then Stream is sent.
// Upload:   the received bytes go to LoadRecords, then SaveToText.
//
// Host text files of every kind follow one set of rules: 8-bit bytes never
// re-encoded, one row per line, columns separated by one TAB and known by
// position, no header, no quoting; lines are written with CR LF and read up
// to CR LF, LF or CR; a missing column reads as the text "NULL"; a line that
// fails to convert still leaves an item holding the columns read before the
// failing one. Numbers and dates go through the regional format that every
// import and export receives.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/device_information.h"
#include "data/regional.h"
#include "data/splitter_tab.h"
#include "data/tovemencode.h"

namespace tovem {

class TBaseobject {
 public:
  TBaseobject() = default;
  virtual ~TBaseobject() = default;
  TBaseobject(const TBaseobject&) = delete;
  TBaseobject& operator=(const TBaseobject&) = delete;

  // A splitter for the item's own use (such as splitting a field's content
  // further); the host lines have the collection's.
  TSplitterTab Splitter1;
  // The codec of the item's record coders; kinds set its flags as they need.
  TTovemencode Encoding;
  // Size in bytes of the item's scale record.
  int32_t BufferLength = 0;
  // Decimal places of weights and quantities, prices and amounts, rates.
  // Downloads take the scale's (BindDevice); uploads keep these defaults.
  int32_t QtyRP = 3;
  int32_t AmtRP = 2;
  int32_t RateRP = 2;
  // The number its collection gave the item when it was added (0 for the
  // collection's first). Some cloud records carry it.
  int32_t RunningID = 0;

  // The scale information the item was last bound to; not owned (devices
  // live as long as the library), null before the first binding.
  const TDeviceInformation* Info() const { return info_; }
  void BindDevice(const TDeviceInformation& Info);

  // Sizes Buffer to BufferLength, zero-fills it and writes the record. True
  // when the record is to be sent; false leaves it out of the image.
  virtual bool EncodeRecord(std::vector<uint8_t>& Buffer) = 0;
  // Reads the record from Buffer, a scratch copy the decoder may change.
  // Takes only the bytes it is given: false when they are fewer than
  // BufferLength or are no valid row.
  virtual bool DecodeRecord(std::span<uint8_t> Buffer) = 0;

 private:
  const TDeviceInformation* info_ = nullptr;
};

class TOwnedCollectionbase {
 public:
  virtual ~TOwnedCollectionbase();
  TOwnedCollectionbase(const TOwnedCollectionbase&) = delete;
  TOwnedCollectionbase& operator=(const TOwnedCollectionbase&) = delete;

  // The scale file image.
  std::vector<uint8_t> Stream;
  // The host text lines of the last load or save.
  std::vector<std::string> Lines;
  // Splits the host lines (TAB).
  TSplitterTab Splitter;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Adds a new item of the collection's item class, numbered on from the
  // last item ever added: clearing does not restart the count, so a second
  // load into a kept collection continues where the first ended.
  TBaseobject& Add();
  // The item at a 0-based index (the caller keeps to 0..Count()-1).
  TBaseobject& GetItem(int32_t Index) { return *items_[static_cast<size_t>(Index)]; }
  const TBaseobject& GetItem(int32_t Index) const { return *items_[static_cast<size_t>(Index)]; }
  // Frees every item.
  void Clear() { items_.clear(); }
  // Frees the last item (a record that did not decode).
  void RemoveLast() { items_.pop_back(); }
  // Record size of the item class.
  int32_t RecordSize() const;
  // The record size as a read of records learns it: by adding an item and
  // freeing it again, which takes a number of the running count.
  int32_t ProbeRecordSize();

  // Adds one item and fills it from the line just split into Splitter.
  virtual void convertdata(const TRegionalFormat& fmt) = 0;

  // Frees the items and reads the host file, one item per line. False when
  // the file is missing or cannot be read; the collection is then empty.
  virtual bool LoadFromText(const std::string& FileName, const TRegionalFormat& fmt);
  // The same for a host text already in memory.
  virtual void LoadFromString(std::string_view Text, const TRegionalFormat& fmt);

  // Builds the scale file image in Stream: every item bound to Info and
  // encoded, the accepted records back to back.
  virtual bool BuildRecords(const TDeviceInformation& Info);

  // Builds the kind's second image (a map of the records, or what the kind
  // sends besides them) in Stream, replacing the image. False for a kind
  // that has none.
  virtual bool BuildSecondImage(const TDeviceInformation& Info) { return false; }

  // Frees the items and decodes Source record by record with the items'
  // default decimal places; a partial record at the end is ignored and a
  // record that does not decode is dropped. Source may be Stream itself.
  virtual bool LoadRecords(std::span<const uint8_t> Source);
  // Loads a saved scale file image into Stream and decodes it. False when
  // the file cannot be read.
  virtual bool LoadRecordsFromFile(const std::string& FileName);

  // Fills Lines with one line per item (the kind's export columns).
  virtual void FillLines(const TRegionalFormat& fmt) = 0;
  // FillLines, then writes Lines to FileName (each line ended by CR LF),
  // replacing the file. False when the file cannot be written.
  virtual bool SaveToText(const std::string& FileName, const TRegionalFormat& fmt);

 protected:
  using TItemFactory = std::unique_ptr<TBaseobject> (*)();
  explicit TOwnedCollectionbase(TItemFactory factory);

  std::vector<std::unique_ptr<TBaseobject>> items_;

 private:
  TItemFactory factory_;
  int32_t nextRunningID_ = 0;
};

// -- host text files ---------------------------------------------------------

// Cuts a host text into lines at CR LF, LF or CR. A last line without a line
// break counts; a line break at the very end adds no empty line.
void SplitHostLines(std::string_view text, std::vector<std::string>& lines);
// Every line followed by CR LF.
std::string JoinHostLines(const std::vector<std::string>& lines);

// A text from a scale record as a host column: TAB, CR and LF would add
// columns or rows, so each becomes a blank.
std::string CleanHostText(std::string_view text);
void AppendCleanHostText(std::string& out, std::string_view text);

// Whole files as bytes, never re-encoded. False when the file cannot be
// opened or read (written) completely.
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace tovem
