// The link from the Windows build under wine, against a native simulated
// scale process on its own loopback address.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "link_fixture.h"
#include "loopback_block.h"
#include "program_env.h"
#include "sim_process.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;
using tovem::testing::UnderWine;

#ifdef TOVEM_NATIVE_SIM

using namespace std::chrono_literals;
using testing::Concat;
using testing::Repeat;

TEST_F(UnderWine, IdentifyExchangeAndCloseWithANativeScale) {
  std::random_device rd;
  const std::string transcript = "/tmp/tovem-viri-wine-" + std::to_string(rd()) + ".txt";
  scalesim::SimProcess sim(TOVEM_NATIVE_SIM,
                           {"--kind", "2", "--viri", "--address", ScaleAddress(19), "--machine-id", "4321", "--viri-id",
                            "5555", "--viri-upload", "0x602E:600:256", "--viri-error", "0x9831:258:1", "--fault",
                            "viri:split:0x6031:-1:7:1", "--viri-upload", "0x6031:30:30", "--transcript-file",
                            transcript, "--lifetime-ms", "4000"});
  ASSERT_TRUE(sim.ready());
  testing::RecordingLink t;
  t.link.SetMode(cmUDP);
  t.link.SetHost(ScaleAddress(19));
  ASSERT_TRUE(t.link.Probe());
  EXPECT_EQ(t.link.Kind(), soQ8KV9);
  EXPECT_EQ(t.link.GetMachineId(), "4321");
  ASSERT_TRUE(t.link.Connect());

  std::vector<uint8_t> block(512, 0x5A);
  EXPECT_TRUE(t.Exchange(0x982E, block, 0));
  EXPECT_EQ(t.link.GetMachineId(), "5555");

  std::vector<uint8_t> all;
  for (uint16_t k = 0; k < 5; ++k) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(t.Exchange(0x602E, data, k));
    if (data.empty()) break;
    all.insert(all.end(), data.begin(), data.end());
  }
  EXPECT_EQ(all, scalesim::PatternImage(600));
  EXPECT_TRUE(t.Codes().empty());

  // An error reply, then the acknowledgement.
  EXPECT_TRUE(t.Exchange(0x9831));
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{258, 50008}));

  // A reply in two datagrams.
  t.ClearCodes();
  std::vector<uint8_t> info;
  EXPECT_TRUE(t.Exchange(0x6031, info));
  EXPECT_EQ(info, scalesim::PatternImage(30));
  EXPECT_EQ(t.Codes(), (std::vector<int32_t>{2, 50008}));

  t.link.Disconnect();
  EXPECT_FALSE(t.link.Connected());
  std::string seen;
  for (int i = 0; i < 100; ++i) {
    seen = testing::ReadBytes("Z:" + transcript);
    if (seen.find("<- pbus udp:5001") != std::string::npos && seen.find("cmd 14 param 2") != std::string::npos) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_NE(seen.find("cmd 14 param 2"), std::string::npos) << seen;
}

TEST_F(UnderWine, NoOneAtThePortIsNoReplyNotASendError) {
  // Nothing listens at the 18th scale address: wine reports the refusals on the next
  // receive, and they count as no answer.
  testing::RecordingLink t;
  t.link.SetMode(cmUDP);
  t.link.SetHost(ScaleAddress(18));
  ASSERT_TRUE(t.link.Connect());
  EXPECT_FALSE(t.Exchange(0x9830));
  EXPECT_EQ(t.Codes(), Concat(Repeat(50008, 4), {50004}));
}

#endif

}  // namespace
}  // namespace tovem
