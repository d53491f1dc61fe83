// Every task of the traceability, discount, nutrition, China trace and
// scale-list group against the scale's record of requests: the command
// order, the data of every frame, the time-outs, the first steps whose
// refusal stops the task, and the host files written or left alone.
#include <gtest/gtest.h>

#include "data/china_trace.h"
#include "data/discount.h"
#include "data/nutrition.h"
#include "data/scale_list.h"
#include "data/traceability.h"
#include "fixture.h"

namespace tovem::testing {
namespace {

// Runs the library's task exports against a simulated scale and compares the requests it logged
// with the bytes that the item classes build in the test itself. A test starts its scale first,
// because Device takes the address from it, then writes a host file, runs an export and reads the
// log back. In single-thread mode -1 is expected for a task that succeeded and 0 for one that
// failed. The log grows over several runs on one scale, so ClearRequests moves the starting point
// before a run that is to be judged alone.
const TRegionalFormat& Fmt() { return TRegionalFormat::SystemDefault(); }

// Formats with the same regional settings that the LoadFromString calls parse with, so the rows do
// not depend on one decimal separator.
std::string N(double x) { return Fmt().FormatFloat(x); }

// A bare braced list cannot be an argument of EXPECT_EQ: the macro would split it at its commas.
// The parentheses of this call protect them, and the result has the type that Commands returns.
std::vector<uint16_t> Codes(std::initializer_list<uint16_t> codes) { return codes; }

// ---------------------------------------------------------------- traceability

// Three items, the second without a code.
std::string TraceFile() {
  std::string text;
  for (const char* lf : {"11", "22", "33"}) {
    // Item 22 gets a single blank as its code, which counts as no code: of the three rows two come
    // back from the scale.
    const std::string code = std::string(lf) == "22" ? " " : std::string("BEEF-") + lf;
    text += std::string(lf) + "\t" + code + "\t3\t" + N(1.5) + "\t" + N(2.25) + "\t" + N(12.3) +
            "\t7\t240517\t513\t1\t2\t3\t200\r\n";
  }
  return text;
}

// Both images come out of the same Stream member, so they are kept here side by side.
struct TraceImages {
  std::vector<uint8_t> database, map;
};
// Each build leaves its result in Stream, so the database is copied out before the index is built.
// The order is that of the download: records first, then the map.
TraceImages TraceExpected() {
  TTraceabilityItems t;
  t.LoadFromString(TraceFile(), Fmt());
  TraceImages out;
  EXPECT_TRUE(t.BuildRecords(ScaleDecimals()));
  out.database = t.Stream;
  EXPECT_TRUE(t.BuildTraceIndex());
  out.map = t.Stream;
  return out;
}

TEST_F(TraceTasks, TraceabilityDownloadThenUploadRoundTrip) {
  ASSERT_TRUE(StartScale(1, {}));
  TovemHandle h = Device();
  const TraceImages want = TraceExpected();
  ASSERT_EQ(want.database.size(), 256u + 128u);
  // With pages of 256 bytes, 2056 bytes make eight full pages and a last one of 8, which are the
  // nine requests counted below; the 384 bytes of the database make two.
  ASSERT_EQ(want.map.size(), 2056u);

  EXPECT_EQ(Run("_DownloadTraceability", h, Write("trace.txt", TraceFile())), -1);
  EXPECT_EQ(Commands(), Codes({0x982F, 0x981B, 0x981C}));
  ASSERT_EQ(Of(0x982F).size(), 1u);
  EXPECT_TRUE(Of(0x982F)[0].data.empty());
  ASSERT_EQ(Of(0x981B).size(), 2u);
  // Blocks count from 0, so the second request carries number 1.
  EXPECT_EQ(Of(0x981B)[1].block, 1);
  EXPECT_EQ(HexOf(Sent(0x981B)), HexOf(want.database));
  EXPECT_EQ(Of(0x981C).size(), 9u);
  EXPECT_EQ(HexOf(Sent(0x981C)), HexOf(want.map));

  // The scale serves what it took, header first: two items come back.
  ClearRequests();
  const std::string out = Path("trace-up.txt");
  EXPECT_EQ(Run("_UploadTraceability", h, out), -1);
  EXPECT_EQ(Commands(), Codes({0x601B}));
  TTraceabilityItems up;
  // The wanted host text is made from the image itself: its records are read back and turned into
  // lines, then joined as the host file is.
  up.LoadRecords(want.database);
  up.FillLines(Fmt());
  ASSERT_EQ(up.Lines.size(), 2u);
  // The number 11 comes back padded to six digits. Those, the tab and the first six characters of
  // the code are the 13 compared.
  EXPECT_EQ(up.Lines[0].substr(0, 13), "000011\tBEEF-1");
  EXPECT_EQ(ReadBytes(out), JoinHostLines(up.Lines));
}

// The commands column lists what must reach the scale, the refused command included and nothing
// behind it. Commands folds repeats of one code, so a retry would not change the list.
TEST_F(TraceTasks, TraceabilityRefusedStepSendsNothingAfterIt) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::vector<uint16_t> commands;
  } cases[] = {
      {"clear refused", {"--viri-error", "0x982F:5"}, {0x982F}},
      {"records refused", {"--viri-error", "0x981B:5"}, {0x982F, 0x981B}},
  };
  // The cases take scales 2 and 3 and the oversized list takes 4. The next test starts at 5, so a
  // further case here would share its address.
  int n = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StartScale(n++, c.options, 6s));
    TovemHandle h = Device();
    EXPECT_EQ(Run("_DownloadTraceability", h, Write("trace.txt", TraceFile())), 0);
    EXPECT_EQ(Commands(), c.commands);
  }
  // 256 coded items cannot be counted by the header: refused before the
  // clear.
  std::string many;
  for (int i = 1; i <= 256; ++i) many += std::to_string(i) + "\tX\r\n";
  ASSERT_TRUE(StartScale(n++, {}, 6s));
  TovemHandle h = Device();
  EXPECT_EQ(Run("_DownloadTraceability", h, Write("many.txt", many)), 0);
  EXPECT_TRUE(Requests().empty());
}

