// The host interface's edge cases that need no scale, through the exports of
// the built library.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "recorder.h"
#include "library_fixture.h"
#include "tovem_export_lists.h"
#include "wait_for.h"

namespace tovem::testing {
namespace {

constexpr const char* kNoScale = "no-scale";

// Longer than one polling pass of a worker.
constexpr std::chrono::milliseconds kMoreThanAPass{900};

class Api : public LoadedLibraryTest {
 protected:
  void SetUp() override {
    LoadedLibraryTest::SetUp();
    plu_ = TOVEM_GET(lib_, _DownloadPLUData);
    index_of_ = TOVEM_GET(lib_, _IndexOf);
    status_ = TOVEM_GET(lib_, _GetStatusInfo);
    label_map_ = TOVEM_GET(lib_, _UploadLabelMap);
  }
  // A host text that is no address: every task fails at identification at
  // once, before anything is bound or sent.
  void Configure(TovemHandle h, const char* id, TCompleteCallback complete = CompleteAndAct) {
    config_(h, kNoScale, "COM1", id, 9600, 0, RecordProgress, RecordError, complete);
  }

  TOVEM_FN(_DownloadPLUData) plu_ = nullptr;
  TOVEM_FN(_IndexOf) index_of_ = nullptr;
  TOVEM_FN(_GetStatusInfo) status_ = nullptr;
  TOVEM_FN(_UploadLabelMap) label_map_ = nullptr;
};

TEST_F(Api, DevicesAreFoundByTheirCurrentMachineIdAsText) {
  TovemHandle seven = add_("7");
  ASSERT_NE(seven, 0u);
  EXPECT_EQ(add_("7"), seven);
  TovemHandle oh_seven = add_("07");
  EXPECT_NE(oh_seven, seven);
  Configure(seven, "9");
  EXPECT_EQ(index_of_("7"), 0);
  EXPECT_EQ(add_("9"), seven);
  TovemHandle new_seven = add_("7");
  EXPECT_NE(new_seven, seven);
  EXPECT_NE(new_seven, oh_seven);
  // A null machine id is the empty text.
  EXPECT_EQ(add_(nullptr), add_(""));
}

TEST_F(Api, UnknownHandlesDoNothingAndReportNothing) {
  TovemHandle known = add_("1");
  const TovemHandle bogus = known + 8;
  // _Config with an unknown handle still replaces the callbacks.
  Configure(bogus, "x");
#define TOVEM_CHECK_FILE_TASK(name) EXPECT_EQ(TOVEM_GET(lib_, name)(bogus, "f.txt"), 0) << #name;
#define TOVEM_CHECK_PLAIN_TASK(name) EXPECT_EQ(TOVEM_GET(lib_, name)(bogus), 0) << #name;
#define TOVEM_CHECK_LABEL_TASK(name) EXPECT_EQ(TOVEM_GET(lib_, name)(bogus, 1, "l.bin"), 0) << #name;
  TOVEM_FILE_TASKS(TOVEM_CHECK_FILE_TASK)
  TOVEM_PLAIN_TASKS(TOVEM_CHECK_PLAIN_TASK)
  TOVEM_LABEL_TASKS(TOVEM_CHECK_LABEL_TASK)
  EXPECT_EQ(TOVEM_GET(lib_, _Download)(bogus, 0, "f"), 0);
  EXPECT_EQ(TOVEM_GET(lib_, _DownloadFont)(bogus, 0x9901, "f"), 0);
  EXPECT_EQ(TOVEM_GET(lib_, _UploadAccount)(bogus, "a", "b", "c"), 0);
  EXPECT_EQ(TOVEM_GET(lib_, _Downloadprogramme)(bogus, "fw"), 0);
  EXPECT_EQ(TOVEM_GET(lib_, _BackUp)(bogus, "b.zip"), 0);
  EXPECT_EQ(TOVEM_GET(lib_, _Connection)(bogus), 0);
  EXPECT_STREQ(status_(bogus), "NULL");
  EXPECT_STREQ(label_map_(bogus), "NULL");
  TOVEM_GET(lib_, _Cancel)(bogus);
  TOVEM_GET(lib_, _Cancel)(0);
  TOVEM_GET(lib_, _DeviceConfig)(1);
  TOVEM_GET(lib_, _Detectenable)(1);
  std::this_thread::sleep_for(kMoreThanAPass);
  EXPECT_EQ(Recorder::Get().Events().size(), 0u);
  // The callbacks that the unknown handle's _Config set serve the known device.
  plu_(known, "f.txt");
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 1; }));
  EXPECT_EQ(Recorder::Get().Of('c')[0].sender, known);
}

