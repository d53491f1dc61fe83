/*
 * Maps a barcode layout of eight a, b, c triples between a host line and a 16-byte record. The
 * column table places a and b, and PackSegments then runs on the encoded record to merge in c,
 * which has no byte of its own. Both routes, download and upload, share this one table.
 */
#include "data/custombarcode.h"
#include "platform/immortal.h"

namespace tovem {

namespace {

// The first byte of a segment carries a and c together.
bool PackSegments(TCustombarcodeitem& layout, std::span<uint8_t> record) {
  // Writes bytes 0-15, so record must hold at least two bytes per segment.
  for (size_t i = 0; i < TCustombarcodeitem::kSegments; ++i) {
    // An OR, not a sum: a = 3 and c = 0x40 give 0x43, and bits set in both count once. Only the
    // low 8 bits stay, so a = 300 with c = 0 is sent as 44.
    record[2 * i] = static_cast<uint8_t>(static_cast<uint32_t>(layout.c[i] | layout.a[i]));
    // Sets b's byte by plain truncation, whatever the column step put there: 256 becomes 0.
    record[2 * i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(layout.b[i]));
  }
  // Packing never refuses a layout.
  return true;
}

}  // namespace

// Segment i: a and b at 2i and 2i + 1 as they read back; c only joins a
// on the way out.
const TKindTable<TCustombarcodeitem>& TCustombarcodeitem::Table() {
  using namespace kind;
  using T = TCustombarcodeitem;
  // Segment i uses host columns 3i + 1 to 3i + 3: segment 2 reads columns 7, 8 and 9 and owns
  // bytes 4 and 5. Since id is not in the record, leaving out one record would renumber every
  // layout behind it.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "custom barcode", 16,
      {
          {"id", Prop<&T::id>(), NoRecord(), In(0), Out(0)},
          {"a0", Element<&T::a>(0), Int(0, 1), In(1), Out(1)},
          {"b0", Element<&T::b>(0), Int(1, 1), In(2), Out(2)},
          {"c0", Element<&T::c>(0), NoRecord(), In(3), Out(3)},
          {"a1", Element<&T::a>(1), Int(2, 1), In(4), Out(4)},
          {"b1", Element<&T::b>(1), Int(3, 1), In(5), Out(5)},
          {"c1", Element<&T::c>(1), NoRecord(), In(6), Out(6)},
          {"a2", Element<&T::a>(2), Int(4, 1), In(7), Out(7)},
          {"b2", Element<&T::b>(2), Int(5, 1), In(8), Out(8)},
          {"c2", Element<&T::c>(2), NoRecord(), In(9), Out(9)},
          {"a3", Element<&T::a>(3), Int(6, 1), In(10), Out(10)},
          {"b3", Element<&T::b>(3), Int(7, 1), In(11), Out(11)},
          {"c3", Element<&T::c>(3), NoRecord(), In(12), Out(12)},
          {"a4", Element<&T::a>(4), Int(8, 1), In(13), Out(13)},
          {"b4", Element<&T::b>(4), Int(9, 1), In(14), Out(14)},
          {"c4", Element<&T::c>(4), NoRecord(), In(15), Out(15)},
          {"a5", Element<&T::a>(5), Int(10, 1), In(16), Out(16)},
          {"b5", Element<&T::b>(5), Int(11, 1), In(17), Out(17)},
          {"c5", Element<&T::c>(5), NoRecord(), In(18), Out(18)},
          {"a6", Element<&T::a>(6), Int(12, 1), In(19), Out(19)},
          {"b6", Element<&T::b>(6), Int(13, 1), In(20), Out(20)},
          {"c6", Element<&T::c>(6), NoRecord(), In(21), Out(21)},
          {"a7", Element<&T::a>(7), Int(14, 1), In(22), Out(22)},
          {"b7", Element<&T::b>(7), Int(15, 1), In(23), Out(23)},
          {"c7", Element<&T::c>(7), NoRecord(), In(24), Out(24)},
          {"lineend", Prop<&T::lineend>(), NoRecord(), NoIn(), Out(25)},
      },
      {.Integers = isUnsigned,
       .Shape = {.Failed = frZeroRecord, .BindsDevice = false},
       .AfterEncode = PackSegments}); });
  return *table;
}

// The download route leaves Direction at its default; only the upload names one.
TOVEM_DATA_KIND(Custombarcode) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "custom barcode",
      .Tables = {&TCustombarcodeitem::Table()},
      .Collection = kind::Holds<TCustombarcodeitems>(),
      .Routes = {
          {.Task = tcDownloadCustomBarcode, .Command = 0x982D, .Dump = "Custombarcode.hex"},
          {.Task = tcUploadCustomBarcode, .Direction = rdUpload, .Command = 0x602D, .Dump = "CustomBarcode.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
