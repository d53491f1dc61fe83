// Every table of these kinds is sound by the engine's own check, and the
// task runner's collections hold them.
#include <gtest/gtest.h>

#include "data/filemanager.h"
#include "data/nutrition_info.h"
#include "data/receipt_texts.h"
#include "data/salemessage.h"
#include "data/system_items.h"
#include "data/tare.h"
#include "data/weight_units.h"

using namespace tovem;

namespace {

TEST(Tables, AreSound) {
  for (const TKindEngine* t : std::vector<const TKindEngine*>
       {&TSalesMessageItem::Table(), &TTareItem::Table(), &TLabAdItem::Table(), &THeadFootItem::Table(),
        &TNutritionInfoItem::Table(), &TWeightUnit::Table(), &TAdvertising::Table(), &TSystemitem::Table()}) {
    EXPECT_EQ(t->Check(), "") << t->Name();
  }
}

TEST(Tables, RecordSizes) {
  TFilemanager files;
  EXPECT_EQ(files.Of<TSalesMessageItems>().RecordSize(), 1024);
  EXPECT_EQ(files.Of<TIngredientsItems>().RecordSize(), 1024);
  EXPECT_EQ(files.Of<TTareItems>().RecordSize(), 32);
  EXPECT_EQ(files.Of<TLabAdItems>().RecordSize(), 64);
  EXPECT_EQ(files.Of<THeadFootItems>().RecordSize(), 256);
  EXPECT_EQ(files.Of<TNutritionInfoItems>().RecordSize(), 64);
  EXPECT_EQ(files.Of<TWeightUnits>().RecordSize(), 16);
  EXPECT_EQ(files.Of<TAdvertisings>().RecordSize(), 103);
  // Sale messages and ingredients are two collections, each its own.
  EXPECT_NE(static_cast<TOwnedCollectionbase*>(&files.Of<TSalesMessageItems>()),
            static_cast<TOwnedCollectionbase*>(&files.Of<TIngredientsItems>()));
}

}  // namespace
