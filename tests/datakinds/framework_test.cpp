// The data-kind framework: host text files, record images, record cutting,
// device binding, and the one engine that every declared kind runs on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "record_bytes.h"
#include "data/datakind_table.h"
#include "data/filemanager.h"
#include "data/plu.h"

using namespace tovem;
using testrec::Put;

namespace {

// Host text goes into a collection as Lines and becomes items line by line, BuildRecords packs the
// items into Stream with a scale's decimals, LoadRecords turns such bytes back into items, and
// FillLines or SaveToText writes them out as text. The tests run the PLU kind and a small sample
// kind through these steps in both directions. Expected records are put together byte by byte, not
// with the engine, so a wrong layout can't agree with itself. Scale takes the decimal places in
// the order amount, quantity, rate, and the order matters wherever the three differ.
TDeviceInformation Scale(int amt, int qty, int rate) {
  TDeviceInformation info;
  info.AmtRP = amt;
  info.QtyRP = qty;
  info.RateRP = rate;
  return info;
}

std::string Path(const std::string& name) { return testrec::TempPath("datakinds", name); }

// The record of a PLU that kept every default: the weight-unit flag and the
// date-time 0 are all that is not zero.
std::vector<uint8_t> DefaultPluRecord() {
  std::vector<uint8_t> r(512, 0);
  Put(r, 137, "10");
  // TDateTime counts days from 30 December 1899, so the value 0 packs as the digits of that date
  // followed by hour 00 and minute 00.
  Put(r, 161, "18 99 12 30 00 00");
  return r;
}

// ------------------------------------------------------------ host text in

TEST(HostText, EmptyLineBetweenTwoGoodLinesGivesADefaultItemThatIsSent) {
  // The empty line keeps its place, so item and line numbers stay in step. The break after "2"
  // ends that line and opens no fourth one.
  TPLUItems plu;
  plu.LoadFromString("1\r\n\r\n2\r\n", TRegionalFormat::Iso());
  ASSERT_EQ(plu.Count(), 3);
  EXPECT_EQ(plu.GetItem(0).PLUNo, 1);
  EXPECT_EQ(plu.GetItem(1).PLUNo, 0);
  EXPECT_EQ(plu.GetItem(1).name1, "");
  EXPECT_EQ(plu.GetItem(2).PLUNo, 2);
  plu.BuildRecords(Scale(2, 3, 2));
  ASSERT_EQ(plu.Stream.size(), 3u * 512u);
  // Bytes 512 to 1023 are the second of the three records, the one that came from the empty line.
  const std::vector<uint8_t> middle(plu.Stream.begin() + 512, plu.Stream.begin() + 1024);
  EXPECT_EQ(testrec::FirstDifference(middle, DefaultPluRecord()), "same");
}

TEST(HostText, LinesEndAtCrLfLfOrCr) {
  // A break ends a line, and text after the last break counts only if there is some: "1" and
  // "1\r\n" both give one line. A break with nothing before it gives an empty line, so "\r\n"
  // gives one item and not none.
  struct Case {
    const char* text;
    std::vector<int> plus;  // PLUNo of each item; 0 for an empty line
  } cases[] = {
      {"", {}},
      {"1", {1}},
      {"1\r\n", {1}},
      {"1\n2\r3\r\n4", {1, 2, 3, 4}},
      {"1\r\r2", {1, 0, 2}},
      {"1\n\n", {1, 0}},
      {"\r\n", {0}},
      {"1\n\r2", {1, 0, 2}},  // LF then CR: two breaks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    const std::string path = Path("lines.txt");
    // Each case writes the same file again, so a case reads its own text only because this write
    // comes first.
    ASSERT_TRUE(WriteWholeFile(path, c.text));
    // A fresh collection, and one that read a longer file before (its
    // lines' strings are filled again).
    TPLUItems fresh, used;
    // Six items are more than a case ever gives, so a leftover item or line would show in the
    // counts. The long first line would show through if a shorter text did not fully replace it.
    used.LoadFromString("77\tA long first name\r\n78\r\n79\r\n80\r\n81\r\n82", TRegionalFormat::Iso());
    for (TPLUItems* plu : {&fresh, &used}) {
      ASSERT_TRUE(plu->LoadFromText(path, TRegionalFormat::Iso()));
      ASSERT_EQ(plu->Count(), static_cast<int>(c.plus.size()));
      ASSERT_EQ(plu->Lines.size(), c.plus.size());
      for (size_t i = 0; i < c.plus.size(); ++i) {
        EXPECT_EQ(plu->GetItem(static_cast<int>(i)).PLUNo, c.plus[i]);
        // A PLUNo of 0 stands for an empty line here, so its expected text is "" and not "0".
        EXPECT_EQ(plu->Lines[i], c.plus[i] ? std::to_string(c.plus[i]) : "");
      }
    }
  }
}

// The two items loaded first are what makes this a test: a failed load must not leave the former
// contents behind for a caller to send.
TEST(HostText, MissingFileFailsAndLeavesTheCollectionEmpty) {
  TPLUItems plu;
  plu.LoadFromString("1\r\n2\r\n", TRegionalFormat::Iso());
  ASSERT_EQ(plu.Count(), 2);
  EXPECT_FALSE(plu.LoadFromText(Path("no such file.txt"), TRegionalFormat::Iso()));
  EXPECT_EQ(plu.Count(), 0);
  EXPECT_TRUE(plu.Lines.empty());
}

// A load replaces the items and does not append to them; appending would give four items here,
// with 1 in front.
TEST(HostText, EveryLoadStartsFromItsOwnFile) {
  TPLUItems plu;
  plu.LoadFromString("1\r\n2\r\n3\r\n", TRegionalFormat::Iso());
  plu.LoadFromString("9\r\n", TRegionalFormat::Iso());
  ASSERT_EQ(plu.Count(), 1);
  EXPECT_EQ(plu.GetItem(0).PLUNo, 9);
}

// A collection whose conversion raises on one line, after adding its item.
class TRaisingItems : public TKindCollection<TPLUItem> {
 public:
  // The base conversion has to run first. It adds the item and fills it, so the item already
  // exists when the exception leaves this method; throwing earlier would test a line without an
  // item.
  void convertdata(const TRegionalFormat& fmt) override {
    TKindCollection<TPLUItem>::convertdata(fmt);
    // Fields count from 0, so in "1\tboom" field 0 is the PLU number and field 1 the text that
    // sets off the exception.
    if (Splitter.Field(1) == "boom") throw std::runtime_error("conversion");
  }
};

// The exception stops at the line that caused it: LoadFromString returns normally, and item 0
// still has the PLUNo converted before the throw.
TEST(HostText, ALineThatRaisesKeepsItsItemAndTheNextLineFollows) {
  TRaisingItems items;
  items.LoadFromString("1\tboom\r\n2\r\n", TRegionalFormat::Iso());
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.GetItem(0).PLUNo, 1);
  EXPECT_EQ(items.GetItem(1).PLUNo, 2);
}