// ---------------------------------------------------------------- discounts

std::string DiscountFile() {
  std::string text;
  // The first date moves with k from 45430.5 to 45433.5 and stays below the second, fixed at
  // 45440.25. The last column repeats k, which makes it visible whether an upload brings it back.
  for (int k = 1; k <= 4; ++k) {
    text += std::to_string(k) + "\t" + Fmt().FormatDateTime(45429.5 + k) + "\t" + Fmt().FormatDateTime(45440.25) +
            "\t" + N(0.5) + "\t" + N(2) + "\t" + N(12.34) + "\t100\t10\t" + N(1.5) + "\t200\t" + std::to_string(k) +
            "\r\n";
  }
  return text;
}

TEST_F(TraceTasks, DiscountDownloadThenUploadRoundTrip) {
  ASSERT_TRUE(StartScale(5, {}));
  TovemHandle h = Device();
  TDiscountItems d;
  d.LoadFromString(DiscountFile(), Fmt());
  ASSERT_TRUE(d.BuildRecords(ScaleDecimals()));
  // 298 bytes are one page of 256 and a rest of 42, hence the two requests expected below.
  ASSERT_EQ(d.Stream.size(), 298u);

  EXPECT_EQ(Run("_DownloadDiscount", h, Write("disc.txt", DiscountFile())), -1);
  EXPECT_EQ(Commands(), Codes({0x9811}));
  ASSERT_EQ(Of(0x9811).size(), 2u);
  EXPECT_EQ(HexOf(Sent(0x9811)), HexOf(d.Stream));

  // Paged as it went down, read back whole: the fourth rule too.
  ClearRequests();
  const std::string out = Path("disc-up.txt");
  EXPECT_EQ(Run("_UploadDiscount", h, out), -1);
  EXPECT_EQ(Commands(), Codes({0x6011}));
  TDiscountItems up;
  up.LoadRecords(d.Stream);
  up.FillLines(Fmt());
  ASSERT_EQ(up.Lines.size(), 4u);
  EXPECT_EQ(up.Lines[3].substr(0, 2), "4\t");
  // The last column does not survive the trip: the fourth row went down with 4 there and is read
  // back with 0.
  EXPECT_EQ(up.Lines[3].substr(up.Lines[3].size() - 2), "\t0");
  EXPECT_EQ(ReadBytes(out), JoinHostLines(up.Lines));
}

