/*
 * Exercises the pieces that move work between threads: the synchroniser queues, the stoppable
 * platform thread and the message queue, plus the ini reader. A call handed to a synchroniser from
 * another thread waits until the creating thread runs ProcessThreadMessages, so the tests pump in
 * a loop where a plain join would hang. The synchroniser tests start with FinalizeThreadx because
 * the queue registry is shared by the whole process and queues left from earlier work would upset
 * the counts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/ini_file.h"
#include "platform/message_queue.h"
#include "platform/synchronised_thread.h"
#include "platform/thread.h"
#include "support.h"

namespace tovem::testing {
namespace {

// The queue test constructs and destroys these without resuming them: construction alone registers
// a queue for the creating thread.
class Idle : public TThreadEx {
 protected:
  void Execute() override {
    while (SleepFor(std::chrono::milliseconds(1000))) {
    }
  }
};

TEST(Synchroniser, OneQueuePerCreatingThreadReleasedWhenThatThreadPumps) {
  FinalizeThreadx();
  auto a = std::make_unique<Idle>();
  auto b = std::make_unique<Idle>();
  auto c = std::make_unique<Idle>();
  // Three objects made by one thread share its queue, so the count is 1 and not 3.
  EXPECT_EQ(GetSynchronizerManager().SyncInfoCount(), 1u);
  std::unique_ptr<Idle> other;
  std::thread([&] { other = std::make_unique<Idle>(); }).join();
  EXPECT_EQ(GetSynchronizerManager().SyncInfoCount(), 2u);
  a.reset();
  b.reset();
  c.reset();
  // Released only once this thread dispatches the posted releases.
  EXPECT_EQ(GetSynchronizerManager().SyncInfoCount(), 2u);
  ProcessThreadMessages();
  EXPECT_EQ(GetSynchronizerManager().SyncInfoCount(), 1u);
  // The other thread is gone and never pumps: unloading frees its queue.
  other.reset();
  FinalizeThreadx();
  EXPECT_EQ(GetSynchronizerManager().SyncInfoCount(), 0u);
  // A repeated call with nothing left to free must be harmless.
  FinalizeThreadx();
}

TEST(Synchroniser, RunsInTheCreatingThreadAndHandsBackItsException) {
  FinalizeThreadx();
  TclThreadSynchronizer sync;
  uint64_t creator = platform::CurrentThreadId();
  uint64_t ran_in = 0;
  // The flag publishes the plain string error, which the worker writes before it sets done. ran_in
  // needs no such care, since this thread writes it while pumping.
  std::atomic<bool> done{false};
  std::string error;
  std::thread worker([&] {
    sync.Synchronize([&] { ran_in = platform::CurrentThreadId(); });
    try {
      sync.Synchronize([] { throw std::runtime_error("from the creator"); });
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    done = true;
  });
  // Joining the worker here instead would deadlock: both of its Synchronize calls wait for this
  // thread to dispatch them.
  while (!done.load()) {
    ProcessThreadMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_EQ(ran_in, creator);
  EXPECT_EQ(error, "from the creator");
  // From the creating thread itself the call runs at once.
  bool direct = false;
  sync.Synchronize([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(Synchroniser, OnTerminateRunsInTheCreatingThread) {
  FinalizeThreadx();
  class Quick : public TThreadEx {
   protected:
    void Execute() override {}
  } thread;
  uint64_t ran_in = 0;
  thread.OnTerminate = [&](TThreadEx&) { ran_in = platform::CurrentThreadId(); };
  thread.Resume();
  ASSERT_TRUE(WaitFor([&] {
    ProcessThreadMessages();
    return ran_in != 0;
  }));
  EXPECT_EQ(ran_in, platform::CurrentThreadId());
  thread.WaitFor();
}

TEST(PlatformThread, StopCutsASleepShortAndANeverStartedThreadJoinsAtOnce) {
  platform::Thread never;
  never.RequestStop();
  never.Join();
  EXPECT_FALSE(never.Started());

  platform::Thread t;
  std::atomic<bool> woke{false};
  ASSERT_TRUE(t.Start([&] {
    // Sleep returns false once a stop is requested, which ends the loop; otherwise the join below
    // would wait out the hour.
    while (t.Sleep(std::chrono::hours(1))) {
    }
    woke = true;
  }));
  EXPECT_TRUE(t.Start([] {}));  // a second start changes nothing
  auto start = std::chrono::steady_clock::now();
  t.RequestStop();
  t.Join();
  EXPECT_TRUE(woke.load());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(MessageQueue, AClosedQueueReleasesItsWaitingSender) {
  platform::MessageQueue queue;
  std::atomic<bool> released{false};
  std::thread sender([&] {
    try {
      queue.Send([] {});
    } catch (const std::runtime_error&) {
      released = true;
    }
  });
  // Gives the sender time to be waiting inside Send. Nobody calls Process meanwhile, so closing
  // the queue is what ends the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Close();
  sender.join();
  EXPECT_TRUE(released.load());
  int ran = 0;
  queue.Post([&] { ++ran; });
  EXPECT_EQ(queue.Process(), 0u);
  EXPECT_EQ(ran, 0);
}

TEST(IniFile, ReadsValuesAsTheSystemReaderDoes) {
  ScratchDir dir("host-api");
  auto path = dir.path() / "s.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "; comment\r\n[Main]\r\n  Name = \"quoted value\" \r\nnum=-12\r\nhex=$1F\r\nhex2=0x10\r\n"
           "big=2147483648\r\nneg=-2147483648\r\nnum=99\r\n[empty]\r\n";
  }
  platform::IniFile ini(path.string());
  EXPECT_EQ(ini.ReadString("main", "name", "x"), "quoted value");
  EXPECT_EQ(ini.ReadInteger("MAIN", "num", 0), -12);  // the first entry wins
  EXPECT_EQ(ini.ReadInteger("main", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("main", "hex2", 0), 16);
  // 2147483648 is one above the largest 32-bit signed value, so the default 7 comes back, while
  // -2147483648 on the next line just fits.
  EXPECT_EQ(ini.ReadInteger("main", "big", 7), 7);
  EXPECT_EQ(ini.ReadInteger("main", "neg", 0), INT32_MIN);
  EXPECT_EQ(ini.ReadInteger("main", "name", 5), 5);
  EXPECT_EQ(ini.ReadString("empty", "k", "dflt"), "dflt");
  platform::IniFile missing((dir.path() / "none.ini").string());
  EXPECT_EQ(missing.ReadInteger("debug", "open", 0), 0);
}

}  // namespace
}  // namespace tovem::testing
