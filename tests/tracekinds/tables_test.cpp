// The field tables of these kinds are sound: no field outside its record,
// none overlapping another, every export column once.
#include <gtest/gtest.h>

#include "data/china_trace.h"
#include "data/discount.h"
#include "data/nutrition.h"
#include "data/scale_list.h"
#include "data/traceability.h"

using namespace tovem;

TEST(Tables, EveryTableOfTheseKindsChecksClean) {
  for (const TKindTable* t : {&TTraceabilityItem::Table(), &TDiscountItem::Table(), &TDiscountHead::Table(),
                              &TNutritionItem::Table(), &TBusEntItem::Table(), &TMarketItem::Table(),
                              &TChinaOriinfoItem::Table(), &TChinaTraceItem::Table(), &TRX4_Item::Table()}) {
    EXPECT_EQ(t->Check(), "") << t->Name();
  }
}
