#include "data/tare.h"

namespace tovem {

const TKindTable& TTareItem::Table() {
  using namespace kind;
  using T = TTareItem;
  // Five columns in, four out: the export has no tare number. Uploads read
  // the weight with the default 3 decimals, as every kind's uploads do.
  static const TKindTable table(
      "tare", 32,
      {
          {"TareNo", Prop<&T::TareNo>(), NoRecord(), In(0), NoOut()},
          {"name", Prop<&T::name>(), Text(0, 20), In(1), Out(0)},
          {"itype", Prop<&T::itype>(), Int(20, 2).Checked().Unsigned(), In(2), Out(1)},
          {"tarePercent", Prop<&T::tarePercent>(), Int(22, 1).Checked().Unsigned(), In(3), Out(2)},
          {"Tareweight", Prop<&T::Tareweight>(), Scaled(23, 4, dsQty).Checked(), In(4), Out(3)},
      });
  return table;
}

}  // namespace tovem
