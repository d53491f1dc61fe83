// A large sales log through decoding, the barcode join and the three files'
// lines: every sale line with its barcode record, so the join has as many
// barcodes as lines to search.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "data/salefile.h"

using namespace tovem;

namespace {

// Bytes go in from offset at onwards with no bounds check, so at plus the list's length must stay
// within the slot.
void Put(std::vector<uint8_t>& slot, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) slot[at++] = b;
}

// Each receipt yields a C slot and a B slot per line, then one E slot: 4 lines make 9 slots, so
// 1000 receipts make 9000.
std::vector<uint8_t> Log(int receipts, int lines_per_receipt) {
  std::vector<uint8_t> log;
  for (int r = 0; r < receipts; ++r) {
    // The receipt index is split high byte first, 9999 giving 0x27 0x0F; above 65535 the numbers
    // would repeat.
    const uint8_t r_hi = static_cast<uint8_t>(r >> 8), r_lo = static_cast<uint8_t>(r);
    for (int l = 0; l < lines_per_receipt; ++l) {
      std::vector<uint8_t> line(kSaleSlotSize, 0);
      Put(line, 0, {'C', 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, r_hi, r_lo, 0x00, 0x01, 0x23});
      Put(line, 12, {0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x18, 0x51});
      Put(line, 25, {0x06, 0x00, 0x00, 0x15, 0x00, 0x12, 0x25, 0x14, 0x30, 0x23, 0x12, 0x25, 0x14, 0x31, 0x23});
      Put(line, 40, {'C', 'L', 'E', 'R', 'K'});
      line[48] = 2;
      std::vector<uint8_t> code(kSaleSlotSize, 0);
      // Bytes 1 to 8 equal those of the C slot before it, receipt index included. The line index l
      // is not stored, so all pairs of one receipt are identical.
      Put(code, 0, {'B', 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, r_hi, r_lo, '2', '1', '0', '0', '0', '1'});
      Put(code, 35, {0x12, 0x25, 0x14, 0x30, 0x23, 'N', 'a', 'm', 'e'});
      log.insert(log.end(), line.begin(), line.end());
      log.insert(log.end(), code.begin(), code.end());
    }
    std::vector<uint8_t> total(kSaleSlotSize, 0);
    Put(total, 0, {'E', 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, r_hi, r_lo, 0x00, 0x00, 0x01, 0x23, 0x45, 0x03});
    Put(total, 15, {0x12, 0x25, 0x14, 0x30, 0x23, 0x12, 0x25, 0x14, 0x31, 0x23});
    total[34] = 2;
    log.insert(log.end(), total.begin(), total.end());
  }
  return log;
}

void BM_SalesLogToLines(benchmark::State& state) {
  // Built before the loop, so making the log is not timed.
  const auto log = Log(static_cast<int>(state.range(0)), 4);
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  TSalefile file;
  for (auto _ : state) {
    file.LoadFromStream(log);
    file.MatchBarcodes();
    file.RecordDataTotals.FillLines(fmt);
    file.LabelSaleItems.FillLines(fmt);
    file.RecordDataPays.FillLines(fmt);
    benchmark::DoNotOptimize(file.LabelSaleItems.Lines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(log.size()));
}
// The arguments count receipts: 4000 and 40000 sale lines, each with its barcode, which shows how
// the join's cost grows.
BENCHMARK(BM_SalesLogToLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
