// _Connection through the exports of the built library, loaded as a host
// program loads it: identification of a simulated scale, the completion
// callback heard in the caller's thread before the export returns, the
// closing time sync, and a connection test that finds the device's link in
// use by a running task.
//
// The library keeps test knobs of its own, so this program hands them over
// in its environment before the first load: the library's P-Bus endpoint on
// the program's first loopback address (127.0.0.1 under wine, which binds
// every other loopback address as all addresses), waits at a fifth of their
// length. Simulated scales sit on the block's next three addresses in this
// process, and on the three after them as native processes for the Windows
// build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "library_fixture.h"
#include "loopback_block.h"
#include "process_environment.h"
#include "recorder.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "sim_pbus.h"
#include "sim_process.h"
#include "wait_for.h"

namespace tovem::testing {
namespace {

using namespace std::chrono_literals;

class ConnectionEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", LoadedLibraryAddress());
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "20");
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new ConnectionEnv);

class Connection : public LoadedLibraryTest {
 protected:
  void SetUp() override {
    LoadedLibraryTest::SetUp();
    connection_ = TOVEM_GET(lib_, _Connection);
    status_ = TOVEM_GET(lib_, _GetStatusInfo);
    index_of_ = TOVEM_GET(lib_, _IndexOf);
  }
  TovemHandle Device(const std::string& host, const char* id = "1") {
    TovemHandle h = add_(id);
    config_(h, host.c_str(), "", id, 9600, 0, RecordProgress, RecordError, CompleteAndAct);
    return h;
  }

  TOVEM_FN(_Connection) connection_ = nullptr;
  TOVEM_FN(_GetStatusInfo) status_ = nullptr;
  TOVEM_FN(_IndexOf) index_of_ = nullptr;
};

// What a kind-2 scale at `address` tells about itself.
[[maybe_unused]] scalesim::PBusScaleSetup Kind2(const std::string& address) {
  scalesim::PBusScaleSetup s;
  s.address = address;
  s.config.kind = 2;
  s.with_5003 = 1;  // hears the cloud port and stays silent there
  s.config.fields.machine_id = 4321;
  s.config.fields.name = "CONN SCALE";
  return s;
}

// Checks one _Connection call: its result, and exactly one completion with
// the same value, heard in the caller's thread before the call returned.
void ExpectConnection(TOVEM_FN(_Connection) connection, TovemHandle h, TovemBool expected) {
  Recorder::Get().Clear();
  uint64_t caller = platform::CurrentThreadId();
  TovemBool result = connection(h);
  auto done = Recorder::Get().Of('c');
  EXPECT_EQ(result, expected);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].sender, h);
  EXPECT_EQ(done[0].a, result);
  EXPECT_EQ(done[0].thread, caller);
}

#ifndef _WIN32

TEST_F(Connection, AScaleThatIdentifiesIsConnectedInBothModes) {
  scalesim::PBusScale scale(Kind2(ScaleAddress(1)));
  TovemHandle h = Device(ScaleAddress(1));
  EXPECT_STREQ(status_(h), "0,,0,0,,0,0,AA");
  for (int32_t multithread : {1, 0}) {
    SCOPED_TRACE(multithread);
    multithread_(multithread);
    ExpectConnection(connection_, h, -1);
  }
  // The identity became the device's: its status and its machine id.
  EXPECT_STREQ(status_(h), "4321,CONN SCALE,7,1,127.0.0.10,0,0,AA");
  EXPECT_EQ(add_("4321"), h);
  EXPECT_EQ(index_of_("4321"), 0);  // the test never marks the device busy
  // Every test identified once and closed with the time sync.
  auto& t = scale.transcript();
  EXPECT_EQ(t.Count(scalesim::Incoming("pbus", 14, 3, "udp:5001")), 2u);
  ASSERT_TRUE(t.WaitFor(scalesim::Incoming("pbus", 14, 2, "udp:5001"), 2, 2s));
  auto events = t.Find(scalesim::Incoming("pbus", 14, -1, "udp:5001"));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back().param, 2);
  // No error was reported on the way.
  EXPECT_EQ(Recorder::Get().Count('e'), 0u);
}

TEST_F(Connection, NoScaleGivesFalseWithItsCompletion) {
  TovemHandle h = Device(ScaleAddress(2));
  ExpectConnection(connection_, h, 0);
  // A host text that is no address fails before anything is sent.
  TovemHandle named = Device("scale-1", "2");
  ExpectConnection(connection_, named, 0);
}

TEST_F(Connection, FindsTheLinkOfARunningTaskTakenAndLeavesItAlone) {
  // The task's identification is held up at the scale, so the task holds
  // the device's link while the host tests the connection.
  scalesim::PBusScale scale(Kind2(ScaleAddress(3)));
  scalesim::FaultRule slow;
  slow.fault = scalesim::Fault::kDelay;
  slow.command = 14;
  slow.param = 3;
  slow.value = 150;  // under the shortened reply wait of 200 ms
  scale.sim().AddRule(slow);
  TovemHandle h = Device(ScaleAddress(3));
  auto plu = TOVEM_GET(lib_, _DownloadPLUData);
  EXPECT_EQ(plu(h, "plu.txt"), 0);  // queued
  auto& t = scale.transcript();
  ASSERT_TRUE(t.WaitFor(scalesim::Incoming("pbus", 14, 3, "udp:5001"), 1, 5s));
  // Now the task waits for the identify reply.
  uint64_t caller = platform::CurrentThreadId();
  auto start = std::chrono::steady_clock::now();
  TovemBool result = connection_(h);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, 0);
  EXPECT_LT(took, 100ms);  // refused at once, no identification of its own
  auto done = Recorder::Get().Of('c');
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].a, 0);
  EXPECT_EQ(done[0].thread, caller);
  // The task ends on its own: one identification, one closing time sync.
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') == 2; }));
  EXPECT_EQ(index_of_("4321"), 0);
  EXPECT_EQ(t.Count(scalesim::Incoming("pbus", 14, 3)), 1u);
  EXPECT_EQ(t.Count(scalesim::Incoming("pbus", 14, 1, "udp:5001")), 1u);
  ASSERT_TRUE(t.WaitFor(scalesim::Incoming("pbus", 14, 2), 1, 2s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(t.Count(scalesim::Incoming("pbus", 14, 2)), 1u);
  // Once the task has ended the device is free again.
  scale.sim().ClearRules();
  ExpectConnection(connection_, h, -1);
}

#endif  // !_WIN32

#ifdef TOVEM_NATIVE_SIM

TEST_F(Connection, UnderWineAScaleThatIdentifiesIsConnected) {
  scalesim::SimProcess sim(TOVEM_NATIVE_SIM, {"--kind", "2", "--address", ScaleAddress(4), "--5003", "--machine-id",
                                              "4321", "--name", "CONN SCALE", "--lifetime-ms", "8000"});
  ASSERT_TRUE(sim.ready());
  TovemHandle h = Device(ScaleAddress(4));
  for (int32_t multithread : {1, 0}) {
    SCOPED_TRACE(multithread);
    multithread_(multithread);
    ExpectConnection(connection_, h, -1);
  }
  EXPECT_STREQ(status_(h), "4321,CONN SCALE,7,1,127.0.0.10,0,0,AA");
  EXPECT_EQ(add_("4321"), h);
}

TEST_F(Connection, UnderWineNoScaleGivesFalseWithItsCompletion) {
  TovemHandle h = Device(ScaleAddress(5));
  ExpectConnection(connection_, h, 0);
}

#endif  // TOVEM_NATIVE_SIM

}  // namespace
}  // namespace tovem::testing
