/*
 * Drives a device's worker thread through queued requests, with the real task runner replaced by a
 * fake that records its calls. A request is written to the device's single slot, the worker takes
 * it on a polling pass, runs the matching entry of the fake and then reports through Oncomplete.
 * Hooks and completion callbacks run while the worker is held in them, which lets a test fix the
 * moment at which a second request, a cancel or a destruction arrives. To show that nothing more
 * happens, tests wait a few polling periods and count again.
 */
#include <gtest/gtest.h>

#include "host_api/device_file.h"
#include "host_api/work_thread.h"
#include "recorder.h"
#include "scale_comm/device_item.h"
#include "support.h"

namespace tovem::testing {
namespace {

// A device on its own with the fake task runner in its worker, and a count
// of the completions its worker reports.
class WorkerTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before the move, because the worker owns the list afterwards. The
  // swap is done before a request is queued, while the worker has not started.
  void SetUp() override {
    auto list = std::make_unique<FakeTaskList>();
    fake_ = list.get();
    Workthread(device_).SetTaskListForTests(std::move(list));
    device_.Oncomplete.Set([this](TDeviceItem&, bool result) {
      // Counted before on_complete_ runs, so a callback reads 1 during the first report and can
      // tell it from later ones.
      completions_.fetch_add(1);
      if (on_complete_) on_complete_(result);
    });
  }

  // Declared ahead of device_, so it is destroyed after it: the worker is stopped while the
  // private folder and the shortened waits still hold.
  PrivateHost host_;
  TDeviceItem device_{MakeWorkthread};
  FakeTaskList* fake_ = nullptr;
  std::atomic<int> completions_{0};
  std::function<void(bool)> on_complete_;
};

TEST_F(WorkerTest, TheFirstTaskStartsTheWorkerAndReportsOnce) {
  EXPECT_FALSE(Workthread(device_).Started());
  fake_->result = true;
  std::atomic<bool> reported{false};
  on_complete_ = [&](bool result) { reported = result; };
  device_.QueueTask(tcUploadPLUData, "u.txt", 0);
  ASSERT_TRUE(WaitFor([&] { return completions_.load() == 1; }));
  EXPECT_TRUE(reported.load());
  ASSERT_EQ(fake_->CallCount(), 1u);
  EXPECT_EQ(fake_->Calls()[0].code, tcUploadPLUData);
  EXPECT_EQ(fake_->Calls()[0].file, "u.txt");
  EXPECT_FALSE(Workthread(device_).Busy());
}

TEST_F(WorkerTest, ARequestQueuedFromTheCompletionCallbackRunsAtTheNextPass) {
  on_complete_ = [&](bool) {
    // Without this condition each completion would queue another request and the worker would
    // never come to rest.
    if (completions_.load() == 1) {
      // The slot is already free here, and queueing does not block.
      EXPECT_FALSE(Workthread(device_).Busy());
      device_.QueueTask(tcDownloadGroup, "g.txt", 0);
    }
  };
  device_.QueueTask(tcDownloadDepartment, "d.txt", 0);
  ASSERT_TRUE(WaitFor([&] { return completions_.load() == 2; }));
  auto calls = fake_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].code, tcDownloadGroup);
}

TEST_F(WorkerTest, ASecondRequestWithinOnePassReplacesThePendingOne) {
  on_complete_ = [&](bool) {
    if (completions_.load() == 1) {
      // The worker cannot poll while its callback runs: both land in one pass.
      device_.QueueTask(tcDownloadCountry, "first.txt", 0);
      device_.QueueTask(tcDownloadOrigin, "second.txt", 0);
    }
  };
  device_.QueueTask(tcDownloadPLUData, "p.txt", 0);
  ASSERT_TRUE(WaitFor([&] { return completions_.load() == 2; }));
  // Three shortened periods, 3 x 50 ms, give a wrongly kept first request the time to run and be
  // counted.
  std::this_thread::sleep_for(PollPeriod() * 3);
  EXPECT_EQ(completions_.load(), 2);
  auto calls = fake_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].code, tcDownloadOrigin);
  EXPECT_EQ(calls[1].file, "second.txt");
}

TEST_F(WorkerTest, ARequestQueuedWhileATaskRunsIsLostAndTheDeviceEndsIdle) {
  Gate gate;
  std::atomic<bool> ending{false};
  // Hold the task at its very end: it has already marked the device idle.
  fake_->after = [&](TDeviceItem&, const FakeTaskList::Call&) {
    ending = true;
    gate.Wait();
  };
  // Set by hand because QueueTask is called directly here, without the facade that would mark the
  // device.
  device_.setworkoption(twWork);
  device_.QueueTask(tcDownloadPLUData, "running.txt", 0);
  ASSERT_TRUE(WaitFor([&] { return ending.load(); }));
  EXPECT_EQ(device_.workoption(), twNULL);
  // The facade marks the device busy before it writes the slot.
  device_.setworkoption(twWork);
  device_.QueueTask(tcDownloadHotkey, "lost.txt", 0);
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return completions_.load() == 1; }));
  std::this_thread::sleep_for(PollPeriod() * 3);
  // The lost request gives no completion either, so a caller waiting for a second report would
  // wait in vain.
  EXPECT_EQ(completions_.load(), 1);
  EXPECT_EQ(fake_->CallCount(), 1u);
  // The lost request will never run, so the device must not stay busy.
  EXPECT_EQ(device_.workoption(), twNULL);
}

