// Sales logs of any bytes and length: the decoder keeps to the slots it is
// given, record numbers only grow, and every line of the three files has
// its column count and no line break, whatever the texts held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "data/salefile.h"
#include "../tests/common/regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

template <class Records>
void CheckLines(Records& records, const TRegionalFormat& fmt, size_t columns) {
  records.FillLines(fmt);
  Require(records.Lines.size() == static_cast<size_t>(records.Count()));
  for (const std::string& line : records.Lines) {
    Require(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
    size_t tabs = 0;
    for (char c : line) tabs += c == '\t';
    Require(tabs + 1 == columns);
  }
}

template <class Records>
void CheckNumbers(const Records& records, int32_t last) {
  int32_t previous = 0;
  for (int32_t i = 0; i < records.Count(); ++i) {
    const int32_t id = records.GetItem(i).id;
    Require(id >= previous && id <= last);
    previous = id;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> log(data, size);

  TSalefile file;
  Require(file.LoadFromStream(log));
  const size_t slots = size / kSaleSlotSize;
  int32_t numbers = 0;
  for (size_t k = 0; k < slots; ++k) numbers += TSalefile::RaisesRecordNo(data[k * kSaleSlotSize]);
  Require(static_cast<size_t>(file.RecordDataTotals.Count() + file.LabelSaleItems.Count() +
                              file.RecordDataPays.Count() + file.RecordDataBarcodes.Count()) <= slots);
  CheckNumbers(file.RecordDataTotals, numbers);
  CheckNumbers(file.LabelSaleItems, numbers);
  CheckNumbers(file.RecordDataPays, numbers);
  CheckNumbers(file.RecordDataBarcodes, numbers);

  file.MatchBarcodes();
  static const TRegionalFormat formats[2] = {TRegionalFormat::Iso(), GermanFormat()};
  for (const TRegionalFormat& fmt : formats) {
    CheckLines(file.RecordDataTotals, fmt, 11);
    CheckLines(file.LabelSaleItems, fmt, 14);
    CheckLines(file.RecordDataPays, fmt, 8);
  }
  for (int32_t i = 0; i < file.LabelSaleItems.Count(); ++i) {
    const TLabelSaleItem& line = file.LabelSaleItems.GetItem(i);
    Require(line.WeightUnit >= 0 && line.WeightUnit <= 255);
  }

  // The same bytes as one record cut short anywhere: each kind reads only
  // what it is given.
  TLabelSaleItem line;
  line.ParseRecord(log);
  TRecordDataTotal total;
  total.ParseRecord(log);
  TRecordDataPay pay;
  pay.ParseRecord(log);
  TRecordDataBarcode code;
  code.ParseRecord(log);
  return 0;
}
