// Identification from the Windows build under wine, against a native
// simulated scale process on its own loopback address.
#include <gtest/gtest.h>

#include "loopback_block.h"
#include "program_env.h"
#include "scale_comm/identification.h"
#include "sim_process.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;
using tovem::testing::UnderWine;

#ifdef TOVEM_NATIVE_SIM

TEST_F(UnderWine, Kind2ReportsItsIdentity) {
  scalesim::SimProcess sim(TOVEM_NATIVE_SIM, {"--kind", "2", "--address", ScaleAddress(1), "--5003", "--machine-id",
                                              "4321", "--name", "WINE SCALE", "--decimals", "0,2,1,4",
                                              "--lifetime-ms", "3000"});
  ASSERT_TRUE(sim.ready());
  TDeviceInfo info;
  ASSERT_TRUE(info.Probe(cmUDP, ScaleAddress(1), "", 0));
  EXPECT_EQ(info.Kind, soQ8KV9);
  EXPECT_EQ(info.Information.MachineId, "4321");
  EXPECT_EQ(info.Information.AmtRP, 0);
  EXPECT_EQ(info.Information.QtyRP, 1);
  EXPECT_EQ(info.Information.RateRP, 4);
  EXPECT_EQ(info.Information.GetSummary("AA"), "4321,WINE SCALE,7,1,127.0.0.10,0,0,AA");
  EXPECT_EQ(info.PBus.RemotePort(), 5001);
}

TEST_F(UnderWine, Kind3AcceptsOnTheCloudPort) {
  scalesim::SimProcess sim(TOVEM_NATIVE_SIM, {"--kind", "3", "--address", ScaleAddress(2), "--lifetime-ms", "3000"});
  ASSERT_TRUE(sim.ready());
  TDeviceInfo info;
  ASSERT_TRUE(info.Probe(cmUDP, ScaleAddress(2), "", 0));
  EXPECT_EQ(info.Kind, soQ8NB6);
  EXPECT_EQ(info.PBus.RemotePort(), 5003);
}

TEST_F(UnderWine, Kind1AndThenNoScaleKeepsTheKind) {
  TDeviceInfo info;
  {
    // Nothing at 5003: the port-unreachable (WSAECONNRESET) is no answer.
    scalesim::SimProcess sim(TOVEM_NATIVE_SIM, {"--kind", "1", "--address", ScaleAddress(3), "--no-5003",
                                                "--lifetime-ms", "3000"});
    ASSERT_TRUE(sim.ready());
    ASSERT_TRUE(info.Probe(cmUDP, ScaleAddress(3), "", 0));
    EXPECT_EQ(info.Kind, soOLDKV9);
  }
  // No scale at all at another address: the kind found last stays.
  EXPECT_FALSE(info.Probe(cmUDP, ScaleAddress(4), "", 0));
  EXPECT_EQ(info.Kind, soOLDKV9);
}

#endif

}  // namespace
}  // namespace tovem