// ------------------------------------------------------------ host text out

TEST(HostTextOut, LinesAreWrittenWithCrLfTheLastOneIncluded) {
  TPLUItems plu;
  plu.Add().PLUNo = 1;
  plu.Add().PLUNo = 2;
  const std::string text = testrec::SavedText(plu, Path("out.txt"), TRegionalFormat::Iso());
  ASSERT_EQ(plu.Lines.size(), 2u);
  EXPECT_EQ(text, plu.Lines[0] + "\r\n" + plu.Lines[1] + "\r\n");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the line begins with this text.
  EXPECT_EQ(plu.Lines[0].rfind("1\t0\t0\t", 0), 0u);
}

// With no items there is no line and so no line break either. The save still succeeds, and it must
// cut the old file to zero bytes rather than leave it untouched.
TEST(HostTextOut, EmptyCollectionWritesAnEmptyFileReplacingTheOld) {
  const std::string path = Path("empty.txt");
  ASSERT_TRUE(WriteWholeFile(path, "old contents\r\n"));
  TPLUItems plu;
  ASSERT_TRUE(plu.SaveToText(path, TRegionalFormat::Iso()));
  EXPECT_EQ(tovem::testing::ReadBytes(path), "");
}

// The folders in the path do not exist and the save does not create them; it reports the failure
// through its result.
TEST(HostTextOut, UnwritableFileFails) {
  TPLUItems plu;
  plu.Add();
  EXPECT_FALSE(plu.SaveToText(Path("no such folder") + "/x/y.txt", TRegionalFormat::Iso()));
}

