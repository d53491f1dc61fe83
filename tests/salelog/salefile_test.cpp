// The sales log as the three host files: record numbers, the barcode join,
// the exact file contents under two regional formats, and what a failure
// leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/regional.h"
#include "data/salefile.h"
#include "scratch_dir.h"
#include "sale_records.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::GermanFormat;
using tovem::testing::IsoFormat;
using namespace saleslots;
using tovem::testing::ReadBytes;
using tovem::testing::ScratchDir;
using tovem::testing::WriteBytes;

namespace {

// A log with a record of every layout and letter, the records typed from
// the layouts. Record numbers in the comments.
std::vector<uint8_t> GoldenLog() {
  // A slot with a total or sale line letter moves the record number on by one; barcodes and
  // payments take the number reached so far. That is why two entries below can share a number, and
  // why the payment after the dropped sale line still gets 5. The expected texts of both golden
  // tests depend on this order, so a slot added or moved here changes them.
  return Concat({
      // 0: a barcode before any sale line or total joins nothing.
      Slot({{0, "'B'"}, {1, "00 00 12 34"}, {5, "00 00 00 2A"}, {9, "'9999999999999'"},
            {35, "12 25 14 29 23"}, {40, "'Stray'"}}),
      // 1: receipt total and its barcode.
      AnnaTotal(),
      ApplesBarcode(),
      // 2: sale line and its barcode.
      BeatriceLine(),
      PearsBarcode(),
      // 3: sale line 'D', no decimals, unit 2 folded to unit 1.
      Slot({{0, "'D'"},
            {1, "00 00 12 34"},
            {5, "00 00 00 2A"},
            {9, "99 99 99"},
            {12, "00 00 05 00"},
            {16, "00 00 00 12 50"},
            {21, "00 00 00 25"},
            {25, "02"},
            {26, "00 00 02 50"},
            {30, "12 25 14 30 23"},
            {35, "12 26 09 05 23"},
            {40, "'ANNA'"},
            {48, "00"}}),
      // 4: sale line and payment of the other receipt.
      ClerkTabLine(),
      CashPayment(),
      // No records: other letters and an empty slot.
      Slot({{0, "'A'"}, {1, "00 00 12 34"}, {5, "00 00 00 2A"}}),
      Slot({}),
      Slot({{0, "'F'"}, {30, "01 02 08 00 24"}}),
      // 5: sale line on 29 February 2023, dropped; its number stays used.
      Slot({{0, "'C'"},
            {1, "00 00 00 07"},
            {5, "FF FF FF FE"},
            {9, "00 00 08"},
            {12, "00 00 01 00"},
            {25, "00"},
            {30, "02 29 10 05 23"},
            {35, "02 29 10 06 23"},
            {48, "02"}}),
      // 5: payment.
      Slot({{0, "'P'"},
            {1, "00 00 00 07"},
            {5, "FF FF FF FE"},
            {9, "'CARD'"},
            {25, "00"},
            {26, "05"},
            {27, "00 00 00 00 99"},
            {32, "02 29 10 07 24"},
            {37, "02"}}),
      // 6: sale line with unit byte 80, weight unchanged.
      Slot({{0, "'C'"},
            {1, "00 00 00 07"},
            {5, "FF FF FF FE"},
            {9, "00 00 08"},
            {12, "00 00 01 00"},
            {16, "00 00 00 15 00"},
            {25, "80"},
            {26, "00 00 15 00"},
            {30, "02 29 10 05 24"},
            {35, "02 29 10 06 24"},
            {40, "'ANNA'"},
            {48, "02"}}),
      // 6: its barcode, after it, with a TAB in the code and an LF in the
      // name.
      Slot({{0, "'B'"}, {1, "00 00 00 07"}, {5, "FF FF FF FE"}, {9, "'20000' 09 '1'"},
            {35, "02 29 10 05 24"}, {40, "'Cheese' 0A 'Gouda'"}}),
      // A trailing part of a slot: ignored.
      saleslots::FieldBytes("'E' 00 00 12 34 00 00 00 2B 00 00 00 00 01"),
  });
}

// The contents are kept as raw bytes, so the tests also pin the tabs and the CR LF line ends.
struct Files {
  std::string totals, lines, pays;
};

// Runs the whole path once, from the log bytes through the join to the three files, and reads the
// files back while the scratch folder is still in scope.
Files WriteGolden(const TRegionalFormat& fmt) {
  ScratchDir dir("salelog");
  TSalefile file;
  // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in a
  // function that returns one. After a failure the comparisons in the caller still run.
  EXPECT_TRUE(file.SaveStreamToFiles(GoldenLog(), dir / "totals.txt", dir / "lines.txt",
                                     dir / "pays.txt", fmt));
  return {ReadBytes(dir / "totals.txt"), ReadBytes(dir / "lines.txt"), ReadBytes(dir / "pays.txt")};
}

TEST(SaleFiles, GoldenLogWithPointAndIsoDates) {
  const Files f = WriteGolden(IsoFormat());
  // The stray barcode with number 0 shares the receipt number 42 but does not show up; the row
  // carries the barcode that follows the total. The second time is written as a bare date, without
  // a time of day.
  EXPECT_EQ(f.totals,
            "1\t00001234\t42\t123.45\t3\t2023-12-25 14:30:00\t2023-12-26\t1\tANNA\t2100012001234\tApples\r\n");
  // Number 1 is missing because the total took it, and 5 because that sale line was dropped. Row 3
  // stored 250 under unit 2, written as 2500 under unit 1, and its decimal byte 00 leaves the
  // prices whole. In row 6 the TAB and the LF from the barcode record have become blanks.
  EXPECT_EQ(f.lines,
            "2\t00001234\t42\t123\t12.34\t18.51\t0\t6\t1.5\t2023-12-25 14:30:00\t2023-12-26 09:05:00\t"
            "BEATRICE\t2200123001851\tPears 1kg\r\n"
            "3\t00001234\t42\t999999\t500\t1250\t25\t1\t2500\t2023-12-25 14:30:00\t2023-12-26 09:05:00\t"
            "ANNA\t\t\r\n"
            "4\t00000007\t4294967294\t7\t12.345\t9.259\t0.001\t1\t750\t2024-01-02 08:00:00\t"
            "2024-01-02 08:01:00\tCL RK\t\t\r\n"
            "6\t00000007\t4294967294\t8\t1\t15\t0\t128\t1500\t2024-02-29 10:05:00\t"
            "2024-02-29 10:06:00\tANNA\t20000 1\tCheese Gouda\r\n");
  // Payments repeat the number of the sale line slot before them. For 5 no sale line was written,
  // so a payment's number need not appear in the other files.
  EXPECT_EQ(f.pays,
            "4\t00000007\t4294967294\tCASH  EUR\t1\t2\t9.259\t2024-01-02 08:01:00\r\n"
            "5\t00000007\t4294967294\tCARD\t0\t5\t0.99\t2024-02-29 10:07:00\r\n");
}

// The same log in another format. Just the decimal separator and the form of the dates may change;
// numbers such as 4294967294 and 999999 get no grouping marks.
TEST(SaleFiles, GoldenLogWithCommaAndGermanDates) {
  const Files f = WriteGolden(GermanFormat());
  EXPECT_EQ(f.totals,
            "1\t00001234\t42\t123,45\t3\t25.12.2023 14:30:00\t26.12.2023\t1\tANNA\t2100012001234\tApples\r\n");
  EXPECT_EQ(f.lines,
            "2\t00001234\t42\t123\t12,34\t18,51\t0\t6\t1,5\t25.12.2023 14:30:00\t26.12.2023 09:05:00\t"
            "BEATRICE\t2200123001851\tPears 1kg\r\n"
            "3\t00001234\t42\t999999\t500\t1250\t25\t1\t2500\t25.12.2023 14:30:00\t26.12.2023 09:05:00\t"
            "ANNA\t\t\r\n"
            "4\t00000007\t4294967294\t7\t12,345\t9,259\t0,001\t1\t750\t02.01.2024 08:00:00\t"
            "02.01.2024 08:01:00\tCL RK\t\t\r\n"
            "6\t00000007\t4294967294\t8\t1\t15\t0\t128\t1500\t29.02.2024 10:05:00\t"
            "29.02.2024 10:06:00\tANNA\t20000 1\tCheese Gouda\r\n");
  EXPECT_EQ(f.pays,
            "4\t00000007\t4294967294\tCASH  EUR\t1\t2\t9,259\t02.01.2024 08:01:00\r\n"
            "5\t00000007\t4294967294\tCARD\t0\t5\t0,99\t29.02.2024 10:07:00\r\n");
}

// Minimal records of each kind for the numbering and join cases.
std::vector<uint8_t> Total(std::string_view receipt) {
  // The two dates are the least a total needs to be accepted. The fields left out decode as zero
  // or as empty text.
  return Slot({{0, "'E'"}, {5, receipt}, {15, "01 01 10 00 24"}, {20, "01 01 10 00 24"}});
}
std::vector<uint8_t> Line(std::string_view receipt, char letter = 'C') {
  auto s = Slot({{5, receipt}, {30, "01 01 10 00 24"}, {35, "01 01 10 00 24"}});
  // The letter is patched in afterwards so that callers can pass any character, also one that
  // marks no record.
  s[0] = static_cast<uint8_t>(letter);
  return s;
}
std::vector<uint8_t> Code(std::string_view receipt, std::string_view code, std::string_view name,
                          char letter = 'B') {
  auto s = Slot({{5, receipt}, {9, code}, {35, "01 01 10 00 24"}, {40, name}});
  s[0] = static_cast<uint8_t>(letter);
  return s;
}
std::vector<uint8_t> Pay(std::string_view receipt) {
  return Slot({{0, "'P'"}, {5, receipt}, {32, "01 01 10 00 24"}});
}

// All six slots have the same receipt number, so nothing but the record number can keep the two
// barcodes apart. The slots get the numbers 1, 1, 2, 2, 2 and 3.
TEST(SaleLog, RecordNumbersAndTheJoin) {
  const char* r = "00 00 00 09";
  TSalefile file;
  ASSERT_TRUE(file.LoadFromStream(Concat({Total(r), Code(r, "'111'", "'first'"), Line(r),
                                          Code(r, "'222'", "'second'"), Pay(r), Line(r)})));
  // Loading only decodes and numbers the records. The barcodes reach the totals and sale lines in
  // this separate step, which has to come after the load.
  file.MatchBarcodes();
  // These checks are fatal because the lines below fetch items by index.
  ASSERT_EQ(file.RecordDataTotals.Count(), 1);
  ASSERT_EQ(file.RecordDataBarcodes.Count(), 2);
  ASSERT_EQ(file.LabelSaleItems.Count(), 2);
  ASSERT_EQ(file.RecordDataPays.Count(), 1);
  EXPECT_EQ(file.RecordDataTotals.GetItem(0).id, 1);
  EXPECT_EQ(file.RecordDataBarcodes.GetItem(0).id, 1);
  EXPECT_EQ(file.LabelSaleItems.GetItem(0).id, 2);
  EXPECT_EQ(file.RecordDataBarcodes.GetItem(1).id, 2);
  EXPECT_EQ(file.RecordDataPays.GetItem(0).id, 2);
  EXPECT_EQ(file.LabelSaleItems.GetItem(1).id, 3);

  EXPECT_EQ(file.RecordDataTotals.GetItem(0).barcode, "111");
  EXPECT_EQ(file.RecordDataTotals.GetItem(0).pluname, "first");
  EXPECT_EQ(file.LabelSaleItems.GetItem(0).barcode, "222");
  EXPECT_EQ(file.LabelSaleItems.GetItem(0).pluname, "second");
  // The last sale line has number 3 and no barcode carries that number, so its texts stay empty
  // although the receipt number is the same.
  EXPECT_EQ(file.LabelSaleItems.GetItem(1).barcode, "");
  EXPECT_EQ(file.LabelSaleItems.GetItem(1).pluname, "");
}

// A barcode joins when both the record number and the receipt number agree, and the first such
// barcode in the log is taken. In the case of 80 00 00 01 the barcode for 00 00 00 01 comes first,
// so a comparison that lost the top bit would pick DDD. The dropped barcode has no date and
// therefore never enters the list.
TEST(SaleLog, JoinRules) {
  struct Case {
    const char* what;
    std::vector<uint8_t> log;
    const char* barcode;
  } cases[] = {
      {"barcode before any record has number 0",
       Concat({Code("00 00 00 01", "'000'", "'zero'"), Line("00 00 00 01")}), ""},
      {"the earlier of two barcodes wins",
       Concat({Line("00 00 00 01"), Code("00 00 00 01", "'AAA'", "'a'"),
               Code("00 00 00 01", "'BBB'", "'b'", 'Y')}),
       "AAA"},
      {"another receipt number does not join",
       Concat({Line("00 00 00 01"), Code("00 00 00 02", "'CCC'", "'c'")}), ""},
      {"receipt numbers compare in all their bits",
       Concat({Line("80 00 00 01"), Code("00 00 00 01", "'DDD'", "'d'"),
               Code("80 00 00 01", "'EEE'", "'e'")}),
       "EEE"},
      {"a dropped barcode does not join",
       Concat({Line("00 00 00 01"), Slot({{0, "'B'"}, {5, "00 00 00 01"}, {9, "'FFF'"}}),
               Code("00 00 00 01", "'GGG'", "'g'")}),
       "GGG"},
      {"a barcode of an earlier record does not join a later one",
       Concat({Line("00 00 00 01"), Code("00 00 00 01", "'HHH'", "'h'"), Line("00 00 00 01", 'R')}),
       "HHH"},
  };
  for (const Case& c : cases) {
    TSalefile file;
    ASSERT_TRUE(file.LoadFromStream(c.log)) << c.what;
    file.MatchBarcodes();
    ASSERT_GE(file.LabelSaleItems.Count(), 1) << c.what;
    EXPECT_EQ(file.LabelSaleItems.GetItem(0).barcode, c.barcode) << c.what;
    // Just the last case has a second sale line. It has number 2 while the barcode has number 1,
    // so it must stay without one.
    for (int32_t i = 1; i < file.LabelSaleItems.Count(); ++i) {
      EXPECT_EQ(file.LabelSaleItems.GetItem(i).barcode, "") << c.what;
    }
  }
}

TEST(SaleLog, FindByReceiptGivesTheFirstMatch) {
  TSalefile file;
  ASSERT_TRUE(file.LoadFromStream(Concat({Line("00 00 00 05"), Code("00 00 00 06", "'X'", "'x'"),
                                          Code("00 00 00 05", "'Y'", "'y'"),
                                          Code("00 00 00 05", "'Z'", "'z'")})));
  // The arguments are the record number and the receipt number. All three barcodes follow the
  // first sale line and so have number 1; X is passed over for its receipt number 6, and Y stands
  // before Z.
  const TRecordDataBarcode* found = file.RecordDataBarcodes.FindByReceipt(1, 5);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->barcode, "Y");
  // Both parts of the key must match: receipt 5 exists but not under number 0, and number 1 exists
  // but not with receipt 7. No match gives a null pointer.
  EXPECT_EQ(file.RecordDataBarcodes.FindByReceipt(0, 5), nullptr);
  EXPECT_EQ(file.RecordDataBarcodes.FindByReceipt(1, 7), nullptr);
}

