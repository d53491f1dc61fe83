// Identification against the simulated scale over UDP: the ports, retries
// and time-outs of the two connects, the identify request, the kind from
// the reply, the identity record, and what a failed probe keeps.
#include <gtest/gtest.h>

#include <thread>

#include "in_process_scales.h"
#include "loopback_block.h"
#include "platform/tuning.h"
#include "scale_comm/identification.h"
#include "sim_pbus.h"

// Under wine the cases that skip run against a native simulated scale
// instead (wine_test.cpp).

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using tovem::testing::PBusRule;
using scalesim::Fault;
using scalesim::Incoming;

// The ip put into the identity record is fixed, whatever address the scale listens on; the tests
// expect IpAddress to be the one given to Probe.
scalesim::PBusScaleSetup Scale(const std::string& address, int kind, int with_5003 = 1) {
  scalesim::PBusScaleSetup s;
  s.address = address;
  s.config.kind = kind;
  s.with_5003 = with_5003;  // a kind 1 or 2 scale hears 5003 but stays silent
  s.config.fields.ip = {127, 0, 0, 21};
  return s;
}

TEST(IdentifyUdp, Kind2AfterTheCloudPortStaysSilent) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(1), 2));
  TDeviceInfo info;
  // Two connects are made in turn. The silent first one costs its full time-outs before the probe
  // moves on to port 5001, where the identify request follows.
  ASSERT_TRUE(info.Probe(cmUDP, ScaleAddress(1), "", 0));
  EXPECT_EQ(info.Kind, soQ8KV9);
  EXPECT_EQ(info.Information.Kind, soQ8KV9);
  EXPECT_EQ(info.Information.MachineId, "12345");
  EXPECT_EQ(info.Information.DeviceName, "SIM SCALE");
  EXPECT_EQ(info.Information.SecondId, "7");
  EXPECT_EQ(info.Information.IpAddress, ScaleAddress(1));
  EXPECT_EQ(info.ReplyStream.size(), 256u);

  auto& t = scale.transcript();
  // First connect: port 5003, RetryCount 1, 200 ms a try.
  auto cloud = t.Find(Incoming("pbus", 14, 1, "udp:5003"));
  // One retry means two packets, the first try included.
  ASSERT_EQ(cloud.size(), 2u);
  // Slightly under the scaled wait of 40 ms, to leave room for timer and scheduling jitter.
  EXPECT_GE(cloud[1].at - cloud[0].at, 35ms);  // 200 ms scaled to 40
  // Then 5001 with 1000 ms and 3 retries, accepted at once, and the request.
  EXPECT_EQ(t.Count(Incoming("pbus", 14, 1, "udp:5001")), 1u);
  auto req = t.Find(Incoming("pbus", 14, 3, "udp:5001"));
  ASSERT_EQ(req.size(), 1u);
  const uint8_t head[] = {0x0E, 0x03, 0x00, 0xFF, 0x0F, 0x00, 'T', 'V', 'M', 'I', 'D', 'Q', 0x00};
  // Compares just the 13 leading bytes; 0E and 03 are the 14 and 3 by which the transcript search
  // found the packet.
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), req[0].bytes.begin()));
  EXPECT_EQ(info.PBus.RemotePort(), 5001);
  // The setting keeps its unscaled value: the shortening for tests applies when waiting, not to
  // what is stored.
  EXPECT_EQ(info.PBus.RetryInterval, 1000);
  EXPECT_EQ(info.PBus.RetryCount(), 3);
  EXPECT_EQ(info.PBus.RemoteHost(), ScaleAddress(1));
  EXPECT_EQ(info.Information.GetSummary("AA"), "12345,SIM SCALE,7,1," + ScaleAddress(1) + ",0,0,AA");
}

