/*
 * Turns an uploaded sales log into the host's text files in two steps. LoadFromStream walks the
 * slots, keeps the running record number and lets Dispatch route each slot by its letter.
 * SaveToFiles then copies barcode texts into totals and sale lines, formats the lines and writes
 * them through TStagedFiles, which puts temporary files beside the targets before replacing any.
 * The flag loaded_ links the steps: it is false after a load that threw, and saving then refuses.
 */
#include "data/salefile.h"

#include <map>
#include <utility>

#include "data/datakind.h"
#include "platform/file_commit.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tovem {

namespace {

// Files written beside their targets first, so that none of the targets
// changes unless every one of them can be written.
class TStagedFiles {
 public:
  // Removes the temporary files still listed, as after a failed Stage or an exception; after
  // Commit the list is empty and nothing is removed.
  ~TStagedFiles() {
    for (const auto& [temp, target] : staged_) platform::RemoveFile(temp);
  }

  bool Stage(const std::string& target, const std::string& text) {
    std::string temp = platform::TempPathFor(target);
    // Listed before the write, so that the destructor also removes a file whose write failed part
    // way.
    staged_.emplace_back(temp, target);
    return platform::WriteFileExclusive(temp, reinterpret_cast<const uint8_t*>(text.data()),
                                        text.size());
  }

  // Replaces the targets in staging order.
  bool Commit() {
    bool ok = true;
    // The call stands left of && so that a failed commit does not keep the later files from being
    // tried, while ok stays false.
    for (const auto& [temp, target] : staged_) ok = platform::CommitTempFile(temp, target) && ok;
    staged_.clear();  // committed or already removed by CommitTempFile
    return ok;
  }

 private:
  std::vector<std::pair<std::string, std::string>> staged_;
};

}  // namespace

template <class Item>
bool TSaleFileRecords<Item>::SaveToText(const std::string& FileName, const TRegionalFormat& fmt) {
  FillLines(fmt);
  TStagedFiles files;
  return files.Stage(FileName, JoinHostLines(Lines)) && files.Commit();
}

// The body of SaveToText is in this .cpp, so an item type that uses it needs its instantiation
// here, or the program does not link.
template class TSaleFileRecords<TRecordDataPay>;
template class TSaleFileRecords<TRecordDataTotal>;
template class TSaleFileRecords<TLabelSaleItem>;

const TRecordDataBarcode* TRecordDataBarcodes::FindByReceipt(int32_t RecordNo,
                                                             int64_t receiptno) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TRecordDataBarcode& b = GetItem(i);
    if (b.id == RecordNo && b.receiptno == receiptno) return &b;
  }
  return nullptr;
}

// These must stay the letters that Dispatch sends to LabelSaleItems and RecordDataTotals. Slots C,
// B, P, E, P get the numbers 1, 1, 1, 2, 2.
bool TSalefile::RaisesRecordNo(uint8_t Letter) {
  return Letter == 'C' || Letter == 'D' || Letter == 'E' || Letter == 'R';
}

void TSalefile::Dispatch(int32_t RecordNo, std::span<const uint8_t> Slot) {
  if (Slot.empty()) return;
  switch (Slot[0]) {
    case 'B':
    case 'Y': RecordDataBarcodes.AddRecord(RecordNo, Slot); break;
    case 'C':
    case 'D':
    case 'R': LabelSaleItems.AddRecord(RecordNo, Slot); break;
    case 'E': RecordDataTotals.AddRecord(RecordNo, Slot); break;
    case 'P': RecordDataPays.AddRecord(RecordNo, Slot); break;
    default: break;
  }
}

bool TSalefile::LoadFromStream(std::span<const uint8_t> Stream) {
  RecordDataPays.Clear();
  RecordDataTotals.Clear();
  LabelSaleItems.Clear();
  RecordDataBarcodes.Clear();
  loaded_ = false;
  try {
    // Whole division drops the tail: 300 bytes give 2 slots, and the last 44 bytes stay unread.
    const uint64_t slots = static_cast<uint64_t>(Stream.size()) / kSaleSlotSize;
    int32_t record_no = 0;
    for (uint64_t k = 0; k < slots; ++k) {
      const auto slot = Stream.subspan(static_cast<size_t>(k) * kSaleSlotSize, kSaleSlotSize);
      // Wraps like the scale's 32-bit counter instead of overflowing.
      if (RaisesRecordNo(slot[0])) record_no = static_cast<int32_t>(static_cast<uint32_t>(record_no) + 1);
      // Comes after the raise, so a sale line carries its own new number and the barcode slot
      // behind it gets the same one.
      Dispatch(record_no, slot);
    }
  } catch (...) {
    return false;
  }
  loaded_ = true;
  return true;
}

void TSalefile::MatchBarcodes() {
  // The first barcode record of each (record number, receipt number), as
  // FindByReceipt finds it, without a scan of the barcodes per record.
  std::map<std::pair<int32_t, int64_t>, const TRecordDataBarcode*> first;
  for (int32_t i = 0; i < RecordDataBarcodes.Count(); ++i) {
    const TRecordDataBarcode& b = RecordDataBarcodes.GetItem(i);
    // emplace leaves an existing key alone, which is what makes the first barcode record win.
    first.emplace(std::make_pair(b.id, b.receiptno), &b);
  }
  auto join = [&](auto& records) {
    for (int32_t i = 0; i < records.Count(); ++i) {
      auto& r = records.GetItem(i);
      const auto found = first.find(std::make_pair(r.id, r.receiptno));
      if (found == first.end()) continue;
      r.barcode = found->second->barcode;
      r.pluname = found->second->Name;
    }
  };
  join(RecordDataTotals);
  join(LabelSaleItems);
}

bool TSalefile::SaveToFiles(const std::string& TotalsFile, const std::string& SaleLinesFile,
                            const std::string& PaymentsFile, const TRegionalFormat& fmt) {
  if (!loaded_) return false;
  try {
    // Must precede FillLines, because barcode and pluname are columns of the totals and sale
    // lines.
    MatchBarcodes();
    RecordDataTotals.FillLines(fmt);
    LabelSaleItems.FillLines(fmt);
    RecordDataPays.FillLines(fmt);
    TStagedFiles files;
    return files.Stage(TotalsFile, JoinHostLines(RecordDataTotals.Lines)) &&
           files.Stage(SaleLinesFile, JoinHostLines(LabelSaleItems.Lines)) &&
           files.Stage(PaymentsFile, JoinHostLines(RecordDataPays.Lines)) && files.Commit();
  } catch (...) {
    return false;
  }
}

bool TSalefile::SaveStreamToFiles(std::span<const uint8_t> Stream, const std::string& TotalsFile,
                                  const std::string& SaleLinesFile, const std::string& PaymentsFile,
                                  const TRegionalFormat& fmt) {
  return LoadFromStream(Stream) && SaveToFiles(TotalsFile, SaleLinesFile, PaymentsFile, fmt);
}

}  // namespace tovem
