/*
 * Exercises TDevicefile, which finds devices by handle, runs their tasks and passes progress,
 * errors and completions to the host's callbacks. In multithread mode RunTask queues the task for
 * the device's worker and returns false at once, and the result follows as a completion. With
 * multithread off the task runs within the call and its result is the return value, with no
 * completion. Many tests put a FakeTaskList in place of the real runner, and reports are read back
 * from the shared Recorder. Reports from a worker have to be awaited with WaitFor before they are
 * examined.
 */
#include <gtest/gtest.h>


#include "host_api/device_file.h"
#include "host_api/work_thread.h"
#include "recorder.h"
#include "scale_comm/device_item.h"
#include "support.h"

namespace tovem::testing {
namespace {

class FacadeTest : public ::testing::Test {
 protected:
  // The Recorder is shared by all tests in the process, so events left by an earlier test would
  // upset the counts.
  void SetUp() override {
    Recorder::Get().Clear();
    facade_ = std::make_unique<TDevicefile>();
  }
  void TearDown() override { facade_.reset(); }

  // Registers a device whose worker runs the fake task runner.
  TDeviceItem& AddFake(const std::string& id, FakeTaskList** fake) {
    TDeviceItem& d = facade_->AddDevice(id);
    auto list = std::make_unique<FakeTaskList>();
    *fake = list.get();
    // The worker owns the runner from here on. The raw pointer handed to the test was taken before
    // the move and is good only while the worker keeps that runner.
    Workthread(d).SetTaskListForTests(std::move(list));
    return d;
  }
  void Record() { facade_->SetCallbacks(RecordProgress, RecordError, RecordComplete); }