TEST(IdentifyUdp, Kind3AcceptsOnTheCloudPortWithoutARequest) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(2), 3));
  TDeviceInfo info;
  ASSERT_TRUE(info.Probe(cmUDP, ScaleAddress(2), "", 0));
  EXPECT_EQ(info.Kind, soQ8NB6);
  EXPECT_EQ(info.Information.Kind, soQ8NB6);
  EXPECT_EQ(info.PBus.RemotePort(), 5003);  // the closing time sync goes there
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", 14, 1, "udp:5003")), 1u);
  // With -1 for both numbers the search takes in any packet, so this shows that port 5001 was not
  // touched at all.
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", -1, -1, "udp:5001")), 0u);
  // The kind is known from the connect alone. No identity record is read, so the other fields keep
  // their defaults.
  EXPECT_EQ(info.Information.GetSummary("AA"), "0,,0,0,,0,0,AA");
}

// One row of the table: the simulated kind, whether the scale listens on 5003, and the kind the
// probe must find.
struct KindCase {
  int sim_kind;
  int with_5003;
  TScaleOption kind;
};

TEST(IdentifyUdp, KindFromTheReplyTable) {
  SKIP_UNDER_WINE();
  const KindCase cases[] = {
      {1, 1, soOLDKV9},
      {1, 0, soOLDKV9},   // nothing at 5003: the ICMP refusal is no answer either
      {3, 0, soQ8NB6},    // a cloud-served scale that answers only on 5001
      {2, 0, soQ8KV9},
  };
  for (const KindCase& c : cases) {
    // Traces a case as two digits, for example 30 for kind 3 without port 5003.
    SCOPED_TRACE(c.sim_kind * 10 + c.with_5003);
    scalesim::PBusScale scale(Scale(ScaleAddress(3), c.sim_kind, c.with_5003));
    TDeviceInfo info;
    EXPECT_TRUE(info.Probe(cmUDP, ScaleAddress(3), "", 0));
    EXPECT_EQ(info.Kind, c.kind);
    EXPECT_EQ(info.Information.Kind, c.kind);
    // Of these kinds just soQ8KV9 has its identity record read; for the others MachineId stays at
    // its default of "0".
    if (c.kind != soQ8KV9) {
      EXPECT_EQ(info.Information.MachineId, "0");
    }
  }
}

TEST(IdentifyUdp, DecimalPlacesAndIdsComeFromTheRecord) {
  SKIP_UNDER_WINE();
  auto setup = Scale(ScaleAddress(4), 2);
  // Four different values, so that two decimal fields read in the wrong order would show.
  setup.config.fields.amount_decimals = 0;
  setup.config.fields.extra_decimals = 2;
  setup.config.fields.quantity_decimals = 1;
  setup.config.fields.rate_decimals = 4;
  setup.config.fields.machine_id = 0x7FFFFFFF;
  // 513 is 0x0201: its two bytes differ, so a swapped byte order would give 258.
  setup.config.fields.second_id = 513;
  setup.config.fields.info1 = 9;
  setup.config.fields.info2 = 8;
  setup.config.fields.info3 = 250;
  setup.config.fields.word1 = 0x1234;
  setup.config.fields.word2 = 7;
  setup.config.fields.name = "ABCDEFGHIJKLMNOP";  // all 16 bytes
  scalesim::PBusScale scale(setup);
  TDeviceInfo info;
  ASSERT_TRUE(info.Probe(cmUDP, ScaleAddress(4), "", 0));
  const auto& i = info.Information;
  EXPECT_EQ(i.AmtRP, 0);
  EXPECT_EQ(i.ExtraRP, 2);
  EXPECT_EQ(i.QtyRP, 1);
  EXPECT_EQ(i.RateRP, 4);
  EXPECT_EQ(i.MachineId, "2147483647");
  EXPECT_EQ(i.SecondId, "513");
  EXPECT_EQ(i.DeviceName, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(i.ExtraWord1, 0x1234);
  EXPECT_EQ(i.ExtraWord2, 7);
  // The distinct values show where each field goes: info1 stands before the address, info2 and
  // info3 after it, and the argument comes last.
  EXPECT_EQ(i.GetSummary("AA"), "2147483647,ABCDEFGHIJKLMNOP,513,9," + ScaleAddress(1) + ",8,250,AA");
}

TEST(IdentifyUdp, AFailedProbeKeepsTheEarlierKindAndFields) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(5), 2));
  TDeviceInfo info;
  ASSERT_TRUE(info.Probe(cmUDP, ScaleAddress(5), "", 0));
  // Given no numbers, the rule drops all packets, so both connects of the next probe run through
  // their retries.
  scale.sim().AddRule(PBusRule(Fault::kDrop));
  EXPECT_FALSE(info.Probe(cmUDP, ScaleAddress(5), "", 0));
  EXPECT_EQ(info.Kind, soQ8KV9);
  EXPECT_EQ(info.Information.Kind, soQ8KV9);
  EXPECT_EQ(info.Information.MachineId, "12345");
  // The second connect made 1 + 3 tries.
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", 14, 1, "udp:5001")), 1u + 4u);

  // A new object has no earlier result to keep, so its kind stays soNULL after the same failure.
  TDeviceInfo fresh;
  EXPECT_FALSE(fresh.Probe(cmUDP, ScaleAddress(5), "", 0));
  EXPECT_EQ(fresh.Kind, soNULL);
}

