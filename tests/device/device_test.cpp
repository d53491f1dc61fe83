// The device item against a simulated scale over UDP: settings written
// through to its parts, open by kind, close, cancel of an identification,
// the engines' own errors, and the link lock that keeps a connection test or
// label-map request away from a running task's link.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_block.h"
#include "recorder.h"
#include "host_api/device_file.h"
#include "host_api/task_list.h"
#include "host_api/work_thread.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "platform/tuning.h"
#include "scale_comm/device_item.h"
#include "scale_comm/firmware_updater.h"
#include "scale_comm/identification.h"
#include "scale_comm/pbus_scale.h"
#include "scale_comm/viri_link.h"
#include "sim_firmware.h"
#include "sim_pbus.h"
#include "skips.h"
#include "device_events.h"
#include "wait_for.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using tovem::testing::DeviceEvents;
using tovem::testing::WaitFor;
using scalesim::Incoming;

// Kinds 1, 2 and 3 are the ones the open test expects to come back as soOLDKV9, soQ8KV9 and
// soQ8NB6. Only the setup is returned; the test builds the scale from it and so decides how long
// it runs.
scalesim::PBusScaleSetup Scale(const std::string& address, int kind) {
  scalesim::PBusScaleSetup s;
  s.address = address;
  s.config.kind = kind;
  s.with_5003 = kind == 3 ? -1 : 1;  // kinds 1 and 2 hear the cloud port and stay silent
  return s;
}

// Call this before Open. The short timeout and single retry keep the tests without an answer
// quick. The port is not set, so the link keeps its default of 5002.
void ConfigureUdp(TDeviceItem& d, const std::string& host) {
  d.sethost(host);
  d.setmode(cmUDP);
  d.settimeout(200);
  d.setRetryCnt(1);
}

// ---------------------------------------------------------------- settings

TEST(DeviceSettings, RatesTheOlderScalesKnowReachTheirLinkToo) {
  TDeviceItem d;
  // The rows depend on their order, because one device takes them all. A rate the older link does
  // not know leaves its previous one in place: 4800 after 57600 still gives tbr57600, and 0 after
  // 115200 still gives tbr115200. The VIRI link stores whatever number it is given, even -1.
  struct Case {
    int32_t baud;
    TBaudRate pbus;  // expected afterwards
  } cases[] = {{57600, tbr57600}, {4800, tbr57600}, {19200, tbr19200}, {115200, tbr115200},
               {0, tbr115200},    {9600, tbr9600},  {38400, tbr38400}, {-1, tbr38400}};
  for (const Case& c : cases) {
    d.setbaudrate(c.baud);
    EXPECT_EQ(d.baudrate(), c.baud);
    EXPECT_EQ(d.Link().BaudRate(), c.baud);
    EXPECT_EQ(d.Busscale().BaudRate(), c.pbus) << c.baud;
  }
}

TEST(DeviceSettings, EverySettingIsTheLinksAndTheModeChoosesTheOlderScalesTransport) {
  TDeviceItem d;
  d.setmode(cmCOM);
  EXPECT_EQ(d.Link().Mode(), cmCOM);
  EXPECT_EQ(d.Busscale().Mode(), tmRS232);
  d.setmode(cmUDP);
  EXPECT_EQ(d.mode(), cmUDP);
  EXPECT_EQ(d.Busscale().Mode(), tmTCPIP);
  d.sethost("10.1.2.3");
  d.setcommname("COM7");
  EXPECT_EQ(d.Link().Host(), "10.1.2.3");
  EXPECT_EQ(d.Busscale().Host(), "10.1.2.3");
  EXPECT_EQ(d.Link().CommName(), "COM7");
  EXPECT_EQ(d.Busscale().CommName(), "COM7");
  // These four are checked on the VIRI link alone; host and port name above must reach both parts.
  d.settimeout(1234);
  d.setRetryCnt(5);
  d.setPort(6000);
  d.setmachineid("77");
  EXPECT_EQ(d.Link().Timeout(), 1234);
  EXPECT_EQ(d.Link().RetryCount(), 5);
  EXPECT_EQ(d.Link().Port(), 6000);
  EXPECT_EQ(d.Link().GetMachineId(), "77");
  EXPECT_EQ(d.machineid(), "77");
  // The link's own defaults until the host configures the device.
  TDeviceItem fresh;
  EXPECT_EQ(fresh.timeout(), 500);
  EXPECT_EQ(fresh.RetryCnt(), 3);
  EXPECT_EQ(fresh.Port(), 5002);
  EXPECT_EQ(fresh.mode(), cmCOM);
  EXPECT_EQ(fresh.workoption(), twNULL);
  EXPECT_FALSE(fresh.active());
  EXPECT_FALSE(fresh.cancelled());
}

