// Every data kind on the list: its tables are sound, its routing rows name
// transfers that exist, and the runner's containers hold its collection.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "data/datakind_list.h"
#include "data/datakind_table.h"
#include "data/filemanager.h"
#include "data/old_filemanager.h"
#include "scale_comm/data_transfers.h"

using namespace tovem;

namespace {

TEST(AllKinds, EveryTableIsSound) {
  int tables = 0;
  for (const TKindEntry* kind : AllKinds()) {
    for (const TKindEngine* table : kind->Tables) {
      SCOPED_TRACE(std::string(kind->Name) + " / " + table->Name());
      EXPECT_EQ(table->Check(), "");
      // Only a kind that no task moves through the engines may do without
      // a record (the scale list builds and parses its own files).
      if (!kind->Routes.empty()) {
        EXPECT_GT(table->RecordSize(), 0);
      }
      ++tables;
    }
  }
  EXPECT_GE(tables, 1);
}

TEST(AllKinds, EveryRowNamesATransferThatExists) {
  for (const TKindEntry* kind : AllKinds()) {
    for (const TKindRoute& route : kind->Routes) {
      SCOPED_TRACE(std::string(kind->Name) + ", task " + std::to_string(route.Task));
      switch (route.Direction) {
        case rdDownload:
          EXPECT_NE(SenderFor(route.Scale, route.Command), nullptr);
          if (route.ThenCommand != 0) {
            EXPECT_NE(SenderFor(route.Scale, route.ThenCommand), nullptr);
          }
          break;
        case rdUpload:
          EXPECT_NE(ReceiverFor(route.Command), nullptr);
          EXPECT_EQ(route.ThenCommand, 0);
          EXPECT_EQ(route.Clear, 0);
          break;
        case rdNothing:
          EXPECT_EQ(route.Command, 0);
          break;
      }
    }
  }
}

TEST(AllKinds, NoTaskIsRoutedByTwoBuiltKinds) {
  std::set<std::pair<int, int>> seen;
  for (const TKindEntry* kind : AllKinds()) {
    if (kind->Collection == nullptr) continue;
    for (const TKindRoute& route : kind->Routes) {
      EXPECT_TRUE(seen.insert({route.Task, route.Scale}).second)
          << kind->Name << " routes task " << route.Task << " again";
    }
  }
}

TEST(AllKinds, TheContainersHoldTheCollectionOfEveryKindThatLivesThere) {
  TFilemanager files;
  TOldFilemanager old_files;
  for (const TKindEntry* kind : AllKinds()) {
    SCOPED_TRACE(kind->Name);
    const bool has = kind->Collection != nullptr;
    EXPECT_EQ(files.Kinds.Of(*kind) != nullptr, has && (kind->Holders & khFiles) != 0);
    EXPECT_EQ(old_files.Kinds.Of(*kind) != nullptr, has && (kind->Holders & khOldFiles) != 0);
    if (has) {
      for (const TKindRoute& route : kind->Routes) {
        const auto holder = route.Scale == rsBus ? khOldFiles : khFiles;
        EXPECT_NE(kind->Holders & holder, 0) << "task " << route.Task;
      }
    }
  }
}

TEST(AllKinds, TheRunnerFindsTheRowOfABuiltKindFirst) {
  const TFoundRoute plu = FindRoute(tcUploadPLUData, rsLink);
  ASSERT_TRUE(plu);
  EXPECT_STREQ(plu.Kind->Name, "PLU");
  EXPECT_EQ(plu.Route->Command, 0x602E);
  EXPECT_STREQ(plu.Route->Dump, "u_plu.hex");

  const TFoundRoute download = FindRoute(tcDownloadPLUData, rsLink);
  ASSERT_TRUE(download);
  EXPECT_EQ(download.Route->Clear, 0x9830);

  // Every routed task finds a row of a kind with its collection when there
  // is one, else the routing data of a kind that has none yet.
  for (const TKindEntry* kind : AllKinds()) {
    for (const TKindRoute& route : kind->Routes) {
      const TFoundRoute found = FindRoute(route.Task, route.Scale);
      ASSERT_TRUE(found) << "task " << route.Task;
      if (kind->Collection != nullptr) {
        EXPECT_EQ(found.Route, &route) << "task " << route.Task;
      } else if (found.Kind->Collection == nullptr) {
        EXPECT_EQ(found.Route->Task, route.Task);
      }
    }
  }

  // Tasks of several steps are no rows.
  EXPECT_FALSE(FindRoute(tcUploadAccount, rsLink));
  EXPECT_FALSE(FindRoute(tcUploadPLUData, rsBus));

  // The older scales' PLUs are a kind of their own, sent in P-Bus blocks.
  const TFoundRoute older = FindRoute(tcDownloadPLUData, rsBus);
  ASSERT_TRUE(older);
  EXPECT_STREQ(older.Kind->Name, "older PLU");
  EXPECT_EQ(older.Route->Command, 11);
  EXPECT_EQ(older.Route->Clear, 0);
}

TEST(Filemanager, ReachesACollectionByType) {
  TFilemanager files;
  files.PLUItems.LoadFromString("3\r\n", TRegionalFormat::Iso());
  EXPECT_EQ(&files.Of<TPLUItems>(), &files.PLUItems);
  EXPECT_EQ(files.Of<TPLUItems>().Count(), 1);
  TFilemanager other;
  EXPECT_EQ(other.PLUItems.Count(), 0);  // every runner has its own
}

}  // namespace