TEST(IdentifyUdp, NoReplyToTheRequestFailsAfterItsRetries) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(5), 2));
  // Limited to the identify request, so the connect on 5001 still succeeds and it is the request
  // that fails.
  scale.sim().AddRule(PBusRule(Fault::kDrop, 14, 3));
  TDeviceInfo info;
  EXPECT_FALSE(info.Probe(cmUDP, ScaleAddress(5), "", 0));
  EXPECT_EQ(info.Kind, soNULL);
  // The first send and three retries.
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", 14, 3)), 4u);
}

TEST(IdentifyUdp, ARequestAnsweredOnItsLastTrySucceeds) {
  SKIP_UNDER_WINE();
  scalesim::PBusScale scale(Scale(ScaleAddress(5), 2));
  // The last argument is the try that gets an answer: the fourth, which is the final one with
  // three retries.
  scale.sim().AddRule(PBusRule(Fault::kAnswerOnlyOnTry, 14, 3, 4));
  TDeviceInfo info;
  EXPECT_TRUE(info.Probe(cmUDP, ScaleAddress(5), "", 0));
  EXPECT_EQ(info.Kind, soQ8KV9);
}

TEST(IdentifyUdp, AHostThatIsNoAddressSendsNothing) {
  for (const char* host : {"scale-1", "300.1.1.1", "127.0.0.26x", ""}) {
    SCOPED_TRACE(host);
    TDeviceInfo info;
    // The two kinds are set to different values so that copying one into the other would be
    // noticed.
    info.Kind = soOLDKV9;
    info.Information.Kind = soQ8KV9;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(info.Probe(cmUDP, host, "", 0));
    // Less than the 40 ms that a single unanswered try on the cloud port would take, so a probe
    // that tried to connect would miss the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_EQ(info.Kind, soOLDKV9);
    EXPECT_EQ(info.Information.Kind, soQ8KV9);  // not even copied
  }
}