  // Declared before facade_, so it is in place before the facade is made and outlives it.
  PrivateHost host_;
  std::unique_ptr<TDevicefile> facade_;
};

TEST_F(FacadeTest, MachineIdsAreFoundByTheirCurrentTextExactly) {
  TDeviceItem& seven = facade_->AddDevice("7");
  EXPECT_EQ(&facade_->AddDevice("7"), &seven);
  EXPECT_NE(&facade_->AddDevice("07"), &seven);  // compared as text
  // Config renames the device from "7" to "9". The id "7" is then free, so the next AddDevice("7")
  // makes a new device instead of returning the old one.
  facade_->Config(seven.AppHandle(), "127.0.0.2", "COM1", "9", 9600, cmUDP);
  EXPECT_EQ(facade_->FindDevice("7"), nullptr);
  EXPECT_EQ(facade_->FindDevice("9"), &seven);
  TDeviceItem& again = facade_->AddDevice("7");
  EXPECT_NE(&again, &seven);
  // The three are the one now called "9", then "07", then the new "7", which therefore sits at
  // index 2.
  EXPECT_EQ(facade_->Devices().Count(), 3u);
  EXPECT_EQ(facade_->Devices().GetItem(2), &again);  // registration order
  // An empty id is an id like the others: the first call registers it and the second finds it. It
  // comes after the count because it adds a fourth device.
  EXPECT_EQ(&facade_->AddDevice(""), &facade_->AddDevice(""));
}

TEST_F(FacadeTest, HandlesAreComparedNeverFollowed) {
  TDeviceItem& d = facade_->AddDevice("1");
  EXPECT_EQ(facade_->Devices().FindByHandle(d.AppHandle()), &d);
  // Zero, a small number, one past a real handle and all bits set: code that used a handle as a
  // pointer would read bad memory here. An unknown handle gives false or "NULL", and Cancel and
  // Config simply do nothing.
  for (TovemHandle bogus : {TovemHandle(0), TovemHandle(1), d.AppHandle() + 1, ~TovemHandle(0)}) {
    EXPECT_EQ(facade_->Devices().FindByHandle(bogus), nullptr);
    EXPECT_FALSE(facade_->RunTask(bogus, tcDownloadPLUData, "f"));
    EXPECT_FALSE(facade_->DownloadLabelFormat(bogus, 1, "f"));
    EXPECT_FALSE(facade_->Downloadprogramme(bogus, "f"));
    EXPECT_FALSE(facade_->UploadAccount(bogus, "a", "b", "c"));
    EXPECT_FALSE(facade_->BackUp(bogus, "f"));
    EXPECT_FALSE(facade_->Connection(bogus));
    EXPECT_EQ(facade_->GetStatusInfo(bogus), "NULL");
    EXPECT_EQ(facade_->UploadLabelMap(bogus), "NULL");
    facade_->Cancel(bogus);
    facade_->Config(bogus, "h", "c", "m", 1, cmCOM);
  }
  // The real device was not touched by the calls above; a Config that reached it would have
  // changed the id to "m".
  EXPECT_EQ(d.machineid(), "1");
  EXPECT_FALSE(d.cancelled());
  EXPECT_EQ(Recorder::Get().Events().size(), 0u);
}

TEST_F(FacadeTest, ConfigSetsTheLinkSettingsWithFixedTimeoutAndRetries) {
  TDeviceItem& d = facade_->AddDevice("1");
  // These odd values show that the 1000 and 3 checked below are set by Config and are not just
  // what the device started with.
  d.settimeout(5);
  d.setRetryCnt(9);
  facade_->Config(d.AppHandle(), "10.0.0.5", "COM3", "42", 19200, cmCOM);
  EXPECT_EQ(d.host(), "10.0.0.5");
  EXPECT_EQ(d.commname(), "COM3");
  EXPECT_EQ(d.machineid(), "42");
  EXPECT_EQ(d.baudrate(), 19200);
  EXPECT_EQ(d.mode(), cmCOM);
  EXPECT_EQ(d.timeout(), 1000);
  EXPECT_EQ(d.RetryCnt(), 3);
}

// The upper half is dropped before the code is used: 0x10014 becomes 0x0014 and 0xFFFF003C becomes
// 0x003C. A value that already fits, such as 0x9901, passes unchanged.
TEST(TaskCodes, OnlyTheLowSixteenBitsOfAHostCodeCount) {
  EXPECT_EQ(TaskCodeFromHost(0x10000), tcDownloadPLUData);
  EXPECT_EQ(TaskCodeFromHost(0x10014), tcClearPLUData);
  EXPECT_EQ(TaskCodeFromHost(0xFFFF003Cu), tcDownloadLabelFormat);
  EXPECT_EQ(TaskCodeFromHost(0x9901), static_cast<TTaskCode>(0x9901));
}

// A device that has not run a task still has a summary, so a host can tell it from an unknown
// handle, which gives "NULL".
TEST_F(FacadeTest, StatusInfoOfAKnownDeviceIsTheDefaultSummary) {
  TDeviceItem& d = facade_->AddDevice("1");
  EXPECT_EQ(facade_->GetStatusInfo(d.AppHandle()), "0,,0,0,,0,0,AA");
}

TEST_F(FacadeTest, EveryDeviceReportsToTheCallbacksOfTheLastConfig) {
  FakeTaskList *fa, *fb;
  TDeviceItem& a = AddFake("1", &fa);
  TDeviceItem& b = AddFake("2", &fb);
  facade_->SetCallbacks(nullptr, nullptr, nullptr);
  facade_->RunTask(a.AppHandle(), tcDownloadPLUData, "f");  // no callbacks: runs, reports nothing
  // The call count alone does not show that the task has ended. Waiting for the worker to be idle
  // too keeps this first task from reporting through the callbacks set next, which would spoil the
  // count of two.
  ASSERT_TRUE(WaitFor([&] { return fa->CallCount() == 1 && !Workthread(a).Busy(); }));
  Record();
  facade_->RunTask(a.AppHandle(), tcDownloadPLUData, "f");
  facade_->RunTask(b.AppHandle(), tcDownloadPLUData, "f");
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 2; }));
  auto done = Recorder::Get().Of('c');
  std::vector<TovemHandle> senders{done[0].sender, done[1].sender};
  // The two workers may finish in either order, so both lists are sorted before they are compared.
  std::sort(senders.begin(), senders.end());
  std::vector<TovemHandle> expected{a.AppHandle(), b.AppHandle()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(senders, expected);
}