// ------------------------------------------------------------ records

TEST(Records, UploadIsCutIntoWholeRecords) {
  // The count is the bytes divided by 512, rounded down: 1535 gives 2, and the remaining 511 bytes
  // are dropped. A record of zeros still counts as an item for the PLU kind.
  struct Case {
    size_t bytes;
    int items;
  } cases[] = {{0, 0}, {511, 0}, {512, 1}, {1000, 1}, {1024, 2}, {1535, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TPLUItems plu;
    plu.LoadRecords(std::vector<uint8_t>(c.bytes, 0));
    EXPECT_EQ(plu.Count(), c.items);
  }
}

// The digits are packed two to a byte, so the nibble C is no digit and the second record fails.
// The zero record before it and number 7 after it stay, which puts 7 at index 1.
TEST(Records, RecordsThatDoNotDecodeAreDropped) {
  std::vector<uint8_t> stream(3 * 512, 0);
  Put(stream, 512 + 0, "00 00 0C");  // PLU number with a nibble above 9
  Put(stream, 1024 + 0, "00 00 07");
  TPLUItems plu;
  plu.LoadRecords(stream);
  ASSERT_EQ(plu.Count(), 2);
  EXPECT_EQ(plu.GetItem(1).PLUNo, 7);
}

TEST(Records, SavedImageDecodesFromFile) {
  TPLUItems plu;
  plu.Add().PLUNo = 5;
  plu.Add().PLUNo = 6;
  plu.BuildRecords(Scale(2, 3, 2));
  const std::string path = Path("plu.img");
  ASSERT_TRUE(WriteWholeFile(path, std::string(plu.Stream.begin(), plu.Stream.end())));
  TPLUItems back;
  ASSERT_TRUE(back.LoadRecordsFromFile(path));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(1).PLUNo, 6);
  // After a load, Stream holds the bytes that were read, unchanged.
  EXPECT_EQ(back.Stream, plu.Stream);
  EXPECT_FALSE(back.LoadRecordsFromFile(Path("missing.img")));
  // A missing image empties the collection, just as a missing text file does.
  EXPECT_EQ(back.Count(), 0);
}

// The argument is the very member that the load fills. A load that emptied Stream before it had
// taken the bytes would find nothing and end with no items.
TEST(Records, LoadRecordsMayReadItsOwnStream) {
  TPLUItems plu;
  plu.Add().PLUNo = 5;
  plu.BuildRecords(Scale(2, 3, 2));
  plu.LoadRecords(plu.Stream);
  ASSERT_EQ(plu.Count(), 1);
  EXPECT_EQ(plu.GetItem(0).PLUNo, 5);
}

// The ten old bytes show that building starts from an empty Stream and does not append to what is
// there.
TEST(Records, EmptyCollectionBuildsAnEmptyImage) {
  TPLUItems plu;
  plu.Stream.assign(10, 1);
  plu.BuildRecords(Scale(2, 3, 2));
  EXPECT_TRUE(plu.Stream.empty());
}