TEST(DeviceSettings, TheHandleIsTheDevicesAddressAsTheRegistryHandsItOut) {
  TDevicefile facade;
  TDeviceItem& d = facade.AddDevice("3");
  EXPECT_EQ(d.AppHandle(), reinterpret_cast<uintptr_t>(&d));
  EXPECT_EQ(facade.Devices().FindByHandle(d.AppHandle()), &d);
  // A second AddDevice with the same id returns the existing object. Since the handle is the
  // object's address, a new object would leave the host with a handle to a different device.
  EXPECT_EQ(&facade.AddDevice("3"), &d);
}

// ---------------------------------------------------------------- open and close

TEST(DeviceOpen, IdentifiesPausesAndConnectsByKind) {
  SKIP_UNDER_WINE();
  // An older scale opens its P-Bus connection, the others the VIRI link.
  struct Case {
    int kind;
    TScaleOption want;
    bool link_connected;
    bool busscale_active;
  } cases[] = {{2, soQ8KV9, true, false}, {3, soQ8NB6, true, false}, {1, soOLDKV9, false, true}};
  // Scale and device are built inside the loop, so both are gone before the next case takes the
  // same address. The device is declared after the scale and is therefore destroyed first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    scalesim::PBusScale scale(Scale(ScaleAddress(1), c.kind));
    TDeviceItem d;
    DeviceEvents events(d);
    ConfigureUdp(d, ScaleAddress(1));
    d.Open();
    // Taken as soon as Open returns, so the distance to the scale's last answer contains the whole
    // pause.
    auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(d.active());
    EXPECT_EQ(d.DeviceKind(), c.want);
    EXPECT_EQ(d.DeviceInformation().Kind, c.want);
    EXPECT_EQ(d.Link().Connected(), c.link_connected);
    EXPECT_EQ(d.Busscale().Active(), c.busscale_active);
    // The pause comes after the scale's last answer to identification.
    auto answers = scale.transcript().Find(scalesim::Outgoing("pbus"));
    ASSERT_FALSE(answers.empty());
    // The bound follows platform::scaled rather than a fixed 200 ms; the 2 ms allow for clock
    // differences between the two time stamps.
    EXPECT_GE(opened - answers.back().at, platform::scaled(200ms) - 2ms);
    if (c.kind == 2) {
      EXPECT_EQ(d.machineid(), "12345");
    }
    // No time sync may have arrived yet, otherwise the wait after Close could be met by one that
    // Open had sent.
    EXPECT_EQ(scale.transcript().Count(Incoming("pbus", 14, 2)), 0u);
    d.Close();
    EXPECT_FALSE(d.active());
    EXPECT_FALSE(d.Link().Connected());
    EXPECT_FALSE(d.Busscale().Active());
    // Closing sends the time sync, whichever connection was open.
    EXPECT_TRUE(scale.transcript().WaitFor(Incoming("pbus", 14, 2), 1, 2s));
    // The identification stays readable after the close.
    EXPECT_EQ(d.DeviceKind(), c.want);
    EXPECT_TRUE(events.errors().empty());
  }
}

TEST(DeviceOpen, AnActiveDeviceIsNotIdentifiedAgain) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(2), 2));
  TDeviceItem d;
  ConfigureUdp(d, ScaleAddress(2));
  d.Open();
  ASSERT_TRUE(d.active());
  d.Open();
  EXPECT_TRUE(d.active());
  // The count of 14/3 requests stands for the number of identifications: two Opens in a row make
  // one, and the Open after a Close makes the second.
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", 14, 3)), 1u);
  d.Close();
  // Every task identifies afresh.
  d.Open();
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", 14, 3)), 2u);
  d.Close();
}