TEST_F(FacadeTest, CompletionIsMinusOneForTrueAndZeroForFalse) {
  FakeTaskList* fake;
  TDeviceItem& d = AddFake("1", &fake);
  Record();
  fake->result = true;
  EXPECT_FALSE(facade_->RunTask(d.AppHandle(), tcDownloadPLUData, "f"));  // queued: false at once
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 1; }));
  // Changed only after the first completion has arrived, so the first task cannot pick up the
  // second one's result.
  fake->result = false;
  facade_->RunTask(d.AppHandle(), tcDownloadPLUData, "f");
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 2; }));
  auto done = Recorder::Get().Of('c');
  EXPECT_EQ(done[0].a, -1);
  EXPECT_EQ(done[1].a, 0);
}

// Every status gives a progress event first. Status 2 stops there, 1 adds a completion of -1 and 0
// adds a completion of 0.
TEST_F(FacadeTest, StatusRecordsBecomeProgressAndCompletions) {
  TDeviceItem& d = facade_->AddDevice("1");
  Record();
  struct Case {
    int32_t status;
    int expect_completion;  // -1, 0, or 1 for none
  } cases[] = {{2, 1}, {1, -1}, {0, 0}};
  for (const Case& c : cases) {
    Recorder::Get().Clear();
    TUProgrammeEventAge e;
    e.Status = c.status;
    e.Position = 7;
    e.Total = 9;
    // The events are read straight after this call without waiting, because the callbacks run
    // before it returns.
    d.DoStatusEvent(e);
    auto events = Recorder::Get().Events();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 'p');
    EXPECT_EQ(events[0].a, 7);
    EXPECT_EQ(events[0].b, 9);
    if (c.expect_completion == 1) {
      EXPECT_EQ(events.size(), 1u);
    } else {
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[1].kind, 'c');
      EXPECT_EQ(events[1].a, c.expect_completion);
    }
  }
}

// The error code arrives in the event's a field and the second argument of DoProgress in b. Both
// events carry the device's handle as sender and keep the order of the calls.
TEST_F(FacadeTest, ProgressAndErrorsReachTheHostWithTheDeviceAsSender) {
  TDeviceItem& d = facade_->AddDevice("1");
  Record();
  d.DoProgress(3, 15000);
  d.DoError(50004);
  auto events = Recorder::Get().Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, 'p');
  EXPECT_EQ(events[0].sender, d.AppHandle());
  EXPECT_EQ(events[0].b, 15000);
  EXPECT_EQ(events[1].kind, 'e');
  EXPECT_EQ(events[1].a, 50004);
}

TEST_F(FacadeTest, SingleThreadTasksReturnTheirResultWithoutCompletion) {
  FakeTaskList* fake = new FakeTaskList;
  // Single-thread tasks use the facade's own runner, not the one AddFake gives to a device's
  // worker. The facade takes ownership, and the raw pointer stays with the test to set results and
  // read calls.
  facade_->SetTaskListForTests(std::unique_ptr<TTaskList>(fake));
  TDeviceItem& d = facade_->AddDevice("1");
  Record();
  facade_->SetMultithread(false);
  fake->result = true;
  EXPECT_TRUE(facade_->RunTask(d.AppHandle(), tcDownloadPLUData, "plu.txt"));
  fake->result = false;
  EXPECT_FALSE(facade_->RunTask(d.AppHandle(), tcClearPLUData, ""));
  EXPECT_EQ(d.workoption(), twNULL);
  ASSERT_EQ(fake->CallCount(), 2u);
  EXPECT_EQ(fake->Calls()[0].code, tcDownloadPLUData);
  EXPECT_EQ(fake->Calls()[0].file, "plu.txt");
  // A completion that should not come cannot be waited for, so the test allows two poll periods in
  // which a stray one would show up.
  std::this_thread::sleep_for(PollPeriod() * 2);
  EXPECT_EQ(Recorder::Get().Count('c'), 0u);
}