// Three different values and places keep the sources apart: 2 at 3 amount places is 2000, 2 at 1
// quantity place is 20, and 2 at 3 rate places is 2000. Read back without a scale, the same digits
// are divided by the default places and give other values.
TEST(Binding, DownloadsTakeTheScalesDecimalsUploadsTheDefaults) {
  const TDeviceInformation info = Scale(3, 1, 3);
  TPLUItems plu;
  TPLUItem& p = plu.Add();
  p.unitprice = 2;
  p.packageweight = 2;
  p.discount = 2;
  plu.BuildRecords(info);
  // The item keeps the address of the caller's object, not a copy, so the device information has
  // to outlive the use of this pointer.
  EXPECT_EQ(p.Info(), &info);
  EXPECT_EQ(p.AmtRP, 3);
  EXPECT_EQ(p.QtyRP, 1);
  EXPECT_EQ(p.RateRP, 3);
  EXPECT_EQ(testrec::Hex(plu.Stream, 138, 6), "00 00 00 00 20 00");
  EXPECT_EQ(testrec::Hex(plu.Stream, 148, 4), "00 00 00 20");
  EXPECT_EQ(testrec::Hex(plu.Stream, 177, 2), "20 00");

  TPLUItems back;
  back.LoadRecords(plu.Stream);
  ASSERT_EQ(back.Count(), 1);
  const TPLUItem& q = back.GetItem(0);
  // LoadRecords is given no device, so the items it makes are bound to none.
  EXPECT_EQ(q.Info(), nullptr);
  EXPECT_DOUBLE_EQ(q.unitprice, 20);        // 2000 / 10^2
  EXPECT_DOUBLE_EQ(q.packageweight, 0.02);  // 20 / 10^3
  EXPECT_DOUBLE_EQ(q.discount, 20);         // 2000 / 10^2
}

TEST(Filemanager, HoldsThePluCollection) {
  TFilemanager files;
  files.PLUItems.LoadFromString("3\r\n", TRegionalFormat::Iso());
  EXPECT_EQ(files.PLUItems.Count(), 1);
  EXPECT_EQ(files.PLUItems.RecordSize(), 512);
}

// The counter belongs to the collection and is not set back when its items are cleared. Code that
// expects a RunningID to equal the item's index is right only until the second load.
TEST(Filemanager, RunningIdentifiersContinueOverClearsAndLoads) {
  TFilemanager files;
  TPLUItems& plu = files.PLUItems;
  plu.LoadFromString("3\r\n4\r\n", TRegionalFormat::Iso());
  ASSERT_EQ(plu.Count(), 2);
  EXPECT_EQ(plu.GetItem(0).RunningID, 0);
  EXPECT_EQ(plu.GetItem(1).RunningID, 1);
  // A second load of the kept collection numbers on.
  plu.LoadFromString("5\r\n", TRegionalFormat::Iso());
  ASSERT_EQ(plu.Count(), 1);
  EXPECT_EQ(plu.GetItem(0).RunningID, 2);
  // Reading records learns their size from an added item first: that
  // item takes 3, the record's item 4.
  plu.BuildRecords(TDeviceInformation{});
  // Building took no number: the item in the collection still has 2, and the next one given out is
  // 3.
  const std::vector<uint8_t> image = plu.Stream;
  plu.LoadRecords(image);
  ASSERT_EQ(plu.Count(), 1);
  EXPECT_EQ(plu.GetItem(0).RunningID, 4);
  // Another collection counts on its own.
  TPLUItems other;
  EXPECT_EQ(other.Add().RunningID, 0);
}

// ------------------------------------------------------------ the engine

// A small kind that uses what the PLU does not: read widths that differ
// from the written ones, a marker byte, an empty-record test, trimmed
// columns, signed and unsigned integers, decimals from every source.
class TSampleItem : public TKindItem<TSampleItem> {
 public:
  static const TKindTable<TSampleItem>& Table();
  int32_t No = 0;
  std::string Name;
  int32_t Index = 0;
  int32_t Delta = 0;
  double Weight = 0;
  double Amount = 0;
  double Rate = 0;
  TDateTime When;
  int64_t Big = 0;
  std::string Lines[2];
};
class TSampleItems : public TKindCollection<TSampleItem> {};

