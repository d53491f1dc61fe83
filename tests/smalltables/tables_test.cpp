// Every table of these kinds is sound by the engine's own check, and the
// task runner's collections hold them.
#include <gtest/gtest.h>

#include "data/filemanager.h"

using namespace tovem;

namespace {

TEST(Tables, AreSound) {
  for (const TKindTable* t :
       {&TSalesMessageItem::Table(), &TTareItem::Table(), &TLabAdItem::Table(), &THeadFootItem::Table(),
        &TNutritionInfoItem::Table(), &TWeightUnit::Table(), &TAdvertising::Table(), &TSystemitem::Table()}) {
    EXPECT_EQ(t->Check(), "") << t->Name();
  }
}

TEST(Tables, RecordSizes) {
  TFilemanager files;
  EXPECT_EQ(files.SalesMessageItems.RecordSize(), 1024);
  EXPECT_EQ(files.IngredientsItems.RecordSize(), 1024);
  EXPECT_EQ(files.TareItems.RecordSize(), 32);
  EXPECT_EQ(files.LabAdItems.RecordSize(), 64);
  EXPECT_EQ(files.HeadFootItems.RecordSize(), 256);
  EXPECT_EQ(files.NutritionInfoItems.RecordSize(), 64);
  EXPECT_EQ(files.WeightUnits.RecordSize(), 16);
  EXPECT_EQ(files.Advertisings.RecordSize(), 103);
}

}  // namespace
