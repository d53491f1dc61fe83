// Scale bytes and host text of any kind through the traceability, time
// discount, nutrition, China trace and scale-list collections: readers keep
// to the bytes they are given and never make more rows than the bytes
// hold; builders give images of the shapes their headers describe, and
// what they build reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/china_trace.h"
#include "data/discount.h"
#include "data/nutrition.h"
#include "data/scale_list.h"
#include "data/traceability.h"

using namespace tovem;

namespace {

// Aborts instead of using assert, so a broken rule still stops the fuzzer in builds that define
// NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

void LinesHaveColumns(const TOwnedCollectionbase& c, size_t columns) {
  TSplitterTab split;
  for (const std::string& line : c.Lines) {
    Check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
    split.Split(line);
    Check(static_cast<size_t>(split.Count()) == columns);
  }
}

// The division rounds down, so a cut-off last record may not become a row: 130 bytes with a
// 64-byte record allow at most 2. The record size must not be zero.
template <class Items>
void ReadBack(std::span<const uint8_t> bytes, const TRegionalFormat& fmt, size_t record, size_t columns) {
  Items items;
  items.LoadRecords(bytes);
  Check(static_cast<size_t>(items.Count()) <= bytes.size() / record);
  items.FillLines(fmt);
  LinesHaveColumns(items, columns);
}

// Reads four bytes, high byte first, without checking the length; callers must know the image is
// long enough.
uint32_t Be32(const std::vector<uint8_t>& s) {
  return static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 | static_cast<uint32_t>(s[2]) << 8 | s[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TRegionalFormat fmt = TRegionalFormat::Iso();
  const std::span<const uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TDeviceInformation info;
  // The input length supplies three settings, each 0 to 3: a size of 39 gives 3, 1 and 2.
  info.AmtRP = static_cast<int32_t>(size % 4);
  info.ExtraRP = static_cast<int32_t>(size / 4 % 4);
  info.QtyRP = static_cast<int32_t>(size / 16 % 4);

  // -- readers
  ReadBack<TTraceabilityItems>(bytes, fmt, 64, 13);
  ReadBack<TChinaTraceItems>(bytes, fmt, 256, 14);
  ReadBack<TBusEntItems>(bytes, fmt, 96, 5);
  ReadBack<TMarketItems>(bytes, fmt, 79, 3);
  ReadBack<TChinaOriInfoItems>(bytes, fmt, 128, 2);
  {
    TDiscountItems d;
    d.LoadRecords(bytes);
    // Rows of 42 bytes follow a 128-byte head. The size test keeps the unsigned subtraction from
    // wrapping on short input.
    Check(static_cast<size_t>(d.Count()) <= (size < 128 ? 0 : (size - 128) / 42));
    d.FillLines(fmt);
    LinesHaveColumns(d, 11);
  }
  {
    TNutritionItems n;
    n.LoadRecords(bytes);
    Check(n.Count() == 0);
  }
  {
    TRX4_Items list;
    list.ParseScaleList(bytes);
    list.FillLines(fmt);
    for (const std::string& line : list.Lines) Check(line.find(';') == std::string::npos);
  }

  // -- builders
  {
    TTraceabilityItems t;
    t.LoadFromString(text, fmt);
    if (t.BuildRecords(info)) {
      // The minimum length is tested first, since the subtraction would wrap on a shorter image.
      Check(t.Stream.size() >= 256 && (t.Stream.size() - 256) % 64 == 0);
      const size_t n = (t.Stream.size() - 256) / 64;
      Check(n <= 255 && t.Stream[253] == n);
      TTraceabilityItems back;
      back.LoadRecords(t.Stream);
      Check(static_cast<size_t>(back.Count()) == n);
      // The index takes the place of the record image in Stream, so the row count and the
      // read-back have to come before this call.
      Check(t.BuildTraceIndex());
      Check(t.Stream.size() == 2056 && (t.Stream[2] << 8 | t.Stream[3]) == static_cast<int>(n));
    }
  }
  {
    TDiscountItems d;
    d.LoadFromString(text, fmt);
    Check(d.BuildRecords(info));
    const size_t body = d.Stream.size() - 128;
    // Every three rows take 128 bytes, 126 of data and 2 of fill. A body of 170 gives 3 + 1 = 4
    // rows, and 4 * 42 + 2 is 170 again; a body ending in a partial row fails the comparison.
    const size_t n = body / 128 * 3 + body % 128 / 42;
    Check(body == n * 42 + n / 3 * 2);
    TDiscountItems back;
    back.LoadRecords(d.Stream);
    Check(static_cast<size_t>(back.Count()) == n);
  }
  {
    TNutritionItems n;
    n.LoadFromString(text, fmt);
    if (n.BuildNutritionImage()) Check(n.Stream.size() % 512 == 0);
    else Check(n.Stream.empty());
  }
  {
    TChinaTraceItems c;
    c.LoadFromString(text, fmt);
    Check(c.BuildRecords(info));
    // Taken before BuildTraceMap, which leaves a different image in Stream: 8 bytes plus 8 per
    // row.
    const size_t n = (c.Stream.size() - 256) / 256;
    Check((c.Stream[16] << 8 | c.Stream[17]) == static_cast<int>(n));
    Check(c.BuildTraceMap());
    Check(c.Stream.size() == 8 + 8 * n);
  }
  for (auto* dir : {static_cast<TOwnedCollectionbase*>(new TBusEntItems), static_cast<TOwnedCollectionbase*>(new TMarketItems),
                    static_cast<TOwnedCollectionbase*>(new TChinaOriInfoItems)}) {
    dir->LoadFromString(text, fmt);
    dir->BuildRecords(info);
    Check(dir->Stream.size() == static_cast<size_t>(dir->Count()) * static_cast<size_t>(dir->RecordSize()));
    delete dir;
  }
  {
    TRX4_Items list;
    list.LoadFromString(text, fmt);
    // One list serves all three modes, so a refused build must also clear the image left by the
    // mode before. Mode 2 may not refuse.
    for (int mode : {1, 2, 3}) {
      if (!list.BuildTransfer(mode)) {
        Check(list.Stream.empty() && mode != 2);
        continue;
      }
      // This bound comes first because Be32 and the subtraction below rely on it.
      Check(list.Stream.size() >= 69 && list.Stream.size() <= 69 + 256);
      Check(Be32(list.Stream) == list.Stream.size() - 69);
      Check(TTovemencode::Sum8(std::span<const uint8_t>(list.Stream).subspan(69)) == list.Stream[4]);
    }
  }
  return 0;
}