// This serves as the table's AcceptRecord test, which sees the raw bytes before the fields are
// read. One byte other than zero is enough, and an empty span is refused.
bool NotAllZero(std::span<const uint8_t> record) {
  for (uint8_t b : record) {
    if (b != 0) return true;
  }
  return false;
}

// Byte 63 marks a record with a name; a name "skip" is never sent.
bool MarkNamed(TSampleItem& item, std::span<uint8_t> record) {
  const std::string& name = item.Name;
  if (name == "skip") return false;
  // Byte 63 lies just behind Line1, which covers 55 to 62, so the mark overwrites no field. A
  // record without a name keeps 0 there.
  if (!name.empty()) record[63] = 0x5A;
  return true;
}

const TKindTable<TSampleItem>& TSampleItem::Table() {
  using namespace kind;
  using T = TSampleItem;
  // A row gives the property, its place in the record, its import column and its export column. No
  // is imported but not exported, so the export columns run one behind the import columns: Name is
  // column 1 coming in and 0 going out. The fields fill bytes 0 to 62 without a gap. The table is
  // built at the first call and shared from then on.
  static const TKindTable<T> table(
      "sample", 64,
      {
          {"No", Prop<&T::No>(), NoRecord(), In(0).Trimmed(), NoOut()},
          {"marker", NoProp(), Int(0, 1).Holding(0xAA), NoIn(), NoOut()},
          {"Name", Prop<&T::Name>(), Text(1, 20).ReadAt(1, 12), In(1).Trimmed(), Out(0).Trimmed()},
          {"Index", Prop<&T::Index>(), Int(21, 1).Unsigned(), In(2), Out(1)},
          {"Delta", Prop<&T::Delta>(), Int(22, 1).Signed(), In(3), Out(2)},
          {"Weight", Prop<&T::Weight>(), Scaled(23, 4, dsQty), In(4), Out(3)},
          {"Amount", Prop<&T::Amount>(), ScaledInt(27, 4, dsAmt).Signed(), In(5), Out(4)},
          {"Rate", Prop<&T::Rate>(), Scaled(31, 2, dsRate).Checked(), In(6), Out(5)},
          {"When", Prop<&T::When>(), DateTimeYYYY(33), In(7), Out(6)},
          {"Big", Prop<&T::Big>(), Int(39, 8), In(8).ZeroOnError(), Out(7)},
          {"Line0", Element<&T::Lines>(0), Text(47, 8), In(9), Out(8)},
          {"Line1", Element<&T::Lines>(1), Text(55, 8), In(10), Out(9).Raw()},
      },
      {.AfterEncode = MarkNamed, .AcceptRecord = NotAllZero});
  return table;
}

// Check returns its faults as text, so an empty string means a sound table. The PLU reads one host
// column more than it writes.
TEST(Engine, TablesAreSound) {
  EXPECT_EQ(TPLUItem::Table().Check(), "");
  EXPECT_EQ(TPLUItem::Table().ImportColumns(), 47);
  EXPECT_EQ(TPLUItem::Table().ExportColumns(), 46);
  EXPECT_EQ(TPLUItem::Table().RecordSize(), 512);
  EXPECT_EQ(TSampleItem::Table().Check(), "");
}