TEST(SaleLog, OtherLettersLeaveNoTrace) {
  std::vector<std::vector<uint8_t>> parts;
  TSalefile file;
  // Starts from a valid sale line, so the letter is the sole reason for the slot to be skipped.
  // The lower-case c shows that case matters.
  auto other = [](uint8_t letter) {
    auto s = Line("00 00 00 01");
    s[0] = letter;
    return s;
  };
  ASSERT_TRUE(file.LoadFromStream(Concat({other('A'), other('F'), other(0), other(0x80),
                                          other('c'), Line("00 00 00 01")})));
  EXPECT_EQ(file.RecordDataTotals.Count(), 0);
  EXPECT_EQ(file.RecordDataPays.Count(), 0);
  EXPECT_EQ(file.RecordDataBarcodes.Count(), 0);
  ASSERT_EQ(file.LabelSaleItems.Count(), 1);
  // Number 1 shows that the five skipped slots did not move the record number on.
  EXPECT_EQ(file.LabelSaleItems.GetItem(0).id, 1);
}

// The number of slots is the size divided by 128, rounded down: 127 bytes hold none, 255 hold one,
// and 300 hold two with 44 bytes left over.
TEST(SaleLog, SlotCountIgnoresATrailingPart) {
  const auto two = Concat({Line("00 00 00 01"), Line("00 00 00 02")});
  struct Case {
    size_t size;
    int32_t lines;
  } cases[] = {{0, 0}, {127, 0}, {128, 1}, {255, 1}, {256, 2}, {300, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> log(two.begin(), two.end());
    // Smaller sizes cut the two slots short. Size 300 appends bytes that begin with a sale line
    // letter, and they still must not count as a slot.
    log.resize(c.size, 'C');
    TSalefile file;
    ASSERT_TRUE(file.LoadFromStream(log)) << c.size;
    EXPECT_EQ(file.LabelSaleItems.Count(), c.lines) << c.size;
  }
}

// A load empties all four lists and restarts the numbering. Without the restart the single sale
// line would get number 3 here, as the first load had used 1 and 2.
TEST(SaleLog, ALoadStartsAfresh) {
  TSalefile file;
  ASSERT_TRUE(file.LoadFromStream(Concat({Total("00 00 00 01"), Line("00 00 00 01"),
                                          Pay("00 00 00 01"), Code("00 00 00 01", "'1'", "'n'")})));
  ASSERT_TRUE(file.LoadFromStream(Line("00 00 00 02")));
  EXPECT_EQ(file.RecordDataTotals.Count(), 0);
  EXPECT_EQ(file.RecordDataPays.Count(), 0);
  EXPECT_EQ(file.RecordDataBarcodes.Count(), 0);
  ASSERT_EQ(file.LabelSaleItems.Count(), 1);
  EXPECT_EQ(file.LabelSaleItems.GetItem(0).id, 1);
  EXPECT_EQ(file.LabelSaleItems.GetItem(0).receiptno, 2);
}

TEST(SaleFiles, AnEmptyLogWritesThreeEmptyFiles) {
  ScratchDir dir("salelog");
  // The files exist with content beforehand, so the test sees whether old rows are really replaced
  // when there is nothing to write.
  for (const char* name : {"t.txt", "l.txt", "p.txt"}) WriteBytes(dir / name, "old\r\n");
  TSalefile file;
  ASSERT_TRUE(file.SaveStreamToFiles({}, dir / "t.txt", dir / "l.txt", dir / "p.txt", IsoFormat()));
  for (const char* name : {"t.txt", "l.txt", "p.txt"}) {
    // Existence is checked on its own, so that deleting the files does not pass for emptying them.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    EXPECT_EQ(ReadBytes(dir / name), "") << name;
  }
}

// Each record has a receipt number of its own and each kind a different number of columns, so
// swapped paths would fail both checks.
TEST(SaleFiles, FilesGoToThePathsInArgumentOrder) {
  ScratchDir dir("salelog");
  TSalefile file;
  ASSERT_TRUE(file.SaveStreamToFiles(Concat({Total("00 00 00 01"), Line("00 00 00 02"),
                                             Pay("00 00 00 03")}),
                                     dir / "first", dir / "second", dir / "third", IsoFormat()));
  // Totals have 11 columns, sale lines 14, payments 8.
  auto columns = [](const std::string& text) {
    // Tabs separate the columns, hence the one extra. The sum holds because each file has a single
    // row.
    return static_cast<int>(std::count(text.begin(), text.end(), '\t')) + 1;
  };
  EXPECT_EQ(columns(ReadBytes(dir / "first")), 11);
  EXPECT_EQ(columns(ReadBytes(dir / "second")), 14);
  EXPECT_EQ(columns(ReadBytes(dir / "third")), 8);
  // The tabs on both sides keep the search off the record number, which starts the row. The
  // payment has record number 2, so the 3 found in its row is the receipt number.
  EXPECT_NE(ReadBytes(dir / "first").find("\t1\t"), std::string::npos);
  EXPECT_NE(ReadBytes(dir / "second").find("\t2\t"), std::string::npos);
  EXPECT_NE(ReadBytes(dir / "third").find("\t3\t"), std::string::npos);
}

// The three files are replaced together or not at all. The bad path takes each position in turn,
// because files before it in the order are the ones that could already have been overwritten when
// it fails.
TEST(SaleFiles, AFileThatCannotBeWrittenLeavesAllThreeAsTheyWere) {
  ScratchDir dir("salelog");
  const auto log = Concat({Total("00 00 00 01"), Line("00 00 00 02"), Pay("00 00 00 03")});
  // The folder is never created, so opening a file in it fails.
  const std::string missing = (dir.path() / "no such folder" / "x.txt").string();
  const std::string good[2] = {dir / "a.txt", dir / "b.txt"};
  // The unwritable path in each position.
  for (int bad = 0; bad < 3; ++bad) {
    for (const std::string& g : good) WriteBytes(g, "old\r\n");
    std::string paths[3];
    // The index g moves on only when a good path is used: with bad at 1 the paths are a.txt, the
    // missing one, b.txt.
    for (int i = 0, g = 0; i < 3; ++i) paths[i] = i == bad ? missing : good[g++];
    TSalefile file;
    EXPECT_FALSE(file.SaveStreamToFiles(log, paths[0], paths[1], paths[2], IsoFormat())) << bad;
    for (const std::string& g : good) EXPECT_EQ(ReadBytes(g), "old\r\n") << bad << " " << g;
    // No staging file stays behind.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++entries;
    }
    // The two entries are a.txt and b.txt. A further one would be a leftover, or the missing
    // folder created along the way.
    EXPECT_EQ(entries, 2) << bad;
  }
}