TEST_F(Api, TheLastConfigServesEveryDevice) {
  TovemHandle a = add_("1"), b = add_("2");
  // Before any _Config there are no callbacks: a task runs and reports nothing.
  EXPECT_EQ(plu_(a, "f.txt"), 0);
  ASSERT_TRUE(WaitFor([&] { return index_of_("1") == 0; }));
  std::this_thread::sleep_for(kMoreThanAPass);
  config_(a, kNoScale, "", "1", 9600, 0, nullptr, nullptr, nullptr);
  Configure(b, "2");
  plu_(a, "f.txt");
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 1; }));
  plu_(b, "f.txt");
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 2; }));
  auto done = Recorder::Get().Of('c');
  EXPECT_EQ(done[0].sender, a);
  EXPECT_EQ(done[1].sender, b);
}

TEST_F(Api, BusyIsMinusOneFromTheMomentATaskIsQueued) {
  TovemHandle h = add_("5");
  Configure(h, "5");
  std::atomic<TovemBool> queued{1}, busy{0};
  g_inside_completion = [&](TovemHandle device, TovemBool) {
    if (Recorder::Get().Count('c') != 1) return;
    // The slot is free and the worker cannot poll while we are in here.
    queued = plu_(device, "second.txt");
    busy = index_of_("5");
  };
  EXPECT_EQ(plu_(h, "first.txt"), 0);  // queued: false at once
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 2; }));
  EXPECT_EQ(queued.load(), 0);
  EXPECT_EQ(busy.load(), -1);  // true is all bits set, never 1
  EXPECT_EQ(Recorder::Get().Of('c')[1].a, 0);  // no scale: the task failed
  ASSERT_TRUE(WaitFor([&] { return index_of_("5") == 0; }));
}

TEST_F(Api, OnlyTheLowSixteenBitsOfTheModeSwitchCount) {
  TovemHandle h = add_("1");
  Configure(h, "1");
  auto check = TOVEM_GET(lib_, _RX4_SCALE_CHECK);
  // From inside a worker's completion, switch to single-thread mode with a
  // value whose low 16 bits are zero: the switch is off, so the next task
  // runs here at once and no second completion follows.
  std::atomic<TovemBool> direct{1};
  g_inside_completion = [&](TovemHandle device, TovemBool) {
    if (Recorder::Get().Count('c') != 1) return;
    multithread_(0x10000);
    direct = check(device, "f");
  };
  EXPECT_EQ(check(h, "f"), 0);
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 1; }));
  std::this_thread::sleep_for(kMoreThanAPass);
  EXPECT_EQ(direct.load(), 0);
  EXPECT_EQ(Recorder::Get().Count('c'), 1u);
  EXPECT_EQ(Recorder::Get().Of('c')[0].a, 0);  // the model check never succeeds
  // -1 switches it on again: the task is queued and reported.
  g_inside_completion = nullptr;
  multithread_(-1);
  EXPECT_EQ(check(h, "f"), 0);
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 2; }));
}

TEST_F(Api, SingleThreadTasksReportOnlyByTheirResultAndConnectionReportsBeforeItReturns) {
  TovemHandle h = add_("1");
  Configure(h, "1");
  multithread_(0);
  EXPECT_EQ(plu_(h, "f.txt"), 0);
  EXPECT_EQ(TOVEM_GET(lib_, _Download)(h, 0x10014, "f"), 0);
  EXPECT_EQ(index_of_("1"), 0);
  EXPECT_EQ(Recorder::Get().Count('c'), 0u);
  uint64_t caller = platform::CurrentThreadId();
  TovemBool connected = TOVEM_GET(lib_, _Connection)(h);
  auto done = Recorder::Get().Of('c');
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].a, connected);
  EXPECT_EQ(done[0].thread, caller);
  EXPECT_EQ(connected, 0);  // no scale
}

TEST_F(Api, StatusTextsBelongToTheCallingThreadAndExport) {
  TovemHandle h = add_("1");
  const char* status = status_(h);
  EXPECT_STREQ(status, "0,,0,0,,0,0,AA");
  const char* map = label_map_(h);
  EXPECT_STREQ(map, "NULL");
  std::thread([&] {
    EXPECT_STREQ(status_(h + 8), "NULL");
    EXPECT_STREQ(label_map_(h + 8), "NULL");
  }).join();
  EXPECT_STREQ(status, "0,,0,0,,0,0,AA");
  EXPECT_STREQ(map, "NULL");
}

TEST_F(Api, TheSpreadsheetExportNeedsNoDevice) {
  auto xls = TOVEM_GET(lib_, _ExportFileToXls);
  EXPECT_EQ(xls(nullptr), 0);
  EXPECT_EQ(xls("no-such-file.txt"), 0);
}

}  // namespace
}  // namespace tovem::testing
