#include "data/tare.h"
#include "platform/immortal.h"

namespace tovem {

const TKindTable<TTareItem>& TTareItem::Table() {
  using namespace kind;
  using T = TTareItem;
  // Five columns in, four out: the export has no tare number. Uploads read
  // the weight with the default 3 decimals, as every kind's uploads do. A
  // tare out of range fails the table: one left out would move every later
  // tare to another number.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "tare", 32,
      {
          {"TareNo", Prop<&T::TareNo>(), NoRecord(), In(0), NoOut()},
          {"name", Prop<&T::name>(), Text(0, 20), In(1), Out(0)},
          {"itype", Prop<&T::itype>(), Int(20, 2).Checked(), In(2), Out(1)},
          {"tarePercent", Prop<&T::tarePercent>(), Int(22, 1).Checked(), In(3), Out(2)},
          {"Tareweight", Prop<&T::Tareweight>(), Scaled(23, 4, dsQty).Checked(), In(4), Out(3)},
      },
      {.Integers = isUnsigned, .Shape = {.Failed = frFailsImage}}); });
  return *table;
}

TOVEM_DATA_KIND(Tares) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "tares",
      .Tables = {&TTareItem::Table()},
      .Collection = kind::Holds<TTareItems>(),
      .Routes = {
          {.Task = tcDownloadTaretbl, .Direction = rdDownload, .Command = 0x9810, .Dump = "tare.hex"},
          {.Task = tcUploadTaretbl, .Direction = rdUpload, .Command = 0x6010, .Dump = "U_UploadTaretbl.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