// A log whose decoding breaks off part-way, as when memory runs out.
class TBreakingSalefile : public TSalefile {
 public:
  // The number of slots that still decode before the break. A negative start counts away from zero
  // and so never breaks off in these short logs.
  int slots_left = 0;
  void Dispatch(int32_t RecordNo, std::span<const uint8_t> Slot) override {
    // The test comes before the decrement: starting from 2, two slots go through and the third one
    // throws before it is decoded.
    if (slots_left-- == 0) throw std::runtime_error("decoding broke off");
    TSalefile::Dispatch(RecordNo, Slot);
  }
};

TEST(SaleFiles, ALogThatFailsToDecodeWritesNoFile) {
  ScratchDir dir("salelog");
  const auto log = Concat({Total("00 00 00 01"), Line("00 00 00 02"), Pay("00 00 00 03")});
  TBreakingSalefile file;
  file.slots_left = 2;
  // The exception does not reach the caller; it comes back as false. Decoding has to be finished
  // before any file is created, which the empty folder confirms.
  EXPECT_FALSE(file.SaveStreamToFiles(log, dir / "t", dir / "l", dir / "p", IsoFormat()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // The records read before the break stay, but are no log to save.
  EXPECT_EQ(file.RecordDataTotals.Count(), 1);
  EXPECT_EQ(file.LabelSaleItems.Count(), 1);
  // The object remembers that its last load was incomplete. Saving now would write files that lack
  // the payment with no sign of it, so SaveToFiles refuses.
  EXPECT_FALSE(file.SaveToFiles(dir / "t", dir / "l", dir / "p", IsoFormat()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // A later complete load may be saved again.
  file.slots_left = -1;
  // The full load clears the refusal and the partial records, so the totals and sale lines of the
  // broken attempt are not written twice.
  EXPECT_TRUE(file.SaveStreamToFiles(log, dir / "t", dir / "l", dir / "p", IsoFormat()));
  // The 13 characters cover record number 2, the user id of eight zeros and receipt number 3, each
  // with its tab.
  EXPECT_EQ(ReadBytes(dir / "p").substr(0, 13), "2\t00000000\t3\t");
}

// Tabs and line ends separate columns and rows in the files, so one inside a text would shift or
// split the row for whoever reads it. Each text field of the totals, sale lines and payments is
// given some.
TEST(SaleFiles, TextsFromTheScaleCannotAddColumnsOrRows) {
  ScratchDir dir("salelog");
  const auto log = Concat({
      Slot({{0, "'E'"}, {5, "00 00 00 01"}, {15, "01 01 10 00 24"}, {20, "01 01 10 00 24"},
            {26, "'A' 09 'B' 0D 'C' 0A 'D'"}}),
      Code("00 00 00 01", "09 0D 0A", "'N' 0A 0D 09"),
      Slot({{0, "'C'"}, {5, "00 00 00 01"}, {30, "01 01 10 00 24"}, {35, "01 01 10 00 24"},
            {40, "0A 'x' 09 'y' 0D"}}),
      Code("00 00 00 01", "'L' 09", "09 'M'"),
      Slot({{0, "'P'"}, {5, "00 00 00 01"}, {9, "'P' 09 'A' 0D 0A 'Y'"}, {32, "01 01 10 00 24"}}),
  });
  TSalefile file;
  ASSERT_TRUE(file.SaveStreamToFiles(log, dir / "t", dir / "l", dir / "p", IsoFormat()));
  // Each control character turns into exactly one blank, with no trimming or merging: the code 09
  // 0D 0A becomes three blanks, and N followed by three of them keeps three blanks at the row's
  // end.
  EXPECT_EQ(ReadBytes(dir / "t"), "1\t00000000\t1\t0\t0\t2024-01-01 10:00:00\t2024-01-01 10:00:00\t0\t"
                                  "A B C D\t   \tN   \r\n");
  EXPECT_EQ(ReadBytes(dir / "l"), "2\t00000000\t1\t0\t0\t0\t0\t0\t0\t2024-01-01 10:00:00\t"
                                  "2024-01-01 10:00:00\t x y \tL \t M\r\n");
  // The CR LF pair inside the text gives two blanks, so P, A and Y stay in one column and the
  // payment keeps its eight.
  EXPECT_EQ(ReadBytes(dir / "p"), "2\t00000000\t1\tP A  Y\t0\t0\t0\t2024-01-01 10:00:00\r\n");
}

}  // namespace