TEST(Engine, CheckFindsFaultsOfATable) {
  using namespace kind;
  using T = TSampleItem;
  // Every row adds a fault: Index starts at byte 3, the last byte of Name; When needs bytes 4 to 9
  // of an 8-byte record; Weight is a double in a text field. Columns 0 and 2 are exported without
  // 1, and column 0 is imported twice. Check gathers them all and does not stop at the first.
  const TKindTable<T> bad("bad", 8,
                       {
                           {"Name", Prop<&T::Name>(), Text(0, 4), In(0), Out(0)},
                           {"Index", Prop<&T::Index>(), Int(3, 2), In(0), Out(2)},
                           {"When", Prop<&T::When>(), DateTimeYYYY(4), NoIn(), NoOut()},
                           {"Weight", Prop<&T::Weight>(), Text(7, 1), NoIn(), NoOut()},
                       });
  const std::string faults = bad.Check();
  EXPECT_NE(faults.find("Index: overlaps Name"), std::string::npos) << faults;
  EXPECT_NE(faults.find("When: outside the record"), std::string::npos) << faults;
  EXPECT_NE(faults.find("Weight: field code does not suit"), std::string::npos) << faults;
  EXPECT_NE(faults.find("export column 1 missing"), std::string::npos) << faults;
  EXPECT_NE(faults.find("import column 0 twice"), std::string::npos) << faults;
}

// These are the bytes for the decimals of Scale(2, 3, 2). A Scaled field holds decimal digits, so
// 1.5 becomes 1500 and then 15 00, while a ScaledInt field holds a binary number, so -2.00 becomes
// -200 and then FF FF FF 38.
std::vector<uint8_t> SampleRecord() {
  std::vector<uint8_t> r(64, 0);
  Put(r, 0, "AA");
  testrec::PutText(r, 1, "Pears");
  Put(r, 21, "C8");                // Index 200
  Put(r, 22, "FE");                // Delta -2
  Put(r, 23, "00 00 15 00");       // Weight 1.5 at 3 decimals
  Put(r, 27, "FF FF FF 38");       // Amount -2.00 at 2 decimals
  Put(r, 31, "12 50");             // Rate 12.5 at 2 decimals
  Put(r, 33, "20 24 05 17 13 45");
  Put(r, 39, "00 00 00 01 00 00 00 00");  // Big 2^32
  testrec::PutText(r, 47, "l0");
  testrec::PutText(r, 55, "l1");
  Put(r, 63, "5A");
  return r;
}

TEST(Engine, HostLineToRecord) {
  TSampleItems items;
  // The blanks around 4 and Pears test the trimmed columns. The number 4 reaches the item but not
  // the record, since No has no record field.
  items.LoadFromString(" 4 \t  Pears \t200\t-2\t1.5\t-2\t12.5\t2024-05-17 13:45\t4294967296\tl0\tl1",
                       TRegionalFormat::Iso());
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.GetItem(0).No, 4);
  EXPECT_EQ(items.GetItem(0).Name, "Pears");
  items.BuildRecords(Scale(2, 3, 2));
  EXPECT_EQ(testrec::FirstDifference(items.Stream, SampleRecord()), "same");
}

TEST(Engine, RecordToHostLine) {
  std::vector<uint8_t> rec = SampleRecord();
  // The field is 20 bytes wide when written but is read as 12, so the text ends at "Pears and ap".
  testrec::PutText(rec, 1, "Pears and apples!!");  // read back only 12 characters
  // Line1 is exported raw, so its tab reaches the host line unchanged and looks there like one
  // more column.
  testrec::PutText(rec, 55, "a\tb");
  TSampleItems items;
  items.LoadRecords(rec);
  ASSERT_EQ(items.Count(), 1);
  items.FillLines(TRegionalFormat::Iso());
  ASSERT_EQ(items.Lines.size(), 1u);
  EXPECT_EQ(items.Lines[0],
            "Pears and ap\t200\t-2\t1.5\t-2\t12.5\t2024-05-17 13:45:00\t4294967296\tl0\ta\tb");
}