TEST(DeviceOpen, WithoutAScaleTheDeviceStaysClosedAndTheEnginesRaiseOne) {
  SKIP_UNDER_WINE();
  TDeviceItem d;
  DeviceEvents events(d);
  ConfigureUdp(d, ScaleAddress(3));
  d.Open();
  EXPECT_FALSE(d.active());
  EXPECT_EQ(d.DeviceKind(), soNULL);
  // Identification may report errors of its own here, so the list need not be empty; only the ids
  // 1 and 2, which the engines raise, are ruled out.
  for (int32_t id : events.errors()) EXPECT_TRUE(id != 1 && id != 2) << id;  // the device itself raises nothing
  // Dropping what Open reported lets the comparison below count the engine calls alone.
  events.Clear();
  std::vector<uint8_t> out, stream(600, 0x11);
  EXPECT_FALSE(d.SendStream(0x982E, stream));
  EXPECT_FALSE(d.ReceiveStream(0x602E, out));
  EXPECT_FALSE(d.ExchangeStream(0xA004, out, ';', stream));
  EXPECT_FALSE(d.RunCommand(0x9830));
  EXPECT_FALSE(d.RequestReply(0x6031, out));
  // One error with id 1 for each of the five calls. The parentheses matter: braces would make a
  // list of the two values 5 and 1.
  EXPECT_EQ(events.errors(), std::vector<int32_t>(5, 1));
  EXPECT_EQ(events.progress_count(), 0u);
  EXPECT_TRUE(out.empty());
  d.Close();
  EXPECT_FALSE(d.active());
}

TEST(DeviceOpen, CodesMissingFromTheCatalogueRaiseTwo) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(4), 2));
  TDeviceItem d;
  DeviceEvents events(d);
  ConfigureUdp(d, ScaleAddress(4));
  d.Open();
  // The device has to be open, since calls on a closed one raise 1 and would hide the 2 expected
  // here.
  ASSERT_TRUE(d.active());
  std::vector<uint8_t> out, stream(10, 1);
  EXPECT_FALSE(d.SendStream(0x1234, stream));
  EXPECT_FALSE(d.ReceiveStream(0x1234, out));
  EXPECT_FALSE(d.ExchangeStream(0x1234, out, std::nullopt, stream));
  EXPECT_FALSE(d.RunCommand(0x1234));
  EXPECT_FALSE(d.RequestReply(0x1234, out));
  EXPECT_EQ(events.errors(), std::vector<int32_t>(5, 2));
  d.Close();
}

TEST(DeviceCancel, EndsAnIdentificationInProgressAndIsForgottenAtTheNextOpen) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(5), 2));
  scalesim::FaultRule silent;
  silent.fault = scalesim::Fault::kDrop;
  // The rule names no command, so identification gets no answer at all. The transcript still
  // records the requests, which the wait below relies on.
  scale.sim().AddRule(silent);
  TDeviceItem d;
  ConfigureUdp(d, ScaleAddress(5));
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread task([&] {
    d.Open();
    done = true;
  });
  // Cancel must come after Open has begun: one made earlier is forgotten when Open starts, as the
  // second half of this test shows. A request seen at the scale proves that identification is
  // under way.
  ASSERT_TRUE(scale.transcript().WaitFor(Incoming("pbus", 14, 1), 1, 5s));
  cancelled_at = std::chrono::steady_clock::now();
  d.Cancel();  // from another thread than the task's; only signals
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 2s));
  auto took = std::chrono::steady_clock::now() - cancelled_at;
  task.join();
  // 150 ms is less than the 200 ms timeout, so the wait has to be ended by the signal and not by
  // running out.
  EXPECT_LT(took, 150ms);
  EXPECT_FALSE(d.active());
  EXPECT_TRUE(d.cancelled());
  d.Close();
  // A cancel made while no task runs is forgotten where the next one opens.
  scale.sim().ClearRules();
  // The flag is still set from the first cancel as well; the next Open has to clear it in the
  // device and in its link.
  d.Cancel();
  d.Open();
  EXPECT_TRUE(d.active());
  EXPECT_FALSE(d.cancelled());
  EXPECT_FALSE(d.Link().Cancelled());
  d.Close();
}

TEST(DeviceFirmware, ACancelReachesTheUpdaterAndAnUnreadableFileTravelsToTheCaller) {
  TDeviceItem d;
  std::atomic<int> statuses{0};
  d.Onstatusevent.Set([&](TDeviceItem&, const TUProgrammeEventAge&) { ++statuses; });
  // The device was never opened, yet the cancel has to reach the updater and the older scale's
  // part, not just the link.
  d.Cancel();
  EXPECT_TRUE(d.Updater().Terminate());
  EXPECT_TRUE(d.Busscale().Cancelled());
  // The task runner turns the error into a failed task.
  EXPECT_THROW(d.DownloadProgramme("no-such-firmware.bin"), std::exception);
  EXPECT_FALSE(d.active());
  EXPECT_EQ(statuses.load(), 0);
}

