// The older scales' tasks, the label-file tasks and the label-slot map
// through the exports of the built library, loaded as a host loads it, in
// both modes, against simulated scales in this process: every task code on
// a kind-1 scale over UDP and a serial line, every cell of the label kind
// table on kinds 1, 2 and 3, and the map's texts.
//
// The library's endpoint is on 127.0.0.230 (knobs handed over in the
// environment before the first load), simulated scales on 127.0.0.231 to
// .239, waits at a fifth of their length. Under wine the scales are native
// scale-sim programs on .236 to .238 (the tests at the end).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library_fixture.h"
#include "recorder.h"
#include "../oldscale/old_fixtures.h"
#include "data/regional.h"
#include "in_process_scales.h"
#include "process_environment.h"
#include "scratch_dir.h"
#include "sim_files.h"
#include "wait_for.h"

#ifdef TOVEM_NATIVE_SIM
#include "sim_process.h"
#endif
#ifndef _WIN32
#include "sim_oldscale.h"
#include "sim_pbus.h"
#include "sim_viri.h"
#endif

namespace tovem::testing {
namespace {

using namespace std::chrono_literals;
using namespace oldfix;

#ifdef _WIN32
constexpr const char* kLibraryAddress = "127.0.0.1";
#else
// A different address from the simulated scales' .231 to .239, so the library and a scale can each
// hold the same port number without clashing.
constexpr const char* kLibraryAddress = "127.0.0.230";
#endif

class OldTasksEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", kLibraryAddress);
    platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "20");
  }
};

// Registered while the program's statics are set up, so its SetUp runs before the first test of
// the run. The framework owns the object from here on; it must not be deleted.
const auto* env = ::testing::AddGlobalTestEnvironment(new OldTasksEnv);

using Pairs = std::vector<std::pair<int, int>>;

// The progress calls of a task that goes through: position and maximum, counted from 1.
// Counting(3) is (1,3), (2,3), (3,3), and Counting(0) is empty.
Pairs Counting(int count) {
  Pairs out;
  for (int k = 1; k <= count; ++k) out.emplace_back(k, count);
  return out;
}

// Test bytes that tell blocks apart. The step of 7 runs through all 256 values within a block, and
// the i >> 8 term shifts each following block by one: with seed 3, byte 0 is 3 and byte 256 is 4.
// A repeated or swapped block therefore shows in a comparison.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// Rounds the size up to whole blocks and fills with zeros: 300 bytes become 512 and 600 become
// 768. A size that is already a multiple stays as it is, and empty input stays empty.
Bytes Padded(Bytes b, size_t block = 256) {
  b.resize((b.size() + block - 1) / block * block, 0);
  return b;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The progress callback is a plain function with no context argument, so the export it calls and
// the position it waits for have to be globals.
TOVEM_FN(_Cancel) g_cancel = nullptr;
// Progress positions count from 1, so -1 matches none of them and leaves cancelling off.
int32_t g_cancel_at = -1;

// Fixture that looks the exports up again for each test. Run() empties the recorder before it
// calls, so the progress read afterwards belongs to that one call and not to the calls before it.
class Exports : public LoadedLibraryTest {
 protected:
  void SetUp() override {
    // The base goes first, because the lookups below need its lib_.
    LoadedLibraryTest::SetUp();
    download_ = TOVEM_GET(lib_, _Download);
    label_format_ = TOVEM_GET(lib_, _DownloadLabelFormat);
    label_map_ = TOVEM_GET(lib_, _DownloadLabelBakMap);
    label_data_ = TOVEM_GET(lib_, _DownloadLabelBakMapData);
    label_upload_ = TOVEM_GET(lib_, _UploadLabelBakMapData);
    upload_label_map_ = TOVEM_GET(lib_, _UploadLabelMap);
    index_of_ = TOVEM_GET(lib_, _IndexOf);
    g_cancel = TOVEM_GET(lib_, _Cancel);
  }
  void TearDown() override {
    // Both globals are put back before the base tears down, so the next test starts with
    // cancelling off and no pointer left from this one.
    g_cancel = nullptr;
    g_cancel_at = -1;
    LoadedLibraryTest::TearDown();
  }

  // Adds a device and configures it in one step. Mode 0 with an empty port is the UDP case; the
  // serial tests pass mode 1 and the port's path. This mode is the kind of link and has nothing to
  // do with the single-thread and multithread modes of Run().
  TovemHandle Device(const std::string& host, const char* id, int32_t mode = 0, const std::string& port = "",
                     TProgressCallback progress = RecordProgress) {
    TovemHandle h = add_(id);
    config_(h, host.c_str(), port.c_str(), id, 9600, mode, progress, RecordError, RecordComplete);
    return h;
  }

  // The task's result in either mode: the export's in single-thread mode,
  // the worker's completion in multithread mode (the export then returns
  // false at once).
  TovemBool Run(int32_t multithread, const std::function<TovemBool()>& call) {
    // Emptied before the call, not after it: in multithread mode the worker may complete before
    // the export has even returned, and a later clear could throw that completion away.
    Recorder::Get().Clear();
    multithread_(multithread);
    TovemBool result = call();
    if (multithread) {
      EXPECT_EQ(result, kFalse);  // queued
      // If no completion comes in time the result below is kFalse, which a test expecting a
      // refusal would accept. This check makes the timeout a failure of its own.
      EXPECT_TRUE(WaitFor([] { return Recorder::Get().Count('c') >= 1; }, 20s));
      const auto completions = Recorder::Get().Of('c');
      result = completions.empty() ? kFalse : completions.back().a;
    }
    return result;
  }

  // Writes the bytes under the scratch folder and returns the path. Loops that reuse a name
  // replace the earlier file, so a path stands for its latest content only.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    WriteBytes(path, bytes);
    return path;
  }

  ScratchDir dir_{"oldscale-tasks"};
  TOVEM_FN(_Download) download_ = nullptr;
  TOVEM_FN(_DownloadLabelFormat) label_format_ = nullptr;
  TOVEM_FN(_DownloadLabelBakMap) label_map_ = nullptr;
  TOVEM_FN(_DownloadLabelBakMapData) label_data_ = nullptr;
  TOVEM_FN(_UploadLabelBakMapData) label_upload_ = nullptr;
  TOVEM_FN(_UploadLabelMap) upload_label_map_ = nullptr;
  TOVEM_FN(_IndexOf) index_of_ = nullptr;
};