TEST(Engine, KindHookAfterTheFieldsMayLeaveTheRecordOut) {
  TSampleItems items;
  items.LoadFromString("1\tA\r\n2\tskip\r\n3\t\r\n", TRegionalFormat::Iso());
  ASSERT_EQ(items.Count(), 3);
  items.BuildRecords(Scale(2, 3, 2));
  // Three items give two records: "skip" is left out and the third item moves up to offset 64. Its
  // name is empty, so byte 127 stays 0.
  ASSERT_EQ(items.Stream.size(), 128u);
  EXPECT_EQ(testrec::Hex(items.Stream, 63, 1), "5A");
  EXPECT_EQ(testrec::Hex(items.Stream, 64 + 63, 1), "00");
}

TEST(Engine, EmptyRecordTestDropsBeforeReading) {
  std::vector<uint8_t> stream(64, 0);
  const std::vector<uint8_t> good = SampleRecord();
  stream.insert(stream.end(), good.begin(), good.end());
  TSampleItems items;
  // The stream holds two whole records, but the first is all zeros and NotAllZero refuses it.
  items.LoadRecords(stream);
  EXPECT_EQ(items.Count(), 1);
}

TEST(Engine, CheckedFieldFailsTheRecordUncheckedOnesDoNot) {
  TSampleItems items;
  items.Add().Rate = 100;    // 10000: five digits in a field of four
  items.Add().Weight = -1;   // unchecked: the digits of -1000 as the codec packs them
  items.BuildRecords(Scale(2, 3, 2));
  // A checked field that does not fit costs the item its whole record, so the 64 bytes here are
  // those of the second item. Its Weight keeps the digits of 1000 but not the sign.
  ASSERT_EQ(items.Stream.size(), 64u);
  EXPECT_EQ(testrec::Hex(items.Stream, 23, 4), "00 00 10 00");
}

// Three cases differ here. Big cannot convert "x" but takes 0 and lets the line go on. The column
// missing at the end of line one is read as the text "NULL". Delta has no such fallback, so
// "minus" ends line two, and the fields behind it keep their defaults, an empty string and not
// "NULL".
TEST(Engine, ZeroOnErrorAndPartialLines) {
  TSampleItems items;
  items.LoadFromString("1\tA\t2\t3\t4\t5\t6\t2024-01-01\tx\tl\r\n"  // Big is no integer
                       "2\tB\t7\tminus\r\n",                       // Delta ends the line
                       TRegionalFormat::Iso());
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.GetItem(0).Big, 0);
  EXPECT_EQ(items.GetItem(0).Lines[0], "l");
  EXPECT_EQ(items.GetItem(0).Lines[1], "NULL");
  EXPECT_EQ(items.GetItem(1).Index, 7);
  EXPECT_EQ(items.GetItem(1).Delta, 0);
  EXPECT_DOUBLE_EQ(items.GetItem(1).Weight, 0);
  EXPECT_EQ(items.GetItem(1).Lines[0], "");
}

TEST(Engine, RegionalFormatGovernsNumbersAndDates) {
  TRegionalFormat comma = TRegionalFormat::Iso();
  comma.DecimalSeparator = ',';
  comma.ShortDateFormat = "dd.MM.yyyy";
  TSampleItems items;
  // Loading and filling are each given the format, and the collection needs the same one for both
  // if its text is to come back alike.
  items.LoadFromString("1\tA\t2\t3\t1,5\t-2,25\t12,5\t17.05.2024 13:45\t9\tl\tm", comma);
  ASSERT_EQ(items.Count(), 1);
  EXPECT_DOUBLE_EQ(items.GetItem(0).Weight, 1.5);
  EXPECT_DOUBLE_EQ(items.GetItem(0).Amount, -2.25);
  items.FillLines(comma);
  EXPECT_EQ(items.Lines[0], "A\t2\t3\t1,5\t-2,25\t12,5\t17.05.2024 13:45:00\t9\tl\tm");
  // The same line with '.' does not convert its numbers.
  TSampleItems dot;
  dot.LoadFromString("1\tA\t2\t3\t1,5", TRegionalFormat::Iso());
  EXPECT_DOUBLE_EQ(dot.GetItem(0).Weight, 0);
}

}  // namespace