// ---------------------------------------------------------------- nutrition

std::string NutritionRow(const std::string& plu, int e) {
  // The argument e appears twice, plain and with a half added (1 gives 1 and 1.5), so that rows of
  // one PLU differ from each other.
  return plu + "\tApple\t100 g\t2\t3\t" + std::to_string(e) + "\t" + N(e + 0.5) + "\t12\t0\tg\tEnergy\t1\r\n";
}

TEST_F(TraceTasks, NutritionClearsThenSendsItsBlocksAndHasNoUpload) {
  ASSERT_TRUE(StartScale(6, {}));
  TovemHandle h = Device();
  const std::string rows = NutritionRow("1", 1) + NutritionRow("1", 2) + NutritionRow("2", 3);
  TNutritionItems n;
  n.LoadFromString(rows, Fmt());
  ASSERT_TRUE(n.BuildNutritionImage());
  // Rows of one PLU share a block. The three rows belong to two PLUs, so the 1024 bytes go out in
  // two requests.
  ASSERT_EQ(n.Stream.size(), 1024u);

  EXPECT_EQ(Run("_DownloadNutrition", h, Write("nut.txt", rows)), -1);
  EXPECT_EQ(Commands(), Codes({0x9824, 0x9825}));
  EXPECT_TRUE(Of(0x9824)[0].data.empty());
  ASSERT_EQ(Of(0x9825).size(), 2u);
  EXPECT_EQ(HexOf(Sent(0x9825)), HexOf(n.Stream));

  // The scale's table is received, and nothing is made of it.
  ClearRequests();
  // The file exists beforehand with known text, so that an upload which touched it would show. The
  // task returns 0 even though its request went out.
  const std::string out = Write("nut-up.txt", "kept\r\n");
  EXPECT_EQ(Run("_UploadNutrition", h, out), 0);
  EXPECT_EQ(Commands(), Codes({0x6023}));
  EXPECT_EQ(ReadBytes(out), "kept\r\n");

  // 28 rows of one PLU do not fit its block: nothing goes out, not even the
  // clear.
  ClearRequests();
  std::string many;
  for (int e = 1; e <= 28; ++e) many += NutritionRow("9", e);
  EXPECT_EQ(Run("_DownloadNutrition", h, Write("many.txt", many)), 0);
  EXPECT_TRUE(Requests().empty());
}

// The clear comes before the blocks, so its refusal must leave the scale with no 0x9825 request at
// all.
TEST_F(TraceTasks, NutritionRefusedClearSendsNoBlock) {
  ASSERT_TRUE(StartScale(7, {"--viri-error", "0x9824:5"}, 6s));
  TovemHandle h = Device();
  EXPECT_EQ(Run("_DownloadNutrition", h, Write("nut.txt", NutritionRow("1", 1))), 0);
  EXPECT_EQ(Commands(), Codes({0x9824}));
}

// ---------------------------------------------------------------- China

std::string ChinaTraceFile() {
  // The shared part begins with a tab, so whatever is put in front of it becomes the first column:
  // 1, a blank and 3.
  const std::string rest = "\tB1\tT1\tP1\t" + N(1.5) + "\t20240115\t30\t110101\tPork\t" + N(0.85) + "\tx\t" + N(1.5) +
                           "\t3\t" + N(12.34) + "\r\n";
  return "1" + rest + " " + rest + "3" + rest;
}

TEST_F(TraceTasks, ChinaTraceDatabaseThenMap) {
  ASSERT_TRUE(StartScale(8, {}));
  TovemHandle h = Device();
  TChinaTraceItems c;
  c.LoadFromString(ChinaTraceFile(), Fmt());
  ASSERT_TRUE(c.BuildRecords(ScaleDecimals()));
  // BuildTraceMap replaces the contents of Stream, so the database is copied first. From there on
  // c.Stream is the map.
  const std::vector<uint8_t> database = c.Stream;
  ASSERT_TRUE(c.BuildTraceMap());
  ASSERT_EQ(HexOf(c.Stream), "A5000002000000000000010001000000000003000200000" "0");

  EXPECT_EQ(Run("_Download_Ch_Trace", h, Write("ch.txt", ChinaTraceFile())), -1);
  // The order is not that of the code numbers: the clear 0x9839 is followed by the database
  // 0x983B, and the map 0x983A goes last.
  EXPECT_EQ(Commands(), Codes({0x9839, 0x983B, 0x983A}));
  EXPECT_TRUE(Of(0x9839)[0].data.empty());
  EXPECT_EQ(HexOf(Sent(0x983B)), HexOf(database));
  EXPECT_EQ(HexOf(Sent(0x983A)), HexOf(c.Stream));
}