TEST_F(WorkerTest, CancelDoesNotEmptyTheSlot) {
  on_complete_ = [&](bool) {
    if (completions_.load() == 1) {
      device_.QueueTask(tcDownloadTaretbl, "t.txt", 0);
      // The cancel only raises a flag. The fake does not look at it, so the request queued just
      // before still runs and gives the second completion.
      device_.Cancel();
    }
  };
  device_.QueueTask(tcDownloadPLUData, "p.txt", 0);
  ASSERT_TRUE(WaitFor([&] { return completions_.load() == 2; }));
  EXPECT_EQ(fake_->Calls()[1].code, tcDownloadTaretbl);
  EXPECT_TRUE(device_.cancelled());  // left for the transfer engines to clear
}

TEST_F(WorkerTest, LabelCodesInTheSlotRunTheLabelEntries) {
  // The four label codes each reach an entry of their own, with the label from the slot. The last
  // two codes have no such entry and fall through to ExecuteTask, which takes no label, so their 9
  // is not compared.
  struct Case {
    TTaskCode code;
    int32_t label;
    const char* entry;
  } cases[] = {{tcDownloadLabelFormat, 0, "DownloadLabelFormat"},
               {tcDownloadLabelBakMap, 5, "DownloadLabelBakMap"},
               {tcDownloadLabelBakMapData, 6, "DownloadLabelBakMapData"},
               {tcUploadLabelBakMapData, 7, "UploadLabelBakMapData"},
               {static_cast<TTaskCode>(64), 9, "ExecuteTask"},
               {static_cast<TTaskCode>(59), 9, "ExecuteTask"}};
  // The completion count runs on across the cases. Waiting for the n-th report before queueing
  // again keeps a request from replacing the one before it in the slot.
  int n = 0;
  for (const Case& c : cases) {
    device_.QueueTask(c.code, "label.bin", c.label);
    ++n;
    ASSERT_TRUE(WaitFor([&] { return completions_.load() == n; }));
    FakeTaskList::Call call = fake_->Calls().back();
    EXPECT_EQ(call.entry, c.entry) << c.code;
    if (call.entry != "ExecuteTask") {
      EXPECT_EQ(call.label, c.label);
    }
    EXPECT_EQ(call.file, "label.bin");
  }
}

TEST_F(WorkerTest, AnExceptionInTheTaskRunnerCountsAsFalse) {
  fake_->result = true;
  // The throw leaves the fake before it can return its result of true, so the false that is
  // reported must come from the worker's handling of the exception.
  fake_->inside = [](TDeviceItem&, const FakeTaskList::Call&) { throw std::runtime_error("boom"); };
  // Neither value the callback writes, so a report that never came could not pass for false.
  std::atomic<int> result{-5};
  on_complete_ = [&](bool r) { result = r ? 1 : 0; };
  device_.QueueTask(tcDownloadPLUData, "p.txt", 0);
  ASSERT_TRUE(WaitFor([&] { return completions_.load() == 1; }));
  EXPECT_EQ(result.load(), 0);
}

TEST(WorkerStop, DestroyingDevicesEndsIdleAndNeverStartedWorkersPromptly) {
  PrivateHost host;
  // PrivateHost has cut the waits to a tenth. With a pass of 50 ms the limit of 400 ms below would
  // hold even if the sleep were not cut short.
  platform::tuning().reset();  // the real 500 ms pass
  auto facade = std::make_unique<TDevicefile>();
  TDeviceItem& idle = facade->AddDevice("1");
  facade->AddDevice("2");  // never started
  std::atomic<bool> done{false};
  idle.Oncomplete.Set([&](TDeviceItem&, bool) { done = true; });
  idle.QueueTask(tcDownloadPLUData, "p.txt", 0);
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  auto start = std::chrono::steady_clock::now();
  facade.reset();
  auto took = std::chrono::steady_clock::now() - start;
  // Far under one polling pass: stopping cuts the idle sleep short.
  EXPECT_LT(took, std::chrono::milliseconds(400));
}

TEST(WorkerStop, ARunningTaskIsCancelledAndEndsBeforeItsDeviceIsFreed) {
  PrivateHost host;
  auto device = std::make_unique<TDeviceItem>(MakeWorkthread);
  auto list = std::make_unique<FakeTaskList>();
  FakeTaskList* fake = list.get();
  // From here the device's worker owns the list, so the raw pointer must not be used once the
  // device is reset.
  Workthread(*device).SetTaskListForTests(std::move(list));
  std::atomic<bool> saw_cancel{false};
  std::atomic<bool> finished{false};
  fake->inside = [&](TDeviceItem& d, const FakeTaskList::Call&) {
    // A transfer loop polls the cancel flag between blocks.
    while (!d.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    saw_cancel = true;
    // Work that goes on after the cancel was seen. If the destructor did not wait for the task,
    // finished would still be false when it is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  };
  device->QueueTask(tcDownloadPLUData, "p.txt", 0);
  // The reset has to meet a task already under way; a request still in the slot might never reach
  // the fake.
  ASSERT_TRUE(WaitFor([&] { return fake->running.load(); }));
  device.reset();
  EXPECT_TRUE(saw_cancel.load());
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace tovem::testing