TEST_F(FacadeTest, ASingleThreadTaskFromInsideAnotherOnTheSameThreadIsRefused) {
  FakeTaskList* fake = new FakeTaskList;
  facade_->SetTaskListForTests(std::unique_ptr<TTaskList>(fake));
  TDeviceItem& d = facade_->AddDevice("1");
  TDeviceItem& other = facade_->AddDevice("2");
  facade_->SetMultithread(false);
  fake->result = true;
  // Starts as true, so the false checked later proves that the inner call was made and refused.
  bool inner_task = true;
  std::string inner_map;
  fake->inside = [&](TDeviceItem& dev, const FakeTaskList::Call&) {
    // Only the outer task makes nested requests. If one were wrongly accepted, the hook would run
    // again for the other device and return here instead of nesting further.
    if (&dev != &d) return;
    // What a host does from inside a progress callback.
    inner_task = facade_->RunTask(other.AppHandle(), tcDownloadPLUData, "x");
    inner_map = facade_->UploadLabelMap(other.AppHandle());
  };
  EXPECT_TRUE(facade_->RunTask(d.AppHandle(), tcDownloadPLUData, "f"));
  EXPECT_FALSE(inner_task);
  EXPECT_EQ(inner_map, "NULL");
  // Only the outer task reached the runner; the refused ones never got that far.
  EXPECT_EQ(fake->CallCount(), 1u);
  EXPECT_EQ(other.workoption(), twNULL);  // the refused task marks nothing
  // Another thread waits for the runner instead of being refused.
  fake->inside = nullptr;
  std::thread t([&] { inner_task = facade_->RunTask(other.AppHandle(), tcDownloadPLUData, "y"); });
  // The join also makes the thread's write to inner_task visible before it is read below.
  t.join();
  EXPECT_TRUE(inner_task);
}

TEST_F(FacadeTest, ConnectionReportsItsResultBeforeItReturnsInBothModes) {
  TDeviceItem& d = facade_->AddDevice("1");
  Record();
  for (bool multithread : {true, false}) {
    Recorder::Get().Clear();
    facade_->SetMultithread(multithread);
    // Compared with the thread that ran the completion callback. Connection reports on its
    // caller's thread even in multithread mode, so the event can be read at once without WaitFor.
    uint64_t caller = platform::CurrentThreadId();
    bool result = facade_->Connection(d.AppHandle());
    auto done = Recorder::Get().Of('c');
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].a, result ? -1 : 0);
    EXPECT_EQ(done[0].thread, caller);
    EXPECT_FALSE(result);  // no scale: an unconfigured device has no port to reach one
    EXPECT_FALSE(d.active());
  }
}

TEST_F(FacadeTest, LabelTasksAndFirmwareDoNotMarkTheDeviceBusyAtTheFacade) {
  FakeTaskList* fake;
  TDeviceItem& d = AddFake("1", &fake);
  facade_->SetCallbacks(nullptr, nullptr, CompleteAndAct);
  Gate gate;
  // Label tasks enter the runner through their own functions and stop at the gate, while tasks
  // that come through ExecuteTask pass straight on.
  fake->inside = [&](TDeviceItem&, const FakeTaskList::Call& call) {
    if (call.entry != "ExecuteTask") gate.Wait();
  };
  // Atomic because the completion callback sets them while the test thread waits; -1 means that a
  // sample was never taken.
  std::atomic<int> firmware_mark{-1}, general_mark{-1};
  // The completions drive the rest of the test. The label task's completion queues the firmware
  // task and samples the mark, the firmware's does the same with a general task, and the third
  // queues nothing, so the chain ends.
  g_inside_completion = [&](TovemHandle, TovemBool) {
    size_t n = Recorder::Get().Count('c');
    // Each request below stays pending until this callback returns.
    if (n == 1) {
      facade_->Downloadprogramme(d.AppHandle(), "fw.bin");
      firmware_mark = d.workoption();
    } else if (n == 2) {
      facade_->RunTask(d.AppHandle(), tcDownloadPLUData, "f");
      general_mark = d.workoption();
    }
  };
  // Hold the worker inside a label task; the device stays idle.
  facade_->DownloadLabelBakMap(d.AppHandle(), 3, "bak.bin");
  // Once this holds the worker is inside the runner, so the idle mark checked next is seen during
  // the label task and not before it.
  ASSERT_TRUE(WaitFor([&] { return fake->running.load(); }));
  EXPECT_EQ(d.workoption(), twNULL);
  gate.Open();
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 3; }));
  // The hook holds references to locals of this test, so it must not stay set after they are gone.
  g_inside_completion = nullptr;
  EXPECT_EQ(firmware_mark.load(), twNULL);
  EXPECT_EQ(general_mark.load(), twWork);  // a general task is busy from the moment it is queued
  auto calls = fake->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].entry, "DownloadLabelBakMap");
  EXPECT_EQ(calls[0].label, 3);
  EXPECT_EQ(calls[1].entry, "ExecuteTask");
  EXPECT_EQ(calls[1].code, tcDownloadprogramme);
  EXPECT_EQ(calls[2].code, tcDownloadPLUData);
}