// The commands of a table sent in blocks, the parameter growing by step. For label tables the step
// is 256, which keeps the label number in the low byte and the block number above it: Blocks(0x90,
// 3, 256, 4) has the parameters 3, 259, 515 and 771.
Pairs Blocks(int command, int first, int step, int count) {
  Pairs out;
  for (int k = 0; k < count; ++k) out.emplace_back(command, first + step * k);
  return out;
}

// Joins two sequences in order. The first is taken by value, so the caller's own list is not
// changed.
Pairs Then(Pairs a, const Pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

#ifndef _WIN32

// Cancels the device's task from the progress callback of one block.
void TOVEM_CALL CancelAtProgress(TovemHandle h, int32_t position, int32_t max) {
  // Recorded before cancelling, so the position that triggers the cancel is still among the
  // progress the test reads.
  RecordProgress(h, position, max);
  if (position == g_cancel_at && g_cancel) g_cancel(h);
}

// What the older scale heard of its tables, in order; the time sync of
// every close is left out.
Pairs Heard(scalesim::OldScale& scale) {
  Pairs out;
  for (const scalesim::Event& e : scale.transcript().Find(scalesim::Incoming("oldscale")))
    if (!(e.command == 14 && e.param == 2)) out.emplace_back(e.command, e.param);
  return out;
}

scalesim::OldScaleSetup OldSetup(const std::string& address, bool serial = false) {
  scalesim::OldScaleSetup s;
  s.address = address;
  s.serial = serial;
  return s;
}

// Starts from the general bus rule and moves it to the older scale's link, the same link name that
// Heard() filters on.
scalesim::FaultRule OldRule(scalesim::Fault f, int command, int param = -1) {
  scalesim::FaultRule r = PBusRule(f, command, param);
  r.link = "oldscale";
  return r;
}

// ---------------------------------------------------------------- kind 1

struct BusCase {
  // Names the case in failure output through PrintTo; several generated cases share one text.
  const char* what;
  uint16_t code;
  std::string file;
  bool result;
  // What the scale must hear, in order. The whole list is compared, so an extra, missing or
  // swapped command fails the case.
  Pairs heard;
  // The table the scale keeps afterwards: command, first parameter, step.
  int table = -1;
  // This and the step matter only when table is not negative; they say where the joined table
  // begins and how its parameters advance.
  int first = 0;
  int step = 1;
  // The table's full expected content, including the zeros that fill the last block.
  Bytes data;
  // Empty for tasks that send no block: announcements and the PLU clear report no progress.
  Pairs progress;
  bool single_thread_only = false;
};

// Found by the test framework through the type's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const BusCase& c, std::ostream* os) { *os << c.what; }

std::vector<BusCase> BusCases() {
  // 1000 bytes make four blocks of 256 and the 300 bytes of the map make two, so both label cases
  // send more than one block and end in a partly filled one.
  const Bytes label = Pattern(1000, 3);
  const Bytes map = Pattern(300, 9);
  std::vector<BusCase> cases = {
      {"PLU records in two blocks with no clear before them", 0, FivePluFile(), true, Blocks(11, 0, 1, 2), 11, 0, 1,
       Padded(FivePluStream()), Counting(2)},
      {"time discounts after their announcement", 1, TwoPeriodFile(), true,
       Then({{0xB1, 0}}, Blocks(0xB0, 0, 1, 13)), 0xB0, 0, 1, Padded(TwoPeriodStream()), Counting(13)},
      {"an empty discount file: the head and 135 empty periods", 1, "", true,
       Then({{0xB1, 0}}, Blocks(0xB0, 0, 1, 13)), 0xB0, 0, 1, Padded(Cat({kDiscountHead, Bytes(3240, 0)})),
       Counting(13)},
      {"messages after their announcement", 13, TwoMessageFile(), true, Then({{14, 27}}, Blocks(98, 0, 1, 2)), 98, 0,
       1, TwoMessageStream(), Counting(2)},
      {"an empty message file: the announcement alone", 13, "", true, {{14, 27}}, -1, 0, 1, {}, {}},
      {"the PLU clear", 20, "", true, {{14, 4}}, -1, 0, 1, {}, {}},
      {"label format 3 by its code", 7003, Text(label), true, Blocks(0x90, 3, 256, 4), 0x90, 3, 256, Padded(label),
       Counting(4)},
      {"background map 7 by its code", 9007, Text(map), true, Blocks(0x91, 7, 256, 2), 0x91, 7, 256, Padded(map),
       Counting(2)},
      // 3-byte keys, one page, parameter 1016 for the first.
      {"hotkeys", 15, "1\t123\t0\r\n2\t45\t0\r\n", true, Blocks(2, 1016, 1, 1), 2, 1016, 1,
       Padded(Bytes{0x00, 0x01, 0x23, 0x00, 0x00, 0x45}), Counting(1)},
      {"a hotkey that breaks a rule: nothing", 15, "1\t123\t0\r\n2\t1234567\t0\r\n", false, {}, -1, 0, 1, {}, {}},
  };
  // 7008 and 9008 lie one past the last label slot, 7, and 6999 and 8999 one before slot 0, so
  // these check both edges of the two ranges.
  for (uint16_t code : {2, 3, 14, 21, 254, 26, 29, 40, 41, 45, 7008, 6999, 8999, 9008, 0x9901, 0x991E}) {
    cases.push_back({"a code the older scales do not take", code, Text(label), false, {}, -1, 0, 1, {}, {}});
  }
  // In multithread mode the worker takes these for the label-file tasks.
  for (uint16_t code : {60, 61, 62, 63}) {
    cases.push_back({"a label-file code in single-thread mode", code, Text(label), false, {}, -1, 0, 1, {}, {},
                     true});
  }
  return cases;
}

class BusTasks : public Exports, public ::testing::WithParamInterface<BusCase> {};

// Runs each case in single-thread and then multithread mode on the same device and scale, so the
// second pass also shows that the first left the device able to take another task.
TEST_P(BusTasks, EveryTaskCodeOnAKindOneScale) {
  const BusCase& c = GetParam();
  scalesim::OldScale scale(OldSetup("127.0.0.231"));
  const TovemHandle h = Device("127.0.0.231", "1");
  // Tasks that need no file get the path of an empty one, so every case makes the same call.
  const std::string file = File("task.txt", c.file);
  for (int32_t multithread : {0, 1}) {
    if (multithread && c.single_thread_only) continue;
    SCOPED_TRACE(multithread ? "multithread" : "single-thread");
    scale.transcript().Clear();
    EXPECT_EQ(Run(multithread, [&] { return download_(h, c.code, file.c_str()); }), c.result ? kTrue : kFalse);
    EXPECT_EQ(Heard(scale), c.heard);
    if (c.table >= 0) {
      EXPECT_EQ(HexText(scale.tables().Joined(c.table, c.first, c.step)), HexText(c.data));
    }
    // Run() cleared the recorder, so this is the progress of the current mode only.
    EXPECT_EQ(HeardProgress(), c.progress);
    EXPECT_EQ(index_of_("1"), kFalse);  // idle again
  }
}

// The cases are built when the tests are registered, before any SetUp has run, so BusCases() must
// not rely on the library being loaded.
INSTANTIATE_TEST_SUITE_P(Codes, BusTasks, ::testing::ValuesIn(BusCases()));

// A table whose host file cannot be read, or whose reading stops at a bad
// line, goes nowhere: not the previous load, not the lines before the bad
// one, not even the announcement.
TEST_F(Exports, TablesThatDidNotLoadWholeAreNotSent) {
  scalesim::OldScale scale(OldSetup("127.0.0.232"));
  const TovemHandle h = Device("127.0.0.232", "2");
  // Only the path is formed; the file is never written.
  const std::string missing = dir_ / "missing.txt";
  struct Case {
    const char* what;
    uint16_t code;
    // In three cases the bad line follows good ones, and in the 37-column case it comes first, so
    // neither the lines before nor the lines after a bad one may go out.
    std::string good, bad;
  } cases[] = {
      {"PLUs", 0, FivePluFile(), FivePluFile() + PluLine({.number = "x"})},
      {"PLUs with a line of 37 columns", 0, FivePluFile(), PluLine({}, 37) + FivePluFile()},
      {"time discounts", 1, TwoPeriodFile(), TwoPeriodFile() + DiscountLine("1", "never", "2024-01-01", "1", "1", "1")},
      {"messages", 13, TwoMessageFile(), TwoMessageFile() + "0\t0\t0\tno number\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string good = File("good.txt", c.good);
    const std::string bad = File("bad.txt", c.bad);
    for (int32_t multithread : {0, 1}) {
      // A good load first, so that there is an earlier table that could wrongly be sent again. It
      // is an ASSERT because without that load the refusals below would prove little.
      ASSERT_EQ(Run(multithread, [&] { return download_(h, c.code, good.c_str()); }), kTrue);
      scale.transcript().Clear();
      EXPECT_EQ(Run(multithread, [&] { return download_(h, c.code, missing.c_str()); }), kFalse);
      EXPECT_EQ(Run(multithread, [&] { return download_(h, c.code, bad.c_str()); }), kFalse);
      // The transcript was cleared after the good load, so this covers the missing file and the
      // bad file together.
      EXPECT_EQ(Heard(scale), Pairs{});
      // Covers the bad file only, because Run() emptied the recorder again before that call.
      EXPECT_TRUE(HeardProgress().empty());
    }
  }
}

// A record that cannot say what its line says is left out; the others go.
TEST_F(Exports, APluThatDoesNotFitIsLeftOut) {
  scalesim::OldScale scale(OldSetup("127.0.0.232"));
  const TovemHandle h = Device("127.0.0.232", "2");
  // Two lines too many after the five good PLUs: one whose unit is 16 and one whose number is -3.
  // Unlike the unreadable number in the test above, these drop their own record and do not stop
  // the load.
  const std::string file =
      File("plu.txt", FivePluFile() + PluLine({.number = "7", .unit = "16"}) + PluLine({.number = "-3"}));
  multithread_(0);
  EXPECT_EQ(download_(h, 0, file.c_str()), kTrue);
  // The same bytes as for the five PLUs alone: a dropped record leaves no gap and no empty record
  // behind.
  EXPECT_EQ(HexText(scale.tables().Joined(11)), HexText(Padded(FivePluStream())));
}

TEST_F(Exports, RefusedAnnouncementsAndBlocks) {
  struct Case {
    const char* what;
    uint16_t code;
    std::string file;
    scalesim::FaultRule rule;
    // The commands with repeats merged. Refusing discount block 5 still lets the scale hear it, so
    // the list holds the announcement and blocks 0 to 5.
    Pairs heard;
    // Only accepted blocks count: with block 5 refused, blocks 0 to 4 give the positions 1 to 5 of
    // 13, and the sixth never appears.
    Pairs progress;
  } cases[] = {
      {"discount announcement", 1, TwoPeriodFile(), OldRule(scalesim::Fault::kRefuse, 0xB1), {{0xB1, 0}}, {}},
      {"message announcement", 13, TwoMessageFile(), OldRule(scalesim::Fault::kRefuse, 14, 27), {{14, 27}}, {}},
      {"discount block 5", 1, TwoPeriodFile(), OldRule(scalesim::Fault::kRefuse, 0xB0, 5),
       Then({{0xB1, 0}}, Blocks(0xB0, 0, 1, 6)), {{1, 13}, {2, 13}, {3, 13}, {4, 13}, {5, 13}}},
      {"PLU clear", 20, "", OldRule(scalesim::Fault::kRefuse, 14, 4), {{14, 4}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scale for each case, so the fault rule of one case cannot act in the next.
    scalesim::OldScale scale(OldSetup("127.0.0.233"));
    scale.sim().AddRule(c.rule);
    const TovemHandle h = Device("127.0.0.233", "3");
    const std::string file = File("task.txt", c.file);
    multithread_(0);
    Recorder::Get().Clear();
    EXPECT_EQ(download_(h, c.code, file.c_str()), kFalse);
    // A refused block may be tried again; nothing goes after it.
    Pairs heard = Heard(scale);
    // Merges only neighbouring repeats. A command that came again after a different one would stay
    // in the list and fail the comparison.
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(HeardProgress(), c.progress);
  }
}

// The host's cancel from the progress of block 3 stops the discounts
// before block 4; the task fails.
TEST_F(Exports, CancelMidStream) {
  scalesim::OldScale scale(OldSetup("127.0.0.234"));
  const TovemHandle h = Device("127.0.0.234", "4", 0, "", CancelAtProgress);
  const std::string file = File("discount.txt", TwoPeriodFile());
  // Positions count from 1 and block parameters from 0, so position 3 is reported for the block
  // with parameter 2.
  g_cancel_at = 3;
  for (int32_t multithread : {0, 1}) {
    SCOPED_TRACE(multithread);
    scale.transcript().Clear();
    EXPECT_EQ(Run(multithread, [&] { return download_(h, 1, file.c_str()); }), kFalse);
    // The announcement and the blocks 0, 1 and 2, then nothing.
    EXPECT_EQ(Heard(scale), Then({{0xB1, 0}}, Blocks(0xB0, 0, 1, 3)));
    EXPECT_EQ(HeardProgress(), (Pairs{{1, 13}, {2, 13}, {3, 13}}));
    // The next task is not cancelled.
    scale.transcript().Clear();
    // Switched off between runs so that the follow-up task shows whether the earlier cancel still
    // clings to the device.
    g_cancel_at = -1;
    EXPECT_EQ(Run(multithread, [&] { return download_(h, 20, file.c_str()); }), kTrue);
    EXPECT_EQ(Heard(scale), (Pairs{{14, 4}}));
    // Armed again for the multithread pass of the loop.
    g_cancel_at = 3;
  }
}

// Over a serial line the scale is still addressed by its dotted host, its
// S/N; without one nothing is sent.
TEST_F(Exports, KindOneOverASerialLine) {
  scalesim::OldScale scale(OldSetup("127.0.0.235", /*serial=*/true));
  // 600 bytes make three blocks; as label 2 their parameters are 2, 258 and 514.
  const std::string label = File("label.bin", Text(Pattern(600, 1)));
  const std::string plu = File("plu.txt", FivePluFile());
  // No simulated scale listens on 10.0.0.1. With mode 1 the link is the scale's serial path, and
  // the host serves only as the number that addresses the scale.
  const TovemHandle h = Device("10.0.0.1", "5", 1, scale.serial_path());
  for (int32_t multithread : {0, 1}) {
    SCOPED_TRACE(multithread);
    scale.transcript().Clear();
    EXPECT_EQ(Run(multithread, [&] { return download_(h, 0, plu.c_str()); }), kTrue);
    EXPECT_EQ(Run(multithread, [&] { return label_format_(h, 2, label.c_str()); }), kTrue);
    EXPECT_EQ(Heard(scale), Then(Blocks(11, 0, 1, 2), Blocks(0x90, 2, 256, 3)));
    EXPECT_EQ(HexText(scale.tables().Joined(11)), HexText(Padded(FivePluStream())));
    // The time sync that Heard() leaves out is used here to look at the address bytes. The low
    // eight digits of the number, 67 77 21 61, stand in four bytes in reverse order of pairs; the
    // leading 1 is not among the bytes compared.
    const auto sync = scale.transcript().Find(scalesim::Incoming("oldscale", 14, 2));
    ASSERT_FALSE(sync.empty());
    // 10.0.0.1 is the S/N 167772161, its BCD digits low pair first.
    EXPECT_EQ(HexText(sync.back().bytes, 3, 4), "61 21 77 67");
  }
  // An empty host gives no S/N to address, so even the PLU clear, which needs no table, has to
  // fail.
  const TovemHandle bare = Device("", "6", 1, scale.serial_path());
  scale.transcript().Clear();
  multithread_(0);
  EXPECT_EQ(download_(bare, 20, plu.c_str()), kFalse);
  EXPECT_EQ(Heard(scale), Pairs{});
}

// Hotkeys on a kind-1 scale: 85 keys are one full page of 84 keys closed by
// the 84th key's code and 00 again, and one key more: 259 bytes in the
// hotkey blocks 1016 and 1017. The other kinds' key events do not go.
TEST_F(Exports, HotkeysOnAKindOneScale) {
  scalesim::OldScale scale(OldSetup("127.0.0.231"));
  const TovemHandle h = Device("127.0.0.231", "14");
  std::string file;
  // The first column runs from 101 to 185 and the second from 1 to 85. The expected image holds
  // only the second column's codes, in the order of the lines.
  for (int k = 1; k <= 85; ++k) file += std::to_string(100 + k) + "\t" + std::to_string(k) + "\t0\r\n";
  const std::string keys = File("hotkeys.txt", file);
  // Three bytes with the last as two decimal digits: key 85 gives 00 00 85. This holds up to 99,
  // enough for the 85 keys here.
  auto code = [](int k) { return Bytes{0x00, 0x00, static_cast<uint8_t>((k / 10) << 4 | (k % 10))}; };
  Bytes image;
  for (int k = 1; k <= 84; ++k) image = Cat({image, code(k)});
  // 84 codes take 252 bytes, the repeated 84th code and the 00 fill the page to 256, and the 85th
  // code brings the image to 259. Padding to 512 then gives the two blocks.
  image = Cat({image, code(84), Bytes{0x00}, code(85)});
  ASSERT_EQ(image.size(), 259u);
  for (int32_t multithread : {0, 1}) {
    SCOPED_TRACE(multithread);
    scale.transcript().Clear();
    EXPECT_EQ(Run(multithread, [&] { return download_(h, 15, keys.c_str()); }), kTrue);
    EXPECT_EQ(Heard(scale), (Pairs{{2, 1016}, {2, 1017}}));
    // Joined from the first parameter, 1016, with the zeros that fill the second block.
    EXPECT_EQ(HexText(scale.tables().Joined(2, 1016)), HexText(Padded(image)));
    EXPECT_EQ(HeardProgress(), Counting(2));
  }
}

// ---------------------------------------------------------------- label files

enum LabelTask { kFormat, kMap, kData, kUpload };

class LabelTasks : public Exports {
 protected:
  // Sends a task to its own export, so the tables of cases can name a task as data. The four
  // exports take the same arguments here: handle, label number and path.
  TovemBool Label(LabelTask task, TovemHandle h, int32_t n, const std::string& file) {
    switch (task) {
      case kFormat: return label_format_(h, n, file.c_str());
      case kMap: return label_map_(h, n, file.c_str());
      case kData: return label_data_(h, n, file.c_str());
      case kUpload: return label_upload_(h, n, file.c_str());
    }
    // Not reached by the four enumerators; it gives the function a result on every path.
    return kFalse;
  }
};

TEST_F(LabelTasks, KindOne) {
  scalesim::OldScale scale(OldSetup("127.0.0.236"));
  const TovemHandle h = Device("127.0.0.236", "7");
  // Three blocks once padded, which is where the three commands and Counting(3) below come from.
  const Bytes label = Pattern(600, 5);
  const std::string file = File("label.bin", Text(label));
  struct Case {
    const char* what;
    LabelTask task;
    int32_t n;
    bool result;
    // Empty both for refused tasks and for the label data task, which succeeds without sending;
    // the result field tells the two apart.
    Pairs heard;
  } cases[] = {
      {"format 2", kFormat, 2, true, Blocks(0x90, 2, 256, 3)},
      {"format 0", kFormat, 0, true, Blocks(0x90, 0, 256, 3)},
      {"format 7, the last slot", kFormat, 7, true, Blocks(0x90, 7, 256, 3)},
      {"format 8: no such slot", kFormat, 8, false, {}},
      {"format -1", kFormat, -1, false, {}},
      // The unchecked sum would be code 0 and send the label as PLU data.
      {"format -7000", kFormat, -7000, false, {}},
      {"format 2000: the sum would be a background map's code", kFormat, 2000, false, {}},
      {"background map 5", kMap, 5, true, Blocks(0x91, 5, 256, 3)},
      {"background map 8", kMap, 8, false, {}},
      {"background map -9000", kMap, -9000, false, {}},
      {"label data: nothing to send", kData, 3, true, {}},
      {"label data upload: not on these scales", kUpload, 3, false, {}},
  };
  for (const Case& c : cases) {
    for (int32_t multithread : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << c.what << (multithread ? " multithread" : " single-thread"));
      scale.transcript().Clear();
      EXPECT_EQ(Run(multithread, [&] { return Label(c.task, h, c.n, file); }), c.result ? kTrue : kFalse);
      EXPECT_EQ(Heard(scale), c.heard);
      // The first heard command names the table, and the label number is its first parameter.
      // Cases that heard nothing have no table to compare.
      if (!c.heard.empty()) {
        EXPECT_EQ(HexText(scale.tables().Joined(c.heard[0].first, c.n, 256)), HexText(Padded(label)));
        EXPECT_EQ(HeardProgress(), Counting(3));
      }
    }
  }
  // The upload leaves the host's file alone.
  EXPECT_EQ(ReadBytes(file), Text(label));
  // A label file that cannot be read sends nothing.
  scale.transcript().Clear();
  multithread_(0);
  EXPECT_EQ(label_format_(h, 1, (dir_ / "missing.bin").c_str()), kFalse);
  EXPECT_EQ(Heard(scale), Pairs{});
}

// In multithread mode the worker runs code 60 as the label-format task of
// label 0; in single-thread mode the runner knows no such task.
TEST_F(LabelTasks, DownloadOfCodeSixty) {
  scalesim::OldScale scale(OldSetup("127.0.0.237"));
  const TovemHandle h = Device("127.0.0.237", "8");
  // 100 bytes fit one block, so the multithread run is heard as the single command 0x90 with
  // parameter 0.
  const std::string file = File("label.bin", Text(Pattern(100, 2)));
  EXPECT_EQ(Run(0, [&] { return download_(h, 60, file.c_str()); }), kFalse);
  EXPECT_EQ(Heard(scale), Pairs{});
  EXPECT_EQ(Run(1, [&] { return download_(h, 60, file.c_str()); }), kTrue);
  EXPECT_EQ(Heard(scale), (Pairs{{0x90, 0}}));
}

struct ViriRequest {
  uint16_t command;
  uint8_t param;
  // Filled from the frame's address field, which counts the blocks of a label from 0.
  uint16_t block;
  // Lets whole lists of requests be compared in one check.
  bool operator==(const ViriRequest&) const = default;
};

// Prints the command in hexadecimal and the rest in decimal, such as 981e/3/0. The parameter is
// converted to int because a uint8_t would print as a character.
std::ostream& operator<<(std::ostream& os, const ViriRequest& r) {
  return os << std::hex << r.command << std::dec << "/" << int(r.param) << "/" << r.block;
}

// Keeps the label commands and drops all other traffic on the port, so the lists can be compared
// exactly: 0x981E to 0x9820 for the downloads, 0x6020 for the upload and 0x6031 for the label map.
std::vector<ViriRequest> LabelRequests(scalesim::ViriResponder& viri) {
  std::vector<ViriRequest> out;
  for (const scalesim::viri::Frame& f : viri.Requests())
    if ((f.command >= 0x981E && f.command <= 0x9820) || f.command == 0x6020 || f.command == 0x6031)
      out.push_back({f.command, f.param, f.address});
  return out;
}

// The requests of one label sent whole and in order, with block numbers from 0 to count - 1.
std::vector<ViriRequest> Requests(uint16_t command, uint8_t param, int count) {
  std::vector<ViriRequest> out;
  for (int k = 0; k < count; ++k) out.push_back({command, param, static_cast<uint16_t>(k)});
  return out;
}

TEST_F(LabelTasks, KindTwo) {
  scalesim::ViriScaleSetup s;
  s.address = "127.0.0.238";
  scalesim::ViriScale scale(s);
  // The two stored labels differ in length and content, so a reply for the wrong label number
  // cannot pass for the right one.
  const Bytes label3 = Pattern(1000, 11);
  const Bytes label4 = Pattern(300, 77);
  scale.viri().SetUploadFor(0x6020, 3, label3);
  scale.viri().SetUploadFor(0x6020, 4, label4);
  const TovemHandle h = Device("127.0.0.238", "9");
  const Bytes sent = Pattern(700, 1);
  const std::string file = File("label.bin", Text(sent));
  for (int32_t multithread : {0, 1}) {
    SCOPED_TRACE(multithread ? "multithread" : "single-thread");
    struct Case {
      LabelTask task;
      int32_t n;
      uint16_t command;
      uint8_t param;
    } downloads[] = {{kFormat, 3, 0x981E, 3}, {kMap, 250, 0x981F, 250}, {kData, 0, 0x9820, 0}};
    for (const Case& c : downloads) {
      SCOPED_TRACE(c.command);
      scale.viri().Reset();
      EXPECT_EQ(Run(multithread, [&] { return Label(c.task, h, c.n, file); }), kTrue);
      // The label number is every frame's parameter byte.
      const size_t blocks = LabelRequests(scale.viri()).size();
      // The number of blocks is taken from what was heard instead of being fixed, so the test does
      // not depend on the block size. At least one is required, since the sequence check below
      // would also hold for none.
      EXPECT_GE(blocks, 1u);
      EXPECT_EQ(LabelRequests(scale.viri()), Requests(c.command, c.param, static_cast<int>(blocks)));
      // Compared with the bytes as given: on this kind the last block is not filled up with zeros,
      // unlike on kind 1.
      EXPECT_EQ(HexText(scale.viri().Joined(c.command, c.param)), HexText(sent));
      EXPECT_EQ(HeardProgress(), Counting(static_cast<int>(blocks)));
    }
    // The upload writes exactly the bytes of its own label's reply.
    for (const auto& upload : {std::pair<int32_t, const Bytes*>{3, &label3}, {4, &label4}}) {
      const int32_t n = upload.first;
      const Bytes* want = upload.second;
      const std::string out = dir_ / ("upload" + std::to_string(n) + ".bin");
      WriteBytes(out, "an older label, longer than the new one will be; it goes");
      scale.viri().Reset();
      // The replies are registered again after each Reset, and both of them, so that the upload
      // has to choose by label number.
      scale.viri().SetUploadFor(0x6020, 3, label3);
      scale.viri().SetUploadFor(0x6020, 4, label4);
      EXPECT_EQ(Run(multithread, [&] { return Label(kUpload, h, n, out); }), kTrue);
      EXPECT_EQ(ReadBytes(out), Text(*want));
      const auto asked = LabelRequests(scale.viri());
      ASSERT_FALSE(asked.empty());
      // Each request of the upload must name this label; a single one for another number fails.
      for (const ViriRequest& r : asked) EXPECT_EQ(r.param, n);
    }
    // An upload that fails leaves the file alone; so does one whose file
    // cannot be written.
    const std::string kept = File("kept.bin", "the host's own label");
    scale.viri().SetErrorReply(0x6020, 7, -1);
    EXPECT_EQ(Run(multithread, [&] { return Label(kUpload, h, 3, kept); }), kFalse);
    EXPECT_EQ(ReadBytes(kept), "the host's own label");
    scale.viri().Reset();
    scale.viri().SetUploadFor(0x6020, 3, label3);
    // The scale has a good reply ready here, so it is the missing folder that makes the task fail.
    EXPECT_EQ(Run(multithread, [&] { return Label(kUpload, h, 3, dir_.str() + "/no-such-folder/x.bin"); }), kFalse);
    // A label file that cannot be read sends nothing.
    scale.viri().Reset();
    EXPECT_EQ(Run(multithread, [&] { return Label(kFormat, h, 3, dir_ / "missing.bin"); }), kFalse);
    EXPECT_TRUE(LabelRequests(scale.viri()).empty());
  }
}

// Cloud-served scales take their label formats and maps with the label
// folder: true at once, nothing sent. (Their label data go through the
// cloud bridge, whose tests they are.)
TEST_F(LabelTasks, KindThree) {
  scalesim::ViriScaleSetup s;
  s.address = "127.0.0.239";
  // Makes the simulated scale report itself as kind 3; the setup is otherwise the one used for
  // kind 2.
  s.pbus_config.kind = 3;
  scalesim::ViriScale scale(s);
  const TovemHandle h = Device("127.0.0.239", "10");
  const std::string file = File("label.bin", Text(Pattern(300, 1)));
  struct Case {
    LabelTask task;
    bool result;
  } cases[] = {{kFormat, true}, {kMap, true}};
  for (const Case& c : cases) {
    for (int32_t multithread : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "task " << c.task << " multithread " << multithread);
      scale.viri().Reset();
      EXPECT_EQ(Run(multithread, [&] { return Label(c.task, h, 1, file); }), c.result ? kTrue : kFalse);
      // Looks at every request, not only the label commands, so any traffic at all on this port
      // fails the case.
      EXPECT_TRUE(scale.viri().Requests().empty());
    }
  }
  EXPECT_EQ(ReadBytes(file), Text(Pattern(300, 1)));
}

// ---------------------------------------------------------------- label map

TEST_F(Exports, LabelMapTexts) {
  scalesim::ViriScaleSetup s;
  s.address = "127.0.0.238";
  scalesim::ViriScale scale(s);
  const TovemHandle h = Device("127.0.0.238", "11");
  // Each byte of the reply gives one character: 01 and 05 give 1, and the two 00 bytes give 0.
  scale.viri().SetUpload(0x6031, HexBytes("01 00 00 05"));
  EXPECT_STREQ(upload_label_map_(h), "1001");
  scale.viri().Reset();
  scale.viri().SetUpload(0x6031, {});
  // An empty reply is still an answer and gives an empty text. No answer at all gives the text
  // NULL, as the next step shows.
  EXPECT_STREQ(upload_label_map_(h), "");
  scale.viri().Reset();
  scale.sim().AddRule(ViriRule(scalesim::Fault::kDrop, 0x6031));
  EXPECT_STREQ(upload_label_map_(h), "NULL");
  scale.sim().ClearRules();

  // The older scales have no label information to ask for.
  scalesim::OldScale old(OldSetup("127.0.0.236"));
  // A listener on the older scale's address that would record a request sent there by mistake.
  // Without it, the text NULL could also come from a request that nobody answered.
  auto stray = std::make_shared<scalesim::ViriResponder>();
  old.sim().ServeUdp(5002, stray);
  const TovemHandle h1 = Device("127.0.0.236", "12");
  EXPECT_STREQ(upload_label_map_(h1), "NULL");
  EXPECT_TRUE(stray->Requests().empty());

  scalesim::ViriScaleSetup s3;
  s3.address = "127.0.0.239";
  s3.pbus_config.kind = 3;
  scalesim::ViriScale cloud(s3);
  const TovemHandle h3 = Device("127.0.0.239", "13");
  // A fixed text for this kind; the check below shows that the scale is not asked for it.
  EXPECT_STREQ(upload_label_map_(h3), "Q8");
  EXPECT_TRUE(cloud.viri().Requests().empty());
}

#endif  // !_WIN32


#ifdef TOVEM_NATIVE_SIM

// ---------------------------------------------------------------- under wine

// The blocks the scale program has stored: "pbus" lines by (command,
// parameter), "viri" lines by (command, parameter byte, block).
struct StoredBlocks {
  std::map<std::pair<int, int>, Bytes> pbus;
  std::map<std::tuple<int, int, int>, Bytes> viri;

  // Reads the whole file into a new snapshot. If a block is listed twice, the later line replaces
  // the earlier, so the snapshot holds what was stored last.
  static StoredBlocks Read(const std::string& path) {
    StoredBlocks out;
    std::istringstream lines(ReadBytes(path));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream f(line);
      std::string kind, hex;
      int a = 0, b = 0, c = 0;
      f >> kind >> a >> b;
      // Only these lines have a third number, and it has to be read before the data.
      if (kind == "viri") f >> c;
      f >> hex;
      // A single dash stands for a block with no bytes; it is kept as an empty entry, so joining
      // goes on past it.
      const Bytes data = hex == "-" ? Bytes{} : HexBytes(hex);
      if (kind == "pbus") out.pbus[{a, b}] = data;
      if (kind == "viri") out.viri[{a, b, c}] = data;
    }
    return out;
  }
  // Joins the blocks from first onwards and stops at the first gap, so a lost block shows as a
  // shortened table. Empty if the first block is absent. The step must not be 0, or an existing
  // block would be joined without end.
  Bytes Pbus(int command, int first, int step) const {
    Bytes out;
    for (int p = first;; p += step) {
      auto it = pbus.find({command, p});
      if (it == pbus.end()) return out;
      out.insert(out.end(), it->second.begin(), it->second.end());
    }
  }
  // The same joining for the other kind of line, with block numbers that start at 0 and rise by 1.
  Bytes Viri(int command, int param) const {
    Bytes out;
    for (int k = 0;; ++k) {
      auto it = viri.find({command, param, k});
      if (it == viri.end()) return out;
      out.insert(out.end(), it->second.begin(), it->second.end());
    }
  }
};

// HexText puts spaces between the bytes; taken out here so that the bytes can go into a single
// program argument.
std::string Unspaced(std::string hex) {
  hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
  return hex;
}

// Here the scale is another process, so its state is seen only through files in a shared folder:
// Start() names them and Stored() and Heard() read them back. Checks on them have to wait, since
// an answered request may not be written yet.
class UnderWine : public Exports {
 protected:
  // The program writes its files a moment after it answered.
  static bool Eventually(const std::function<bool()>& done) { return WaitFor(done, 3s); }
  std::unique_ptr<scalesim::SimProcess> Start(const std::string& address, std::vector<std::string> args) {
    // The same file has two spellings: Native() for the scale program and Local() for this
    // process. The lifetime limits how long the program runs.
    args.insert(args.end(), {"--address", address, "--lifetime-ms", "30000", "--blocks-file",
                             shared_.Native(address + ".blocks"), "--transcript-file",
                             shared_.Native(address + ".transcript")});
    auto sim = std::make_unique<scalesim::SimProcess>(TOVEM_NATIVE_SIM, args);
    EXPECT_TRUE(sim->ready());
    return sim;
  }
  // Reads the file anew on each call, which is what lets Eventually() see later writes.
  StoredBlocks Stored(const std::string& address) { return StoredBlocks::Read(shared_.Local(address + ".blocks")); }
  // The older scale's table commands in the order they came, time syncs
  // left out.
  Pairs Heard(const std::string& address) {
    Pairs out;
    std::istringstream lines(ReadBytes(shared_.Local(address + ".transcript")));
    std::string line;
    while (std::getline(lines, line)) {
      // Keeps only lines that begin with this text, the messages coming in to the older scale; the
      // search is limited to position 0.
      if (line.rfind("<- oldscale ", 0) != 0) continue;
      const size_t at = line.find(" cmd ");
      int command = -1, param = -1;
      // Both numbers must be read, so a line without a command and parameter is skipped instead of
      // being counted as -1.
      if (at == std::string::npos || std::sscanf(line.c_str() + at, " cmd %d param %d", &command, &param) != 2) continue;
      if (!(command == 14 && param == 2)) out.emplace_back(command, param);
    }
    return out;
  }

  SharedDir shared_{"oldscale-tasks"};
};

TEST_F(UnderWine, KindOneTasksReachTheScale) {
  const std::string address = "127.0.0.236";
  auto sim = Start(address, {"--kind", "1"});
  const TovemHandle h = Device(address, "20");
  const Bytes label = Pattern(600, 4);
  // Written with the system's own decimal separator, and the discounts below with its regional
  // format, because the library reads these files under the settings of the system it runs on.
  const std::string plu = File("plu.txt", FivePluFile(TRegionalFormat::SystemDefault().DecimalSeparator));
  const std::string discount = File("discount.txt", TwoPeriodFile(TRegionalFormat::SystemDefault()));
  const std::string messages = File("messages.txt", TwoMessageFile());
  const std::string label_file = File("label.bin", Text(label));

  EXPECT_EQ(Run(0, [&] { return download_(h, 0, plu.c_str()); }), kTrue);
  EXPECT_EQ(HeardProgress(), Counting(2));
  EXPECT_EQ(Run(0, [&] { return download_(h, 1, discount.c_str()); }), kTrue);
  EXPECT_EQ(Run(1, [&] { return download_(h, 13, messages.c_str()); }), kTrue);
  EXPECT_EQ(Run(0, [&] { return label_format_(h, 2, label_file.c_str()); }), kTrue);
  EXPECT_EQ(Run(0, [&] { return label_format_(h, 8, label_file.c_str()); }), kFalse);
  EXPECT_EQ(Run(0, [&] { return label_upload_(h, 2, label_file.c_str()); }), kFalse);
  EXPECT_STREQ(upload_label_map_(h), "NULL");

  // The tasks above in the order they were called. The refused label 8, the refused upload and the
  // label map question add nothing to it.
  const Pairs heard = Then(Then(Then(Blocks(11, 0, 1, 2), Then({{0xB1, 0}}, Blocks(0xB0, 0, 1, 13))),
                                Then({{14, 27}}, Blocks(98, 0, 1, 2))),
                           Blocks(0x90, 2, 256, 3));
  // Prints the commands last seen, since a plain timeout would not say which one was missing.
  EXPECT_TRUE(Eventually([&] { return Heard(address) == heard; })) << ::testing::PrintToString(Heard(address));
  // The label was the last table sent, so once it is complete a single snapshot can serve for the
  // checks of the earlier tables.
  EXPECT_TRUE(Eventually([&] { return Stored(address).Pbus(0x90, 2, 256) == Padded(label); }));
  const StoredBlocks stored = Stored(address);
  EXPECT_EQ(HexText(stored.Pbus(11, 0, 1)), HexText(Padded(FivePluStream())));
  EXPECT_EQ(HexText(stored.Pbus(0xB0, 0, 1)), HexText(Padded(TwoPeriodStream())));
  EXPECT_EQ(HexText(stored.Pbus(98, 0, 1)), HexText(TwoMessageStream()));
}

TEST_F(UnderWine, ARefusedAnnouncementSendsNoBlock) {
  const std::string address = "127.0.0.238";
  auto sim = Start(address, {"--kind", "1", "--fault", "oldscale:refuse:0xB1:0:0:-1"});
  const TovemHandle h = Device(address, "21");
  const std::string discount = File("discount.txt", TwoPeriodFile(TRegionalFormat::SystemDefault()));
  EXPECT_EQ(Run(0, [&] { return download_(h, 1, discount.c_str()); }), kFalse);
  EXPECT_TRUE(Eventually([&] { return !Heard(address).empty(); }));
  // That nothing more comes cannot be waited for as a condition. Once the announcement has
  // appeared, this pause gives a wrongly sent block time to reach the transcript.
  std::this_thread::sleep_for(300ms);
  Pairs heard = Heard(address);
  // Repeats of the refused announcement are allowed, so neighbouring ones are merged; a discount
  // block after them would remain and fail the check.
  heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
  EXPECT_EQ(heard, (Pairs{{0xB1, 0}}));
}

TEST_F(UnderWine, KindTwoLabelFilesAndTheLabelMap) {
  const std::string address = "127.0.0.237";
  const Bytes label3 = Pattern(700, 21);
  // The same label map bytes as in the in-process test, so the expected text is again 1001, and an
  // upload reply tied to label 3 alone.
  auto sim = Start(address, {"--kind", "2", "--5003", "--viri", "--viri-upload-hex", "6031:01000005",
                             "--viri-upload-hex", "6020@3:" + Unspaced(HexText(label3))});
  const TovemHandle h = Device(address, "22");
  EXPECT_STREQ(upload_label_map_(h), "1001");
  const Bytes sent = Pattern(600, 8);
  const std::string file = File("label.bin", Text(sent));
  EXPECT_EQ(Run(0, [&] { return label_format_(h, 5, file.c_str()); }), kTrue);
  EXPECT_EQ(Run(1, [&] { return label_map_(h, 6, file.c_str()); }), kTrue);
  // Both labels are looked for in one snapshot. They went out in different modes and under
  // different commands, so each has its own table.
  EXPECT_TRUE(Eventually([&] {
    const StoredBlocks s = Stored(address);
    return s.Viri(0x981E, 5) == sent && s.Viri(0x981F, 6) == sent;
  }));
  const std::string out = shared_.Local("upload.bin");
  EXPECT_EQ(Run(0, [&] { return label_upload_(h, 3, out.c_str()); }), kTrue);
  // Turned into bytes and compared as hexadecimal text, so a difference can be read in the output.
  const std::string got = ReadBytes(out);
  EXPECT_EQ(HexText(Bytes(got.begin(), got.end())), HexText(label3));
}

#endif  // TOVEM_NATIVE_SIM

}  // namespace
}  // namespace tovem::testing