TEST(IdentifyUdp, CancelEndsTheProbeAndIsNotForgottenByTheNextConnect) {
  SKIP_UNDER_WINE();
  auto setup = Scale(ScaleAddress(6), 2);
  scalesim::PBusScale scale(setup);
  scale.sim().AddRule(PBusRule(Fault::kDrop));
  platform::tuning().set_wait_percent(100);  // 200 ms, then 1000 ms a try
  TDeviceInfo info;
  // Cancels once the scale has seen the first packet, so the cancel falls into the wait of the
  // first connect and not before the probe begins.
  std::thread canceller([&] {
    scale.transcript().WaitFor(Incoming("pbus", 14, 1, "udp:5003"), 1, 2s);
    info.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(info.Probe(cmUDP, ScaleAddress(6), "", 0));
  canceller.join();
  // Puts back the fifth that the rest of the program runs with, since the setting is shared by all
  // its tests.
  platform::tuning().set_wait_percent(20);
  // Uncancelled, the first connect alone would take two tries of 200 ms, so 300 ms can only be met
  // by cutting a wait short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
  // The cancel also ended the second connect before it sent anything.
  EXPECT_EQ(scale.transcript().Count(Incoming("pbus", -1, -1, "udp:5001")), 0u);
  info.ClearCancel();  // the next task's open
  // The probe that follows needs answers again; with the drop rule in force it would fail whatever
  // the cancel flag said.
  scale.sim().ClearRules();
  EXPECT_TRUE(info.Probe(cmUDP, ScaleAddress(6), "", 0));
}

TEST(IdentifyUdp, TwoDevicesIdentifyAtOnceThroughTheSharedEndpoint) {
  SKIP_UNDER_WINE();
  auto a_setup = Scale(ScaleAddress(7), 2);
  a_setup.config.fields.machine_id = 1111;
  auto b_setup = Scale(ScaleAddress(8), 2);
  b_setup.config.fields.machine_id = 2222;
  scalesim::PBusScale a(a_setup), b(b_setup);
  // Slow answers, so that both probes wait at the same time.
  a.sim().AddRule(PBusRule(Fault::kDelay, -1, -1, 30));
  b.sim().AddRule(PBusRule(Fault::kDelay, -1, -1, 30));
  for (int round = 0; round < 3; ++round) {
    TDeviceInfo ia, ib;
    // Plain variables are enough: each is written by one thread and read after that thread is
    // joined.
    bool ra = false, rb = false;
    std::thread ta([&] { ra = ia.Probe(cmUDP, ScaleAddress(7), "", 0); });
    std::thread tb([&] { rb = ib.Probe(cmUDP, ScaleAddress(8), "", 0); });
    ta.join();
    tb.join();
    EXPECT_TRUE(ra);
    EXPECT_TRUE(rb);
    // The different ids would reveal a reply handed to the wrong waiting device.
    EXPECT_EQ(ia.Information.MachineId, "1111");
    EXPECT_EQ(ib.Information.MachineId, "2222");
  }
}

TEST(DeviceInformation, ParseKeepsTheFieldsReadBeforeAnError) {
  scalesim::Identity id;
  id.machine_id = 0x3039;
  id.ip = {192, 168, 1, 100};  // parsing only: nothing is sent there
  id.amount_decimals = 2;
  id.extra_decimals = 2;
  id.quantity_decimals = 3;
  id.rate_decimals = 2;
  auto record = scalesim::IdentityRecordQ8(id);
  TDeviceInformation full;
  ASSERT_TRUE(full.LoadFromStream(record));
  EXPECT_EQ(full.MachineId, "12345");
  EXPECT_EQ(full.IpAddress, "192.168.1.100");
  EXPECT_EQ(full.AmtRP, 2);
  EXPECT_EQ(full.ExtraRP, 2);
  EXPECT_EQ(full.QtyRP, 3);
  EXPECT_EQ(full.RateRP, 2);
  EXPECT_EQ(full.Kind, soNULL);  // Parse never touches the kind

  TDeviceInformation cut;
  std::vector<uint8_t> shortened(record.begin(), record.begin() + 3 + 30);  // ends inside the decimals
  // The failure does not undo the parse: fields read before the end of the data keep their new
  // values, so a caller must go by the result and not by the fields.
  EXPECT_FALSE(cut.LoadFromStream(shortened));
  EXPECT_EQ(cut.MachineId, "12345");
  EXPECT_EQ(cut.IpAddress, "192.168.1.100");
  EXPECT_EQ(cut.AmtRP, 2);
  EXPECT_EQ(cut.QtyRP, 3);  // still the default

  // A machine id with its top bit set reads negative, as the codec's default
  // flags read it.
  record[3] = 0xFF;
  record[4] = 0xFF;
  record[5] = 0xFF;
  record[6] = 0xFF;
  // Bytes 3 to 6 hold the machine id. All four are now FF, which a signed 32-bit read gives as -1.
  TDeviceInformation negative;
  ASSERT_TRUE(negative.LoadFromStream(record));
  EXPECT_EQ(negative.MachineId, "-1");
}

TEST(DeviceInformation, SummaryOfANeverIdentifiedDevice) {
  TDeviceInformation i;
  // The same text as for the kind 3 scale, whose probe reads no record either.
  EXPECT_EQ(i.GetSummary("AA"), "0,,0,0,,0,0,AA");
}

}  // namespace
}  // namespace tovem