// A small plain image whose page count and sum check out.
std::vector<uint8_t> FirmwareImage(int pages) {
  // Needs at least 33 pages, because the page count is written at byte 8192, the start of page 32.
  // The 40 pages used below give 10240 bytes.
  std::vector<uint8_t> b(static_cast<size_t>(pages) * 256);
  // The term i >> 8 makes the pages differ. 7 * 256 is a multiple of 256, so without it each page
  // would repeat the first; with it byte 0 is 1 and byte 256 is 2.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 1 + (i >> 8));
  b[8192] = static_cast<uint8_t>(pages >> 8);
  b[8193] = static_cast<uint8_t>(pages);
  uint32_t sum = 0;
  // The sum runs from byte 8192 to just before its own two bytes, so the page count is part of it
  // and must be written first.
  for (size_t i = 8192; i < b.size() - 2; ++i) sum += b[i];
  // Only the low 16 bits are kept, low byte first, whereas the page count above is stored high
  // byte first.
  b[b.size() - 2] = static_cast<uint8_t>(sum);
  b[b.size() - 1] = static_cast<uint8_t>(sum >> 8);
  return b;
}

TEST(DeviceFirmware, ClosesAnOpenDeviceAndHandsEveryStatusRecordOnAsItsOwn) {
  SKIP_UNDER_WINE();
  scalesim::FirmwareScaleSetup setup;
  setup.address = ScaleAddress(6);
  setup.pbus.kind = 2;
  setup.with_5003 = 1;
  scalesim::FirmwareScale scale(setup);
  const std::string file = platform::JoinPath(platform::HostExeDir(), "device-fw.bin");
  {
    const std::vector<uint8_t> image = FirmwareImage(40);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the download reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
  }
  TDeviceItem d;
  ConfigureUdp(d, ScaleAddress(6));
  std::mutex m;
  std::vector<TUProgrammeEventAge> records;
  std::vector<TDeviceItem*> senders;
  d.Onstatusevent.Set([&](TDeviceItem& sender, const TUProgrammeEventAge& e) {
    std::lock_guard<std::mutex> lock(m);
    records.push_back(e);
    senders.push_back(&sender);
  });
  d.Open();
  ASSERT_TRUE(d.active());
  ASSERT_TRUE(d.Link().Connected());
  // Called on an open device on purpose: the test never calls Close, so the single time sync found
  // below comes from the download itself.
  EXPECT_TRUE(d.DownloadProgramme(file));
  EXPECT_FALSE(d.active());
  EXPECT_FALSE(d.Link().Connected());
  // The device's own link was closed (its time sync went) before the
  // updater's start frame.
  auto sync = scale.transcript().Find(Incoming("pbus", 14, 2));
  auto frames = scale.transcript().Find(scalesim::Incoming("firmware"));
  ASSERT_EQ(sync.size(), 1u);
  ASSERT_FALSE(frames.empty());
  // Equal stamps are accepted, as both frames may fall on the same clock tick.
  EXPECT_LE(sync.front().at, frames.front().at);
  EXPECT_EQ(scale.loader().state().resets, 1);
  std::lock_guard<std::mutex> lock(m);
  // Ten records for 40 pages: an opening one, one for each of the 8 pages from page 32 on, and a
  // closing one.
  ASSERT_EQ(records.size(), 1u + (40 - 32) + 1u);
  for (TDeviceItem* s : senders) EXPECT_EQ(s, &d);
  EXPECT_EQ(records.front().Status, 2);
  EXPECT_EQ(records.back().Status, 1);
  // Positions count from the start of the image, so the last is 40 and not 8.
  EXPECT_EQ(records.back().Position, 40);
}

// ---------------------------------------------------------------- link lock