TEST_F(TraceTasks, ChinaTraceRefusedDatabaseSendsNoMap) {
  ASSERT_TRUE(StartScale(9, {"--viri-error", "0x983B:5"}, 6s));
  TovemHandle h = Device();
  EXPECT_EQ(Run("_Download_Ch_Trace", h, Write("ch.txt", ChinaTraceFile())), 0);
  EXPECT_EQ(Commands(), Codes({0x9839, 0x983B}));
}

TEST_F(TraceTasks, ChinaDirectoriesSendTheirRecords) {
  ASSERT_TRUE(StartScale(10, {}));
  TovemHandle h = Device();
  // Each case pairs an export with a function that builds the wanted image from the same text,
  // since every directory has an item class of its own.
  const struct {
    const char* exp;
    uint16_t command;
    std::string text;
    std::function<std::vector<uint8_t>(const std::string&)> image;
  } cases[] = {
      {"_Download_Ch_Origin", 0x9835, "1\tHills\r\n2\tValley\r\n",
       [](const std::string& t) {
         TChinaOriInfoItems c;
         c.LoadFromString(t, Fmt());
         c.BuildRecords(ScaleDecimals());
         return c.Stream;
       }},
      {"_Download_Ch_Busent", 0x9837, "C1\tStall A\t12345\tID1\t555\r\nC2\tStall B\t6\t7\t8\r\n\r\n",
       [](const std::string& t) {
         TBusEntItems c;
         c.LoadFromString(t, Fmt());
         c.BuildRecords(ScaleDecimals());
         return c.Stream;
       }},
      {"_Download_Ch_Market", 0x9838, "M1\tMarket one\tS1\r\nM2\tMarket two\r\n",
       [](const std::string& t) {
         TMarketItems c;
         c.LoadFromString(t, Fmt());
         c.BuildRecords(ScaleDecimals());
         return c.Stream;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    // The three cases share one scale and one device, so the requests of the case before must be
    // left out.
    ClearRequests();
    EXPECT_EQ(Run(c.exp, h, Write("dir.txt", c.text)), -1);
    EXPECT_EQ(Commands(), Codes({c.command}));
    const std::vector<uint8_t> want = c.image(c.text);
    // The builders' results are not checked inside the functions above. Without this line an empty
    // image would match an export that sent nothing.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(HexOf(Sent(c.command)), HexOf(want));
    for (const Request& r : Of(c.command)) EXPECT_LE(r.data.size(), 256u);
  }
}

// ---------------------------------------------------------------- time-outs

TEST_F(TraceTasks, OnlyTheClearOfNutritionAndTheConfigurationCommandsWaitLong) {
  // The tail of a fault option: the answer is held back by 1500 ms, once. A normal try waits a
  // quarter of 1000 ms, so it gives up after 250 ms and sends again, and the repeat is answered
  // without the delay. That is why these downloads still succeed.
  const std::string late = ":0:" + std::to_string(kLate) + ":1";
  // Five delays of 1.5 s can add up to 7.5 s, close to the default lifetime of 8 s, so this scale
  // is given 25 s.
  ASSERT_TRUE(StartScale(11,
                         {"--fault", "viri:delay:0x982F" + late, "--fault", "viri:delay:0x9824" + late, "--fault",
                          "viri:delay:0x9839" + late, "--fault", "viri:delay:0xA005" + late, "--fault",
                          "viri:delay:0xA006" + late},
                         25s));
  TovemHandle h = Device();
  EXPECT_EQ(Run("_DownloadTraceability", h, Write("trace.txt", TraceFile())), -1);
  EXPECT_EQ(Run("_DownloadNutrition", h, Write("nut.txt", NutritionRow("1", 1))), -1);
  EXPECT_EQ(Run("_Download_Ch_Trace", h, Write("ch.txt", ChinaTraceFile())), -1);
  EXPECT_EQ(Run("_RX4_SCALE_DOWNLOAD", h, Write("list.txt", "RX4-A\r\n")), -1);
  // Under the normal time-out the late answer is not waited for.
  EXPECT_GE(Of(0x982F).size(), 2u);
  EXPECT_GE(Of(0x9839).size(), 2u);
  // One request means that the first try was still waiting when the late answer came. The two
  // checks above ask for at least two, as the number of repeats depends on timing.
  EXPECT_EQ(Of(0x9824).size(), 1u);
  EXPECT_EQ(Of(0xA005).size(), 1u);
  EXPECT_EQ(Of(0xA006).size(), 1u);
}

// ---------------------------------------------------------------- scale lists

std::string Hex(std::string_view text) { return HexOf(text); }

TEST_F(TraceTasks, ScaleListUploadWritesTheSupportedScales) {
  // A zero-padded reply, and one shorter than the ten bytes a reply needs.
  ASSERT_TRUE(StartScale(12, {"--rx4-reply", Hex("RX4-A,9600,1"), "--rx4-reply",
                              Hex("RX4-B,115200,2") + "000000000000", "--rx4-reply", Hex("X,1,2"), "--rx4-reply",
                              Hex("RX4-C,19200,3")}));
  TovemHandle h = Device();
  const std::string out = Path("scales.txt");
  EXPECT_EQ(Run("_RX4_SCALE_UPLOAD", h, out), -1);
  // The reply "X,1,2" has five bytes and is left out, but it does not end the list: RX4-C behind
  // it is still written. The zero bytes after RX4-B do not reach the file.
  EXPECT_EQ(ReadBytes(out), "RX4-A\t9600\t1\r\nRX4-B\t115200\t2\r\nRX4-C\t19200\t3\r\n");
  const std::vector<Request> asked = Of(0xA004);
  // Four replies take five requests: the one that finds nothing left ends the upload. The block
  // number is the index of the scale asked for.
  ASSERT_EQ(asked.size(), 5u);
  for (uint16_t k = 0; k < 5; ++k) {
    EXPECT_EQ(asked[k].block, k);
    EXPECT_TRUE(asked[k].data.empty());
  }
}

// In the second case RX4-A has already arrived when the request for block 1 is lost, and still no
// partial list may be written. An empty list counts as a failure too, though no request failed.
TEST_F(TraceTasks, ScaleListUploadThatFailsOrBringsNothingWritesNoFile) {
  const struct {
    const char* what;
    std::vector<std::string> options;
  } cases[] = {
      {"first request fails", {"--rx4-reply", Hex("RX4-A,9600,1"), "--fault", "viri:drop:0xA004:0:0:-1"}},
      {"a later request fails",
       {"--rx4-reply", Hex("RX4-A,9600,1"), "--rx4-reply", Hex("RX4-B,9600,1"), "--fault",
        "viri:drop:0xA004:1:0:-1"}},
      {"no scale", {}},
  };
  int n = 13;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StartScale(n++, c.options, 6s));
    TovemHandle h = Device();
    const std::string out = Path("scales.txt");
    EXPECT_EQ(Run("_RX4_SCALE_UPLOAD", h, out), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Mode 1 builds the list for the check, mode 2 the header that asks for the conflicts, and mode 3
// the list for the configuration. Mode 2 can be built from an empty text, unlike a download.
std::vector<uint8_t> Transfer(const std::string& text, int mode) {
  TRX4_Items list;
  list.LoadFromString(text, Fmt());
  EXPECT_TRUE(list.BuildTransfer(mode));
  return list.Stream;
}

// The second row has blanks around the name and a further column; the scale must end up with plain
// RX4-B.
const char kList[] = "RX4-A\r\n RX4-B \tignored\r\n";

TEST_F(TraceTasks, ScaleListWithoutConflictsIsApplied) {
  ASSERT_TRUE(StartScale(16, {}));
  TovemHandle h = Device();
  EXPECT_EQ(Run("_RX4_SCALE_DOWNLOAD", h, Write("list.txt", kList)), -1);
  // The list goes out twice: once before the check 0xA005, and again before 0xA006 once the
  // read-back 0x984A has shown no conflict. Commands folds the frames of a pass into one code,
  // while Sent joins both passes, so the wanted data is both images in a row.
  EXPECT_EQ(Commands(), Codes({0x9849, 0xA005, 0x984A, 0x9849, 0xA006}));
  const std::vector<uint8_t> check = Transfer(kList, 1), config = Transfer(kList, 3);
  std::vector<uint8_t> both = check;
  both.insert(both.end(), config.begin(), config.end());
  EXPECT_EQ(HexOf(Sent(0x9849)), HexOf(both));
  for (const Request& r : Of(0x9849)) EXPECT_LE(r.data.size(), 69u);
  // The request header goes out with the first pass; the second asks on.
  const std::vector<Request> back = Of(0x984A);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(HexOf(back[0].data), HexOf(Transfer("", 2)));
  EXPECT_TRUE(back[1].data.empty());
  EXPECT_EQ(Applied(), "RX4-A\nRX4-B\n");
  EXPECT_EQ(Recorder::Get().Count('e'), 0u);
}

TEST_F(TraceTasks, ScaleListStopsAtConflictsAFailedReadBackOrARefusedCheck) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::vector<uint16_t> commands;
    bool conflict;
  } cases[] = {
      {"conflicts", {"--rx4-log", Hex("RX4-A;RX4-B\r\n")}, {0x9849, 0xA005, 0x984A}, true},
      {"read-back fails", {"--fault", "viri:drop:0x984A:0:0:-1"}, {0x9849, 0xA005, 0x984A}, false},
      {"check refused", {"--viri-error", "0xA005:5"}, {0x9849, 0xA005}, false},
  };
  int n = 17;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Events are counted per case, so those of the case before must go.
    Recorder::Get().Clear();
    ASSERT_TRUE(StartScale(n++, c.options, 6s));
    TovemHandle h = Device();
    EXPECT_EQ(Run("_RX4_SCALE_DOWNLOAD", h, Write("list.txt", kList)), 0);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(Applied(), "");
    size_t conflicts = 0;
    // Only events with code 1001 count as a conflict. A failed read-back or a refused check may
    // report other errors, but not this one.
    for (const HostEvent& e : Recorder::Get().Of('e')) conflicts += e.a == 1001;
    EXPECT_EQ(conflicts, c.conflict ? 1u : 0u);
  }
}

