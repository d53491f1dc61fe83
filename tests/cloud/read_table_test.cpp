// A table read through the bridge when the library's stream is not what a
// stream should be: a size behind a null address, a negative size or one
// no process could hold fail the read and leave the caller's records, the
// collection and the host file as they were; bytes after the last whole
// record are dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/cloud_libraries.h"
#include "cloud/proc_nbarm.h"
#include "data/filemanager.h"
#include "data/traceability.h"
#include "scratch_dir.h"
#include "standin.h"

namespace tovem::testing {
namespace {

using cloud::TProcNBarm;

const std::string kUrl = "http://127.0.0.1:5003";
constexpr size_t kRecord = 580;
constexpr uint8_t kTable = 7;

class CloudReadTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_.SetStore(store_.str());
    tables_.Reset();
    ASSERT_NE(cloud::CloudLibraries().Tables(), nullptr);
  }
  // Two records in the table, told apart by their first byte.
  void FillTable() {
    std::vector<uint8_t> two(2 * kRecord, 0);
    two[0] = 1;
    two[kRecord] = 2;
    ASSERT_TRUE(TProcNBarm::WriteTable(kUrl, kTable, 2, two.data()));
    tables_.Reset();
  }

  ScratchDir store_{"cloud-read"};
  Standin tables_{cloud::kTableLibraryName};
};

TEST_F(CloudReadTable, AnImpossibleStreamFailsTheReadAndTouchesNothing) {
  FillTable();
  struct Case {
    const char* fault;
    bool ok;
    size_t records;
  };
  const Case cases[] = {
      {"", true, 2},
      {"remainder=100", true, 2},
      {"remainder=579", true, 2},
      {"nulldata", false, 0},
      {"streamsize=-1", false, 0},
      {"streamsize=-9223372036854775808", false, 0},
      {"streamsize=2147483648", false, 0},
      {"streamsize=4294967296", false, 0},
      {"table=7", false, 0},
  };
  for (const Case& c : cases) {
    tables_.Reset();
    if (*c.fault) tables_.Fault(c.fault);
    std::vector<uint8_t> records(3, 0xAB);
    EXPECT_EQ(TProcNBarm::ReadTable(kUrl, kTable, kRecord, records), c.ok) << c.fault;
    if (c.ok) {
      ASSERT_EQ(records.size(), c.records * kRecord) << c.fault;
      EXPECT_EQ(records[0], 1);
      EXPECT_EQ(records[kRecord], 2);
    } else {
      EXPECT_EQ(records, std::vector<uint8_t>(3, 0xAB)) << c.fault;
    }
    EXPECT_EQ(tables_.LiveStreams(), 0) << c.fault;
  }
}

TEST_F(CloudReadTable, AnEmptyTableMayComeWithoutAnAddress) {
  tables_.Fault("nulldata");
  std::vector<uint8_t> records(3, 0xAB);
  EXPECT_TRUE(TProcNBarm::ReadTable(kUrl, kTable, kRecord, records));
  EXPECT_TRUE(records.empty());
}

TEST_F(CloudReadTable, AFailedTraceabilityReadKeepsTheItemsAndTheHostFile) {
  FillTable();
  TFilemanager files;
  TTraceabilityItems& items = files.Of<TTraceabilityItems>();
  items.Add().pcode = "kept";
  const std::string host = store_ / "trace.txt";
  ASSERT_TRUE(WriteWholeFile(host, "as it was\r\n"));
  for (const char* fault : {"nulldata", "streamsize=-5", "table=7"}) {
    tables_.Reset();
    tables_.Fault(fault);
    EXPECT_FALSE(TProcNBarm::UploadTraceability(files, host, kUrl)) << fault;
    ASSERT_EQ(items.Count(), 1) << fault;
    EXPECT_EQ(items.GetItem(0).pcode, "kept");
    std::string text;
    ASSERT_TRUE(ReadWholeFile(host, text));
    EXPECT_EQ(text, "as it was\r\n") << fault;
  }
  // Read as it should be, the table replaces both.
  tables_.Reset();
  EXPECT_TRUE(TProcNBarm::UploadTraceability(files, host, kUrl));
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(tables_.LiveStreams(), 0);
}

}  // namespace
}  // namespace tovem::testing