// The real task runner holds the device's link from its open to its close;
// a scale that answers identification late keeps it there for a while.
class LinkLock : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder is shared by the whole process and would still hold completions from an earlier
    // test.
    testing::Recorder::Get().Clear();
    facade_.SetCallbacks(testing::RecordProgress, testing::RecordError, testing::RecordComplete);
  }
  // Delays the answer to the 14/3 request by 150 ms. That stays under the 200 ms timeout, so
  // identification still succeeds, while the link is held long enough for another caller to run
  // into it.
  TDeviceItem& SlowScaleDevice(scalesim::PBusScale& scale, const std::string& address) {
    scalesim::FaultRule slow;
    slow.fault = scalesim::Fault::kDelay;
    slow.command = 14;
    slow.param = 3;
    slow.value = 150;
    scale.sim().AddRule(slow);
    TDeviceItem& d = facade_.AddDevice("1");
    facade_.Config(d.AppHandle(), address, "", "1", 9600, cmUDP);
    d.settimeout(200);
    return d;
  }
  // Outlives the scale, which is local to the test body, so a test has to see its task finished
  // before it returns.
  TDevicefile facade_;
};

TEST_F(LinkLock, ConnectionTestAndLabelMapLeaveARunningTasksLinkAlone) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(1), 2));
  TDeviceItem& d = SlowScaleDevice(scale, ScaleAddress(1));
  facade_.RunTask(d.AppHandle(), tcDownloadPLUData, "plu.txt");
  auto& t = scale.transcript();
  // From here the task waits for the delayed answer and holds the link; the calls below must be
  // made within that time.
  ASSERT_TRUE(t.WaitFor(Incoming("pbus", 14, 3), 1, 5s));
  EXPECT_EQ(d.LinkHolder(), TDeviceItem::TLinkHolder::Task);
  EXPECT_FALSE(facade_.Connection(d.AppHandle()));
  auto done = testing::Recorder::Get().Of('c');
  // A single completion, that of the refused connection test, also shows that the task has not
  // ended yet. The label map request adds none, so the count of 2 awaited below is reached by the
  // task's own.
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].a, 0);
  EXPECT_EQ(facade_.UploadLabelMap(d.AppHandle()), "NULL");
  // Neither identified the scale nor closed the task's link.
  ASSERT_TRUE(WaitFor([] { return testing::Recorder::Get().Count('c') == 2; }));
  EXPECT_EQ(t.Count(Incoming("pbus", 14, 3)), 1u);
  ASSERT_TRUE(t.WaitFor(Incoming("pbus", 14, 2), 1, 2s));
  // Gives a second, unwanted time sync time to arrive before the count is taken.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(t.Count(Incoming("pbus", 14, 2)), 1u);
  EXPECT_EQ(d.LinkHolder(), TDeviceItem::TLinkHolder::None);
  EXPECT_EQ(d.workoption(), twNULL);
}

TEST_F(LinkLock, ATaskFindingAConnectionTestOnTheLinkFailsAndLeavesTheDeviceIdle) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(2), 2));
  TDeviceItem& d = SlowScaleDevice(scale, ScaleAddress(2));
  std::atomic<bool> connected{false};
  // Connection blocks until its test is over, so it needs a thread of its own while this one tries
  // to start tasks.
  std::thread host([&] { connected = facade_.Connection(d.AppHandle()); });
  auto& t = scale.transcript();
  ASSERT_TRUE(t.WaitFor(Incoming("pbus", 14, 3), 1, 5s));
  EXPECT_EQ(d.LinkHolder(), TDeviceItem::TLinkHolder::Caller);
  // A single-thread task from another host thread.
  facade_.SetMultithread(false);
  // This refusal is told by the return value alone; the two completions awaited below belong to
  // the connection test and the queued task.
  EXPECT_FALSE(facade_.RunTask(d.AppHandle(), tcDownloadPLUData, "plu.txt"));
  EXPECT_EQ(d.workoption(), twNULL);
  // A queued one: its completion reports false.
  facade_.SetMultithread(true);
  // Has to be queued while the scale is still holding back its answer, or the task would find the
  // link free and succeed.
  facade_.RunTask(d.AppHandle(), tcDownloadPLUData, "plu.txt");
  host.join();
  EXPECT_TRUE(connected.load());
  ASSERT_TRUE(WaitFor([] { return testing::Recorder::Get().Count('c') == 2; }));
  // Whichever came first, the test's completion is true and one is false.
  auto done = testing::Recorder::Get().Of('c');
  // Completions carry -1 for true and 0 for false, so one of each adds up to -1 in either order.
  EXPECT_EQ(done[0].a + done[1].a, -1);
  EXPECT_EQ(t.Count(Incoming("pbus", 14, 3)), 1u);
  // The device may turn idle only after the completion was reported, hence a wait instead of a
  // plain check.
  ASSERT_TRUE(WaitFor([&] { return d.workoption() == twNULL; }));
}

}  // namespace
}  // namespace tovem