TEST_F(TraceTasks, ScaleListThatCannotBeBuiltSendsNothing) {
  ASSERT_TRUE(StartScale(20, {}, 6s));
  TovemHandle h = Device();
  std::string long_list;
  for (int i = 0; i < 26; ++i) long_list += "SCALE" + std::to_string(100 + i) + "\r\n";
  // Both ends are tried: a list with no row and one of 26 names. Neither may send a request, so
  // the log needs no clearing in between.
  for (const std::string& text : {std::string(), long_list}) {
    EXPECT_EQ(Run("_RX4_SCALE_DOWNLOAD", h, Write("list.txt", text)), 0);
    EXPECT_TRUE(Requests().empty());
  }
}

TEST_F(TraceTasks, ScaleListConflictsInMultithreadModeCompleteOnceWithError1001) {
  ASSERT_TRUE(StartScale(21, {"--rx4-log", Hex("RX4-A;RX4-B\r\n")}, 8s));
  TovemHandle h = Device();
  // This has to follow Device, which switches back to single-thread mode. The outcome is then
  // taken from the completion event, not from the return value.
  multithread_(1);
  EXPECT_EQ(Run("_RX4_SCALE_DOWNLOAD", h, Write("list.txt", kList)), 0);
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') > 0; }, 20s));
  std::this_thread::sleep_for(600ms);  // a second completion would be here by now
  ASSERT_EQ(Recorder::Get().Count('c'), 1u);
  EXPECT_EQ(Recorder::Get().Of('c')[0].a, 0);
  EXPECT_EQ(Recorder::Get().Of('c')[0].sender, h);
  size_t conflicts = 0;
  // The sum takes the whole condition as 0 or 1, so an event counts only if both its code and its
  // sender match.
  for (const HostEvent& e : Recorder::Get().Of('e')) conflicts += e.a == 1001 && e.sender == h;
  EXPECT_EQ(conflicts, 1u);
  EXPECT_EQ(Commands(), Codes({0x9849, 0xA005, 0x984A}));
}

}  // namespace
}  // namespace tovem::testing