// The three names are stored on the device and the task itself gets an empty file name, so a
// runner has to take them from file1, file2 and file3.
TEST_F(FacadeTest, UploadAccountKeepsItsThreeFilesAndRunsTheSalesLogTask) {
  FakeTaskList* fake = new FakeTaskList;
  facade_->SetTaskListForTests(std::unique_ptr<TTaskList>(fake));
  TDeviceItem& d = facade_->AddDevice("1");
  facade_->SetMultithread(false);
  facade_->UploadAccount(d.AppHandle(), "totals.txt", "lines.txt", "pay.txt");
  ASSERT_EQ(fake->CallCount(), 1u);
  EXPECT_EQ(fake->Calls()[0].code, tcUploadAccount);
  EXPECT_EQ(fake->Calls()[0].file, "");
  EXPECT_EQ(d.file1(), "totals.txt");
  EXPECT_EQ(d.file2(), "lines.txt");
  EXPECT_EQ(d.file3(), "pay.txt");
  facade_->BackUp(d.AppHandle(), "b.zip");
  EXPECT_EQ(fake->Calls()[1].code, tcBackUp);
}

TEST_F(FacadeTest, WithoutAScaleEveryTaskFailsAndLeavesTheDeviceIdle) {
  // The real task runner: an unconfigured device cannot be identified.
  TDeviceItem& d = facade_->AddDevice("1");
  Record();
  facade_->RunTask(d.AppHandle(), tcDownloadPLUData, "f");
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 1; }));
  EXPECT_EQ(Recorder::Get().Of('c')[0].a, 0);
  ASSERT_TRUE(WaitFor([&] { return d.workoption() == twNULL; }));
  // A label code through the general entry marks the device busy at the
  // facade; the label task itself never clears that mark, the worker does.
  facade_->RunTask(d.AppHandle(), TaskCodeFromHost(0x1003C), "label.bin");
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 2; }));
  EXPECT_EQ(d.workoption(), twNULL);
  // From here each call returns its own result, so the mark can be checked right after it without
  // waiting.
  facade_->SetMultithread(false);
  for (TTaskCode code : {tcDownloadPLUData, tcClearPLUData, tcUploadAccount, tcBackUp, tcDownloadprogramme,
                         tcRX4ScaleCheck, static_cast<TTaskCode>(0x9901)}) {
    EXPECT_FALSE(facade_->RunTask(d.AppHandle(), code, "f")) << code;
    EXPECT_EQ(d.workoption(), twNULL) << code;
  }
  // The label calls do not go through RunTask, so their failure results are checked separately:
  // false, or "NULL" for the map.
  EXPECT_FALSE(facade_->DownloadLabelFormat(d.AppHandle(), 0, "f"));
  EXPECT_FALSE(facade_->DownloadLabelBakMap(d.AppHandle(), 0, "f"));
  EXPECT_FALSE(facade_->DownloadLabelBakMapData(d.AppHandle(), 0, "f"));
  EXPECT_FALSE(facade_->UploadLabelBakMapData(d.AppHandle(), 0, "f"));
  EXPECT_EQ(facade_->UploadLabelMap(d.AppHandle()), "NULL");
  EXPECT_FALSE(d.active());
}

}  // namespace
}  // namespace tovem::testing
