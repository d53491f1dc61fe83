// Identification with the product's settings: the endpoint bound to all
// addresses of port 5001, exclusively, and the specified waits at full
// length. The scale is a separate host in a network namespace of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/paths.h"
#include "platform/tuning.h"
#include "platform/udp.h"
#include "scale_comm/identification.h"
#include "sim_netns.h"
#include "sim_pbus.h"

namespace tovem {
namespace {

using namespace std::chrono_literals;
using scalesim::Incoming;

TEST(RealDefaults, IdentifiesAcrossTheNetworkWithTheSpecifiedWaits) {
  platform::tuning().reset();
  auto dir = std::filesystem::temp_directory_path() / "tovem-realdefaults-tests";
  std::filesystem::create_directories(dir);
  platform::SetHostDirForTests(dir.string());

  scalesim::PrivateNetwork net;
  std::string why;
  if (!net.Create(why)) GTEST_SKIP() << why;

  std::unique_ptr<scalesim::PBusScale> scale;
  net.RunInScaleNamespace([&] {
    scalesim::PBusScaleSetup s;
    s.address = net.scale_address();
    s.config.kind = 2;
    s.with_5003 = 1;  // hears the cloud port, stays silent there
    scale = std::make_unique<scalesim::PBusScale>(s);
  });

  TDeviceInfo info;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(info.Probe(cmUDP, net.scale_address(), "", 0));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(info.Kind, soQ8KV9);
  EXPECT_EQ(info.Information.MachineId, "12345");

  auto cloud = scale->transcript().Find(Incoming("pbus", 14, 1, "udp:5003"));
  ASSERT_EQ(cloud.size(), 2u);
  // Counted from before the first send where a bound is a lower one: the
  // scale's thread may take a try in late, which only adds to it.
  EXPECT_GE(cloud[1].at - start, 195ms);
  EXPECT_LT(cloud[1].at - cloud[0].at, 400ms);
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 1500ms);
  auto req = scale->transcript().Find(Incoming("pbus", 14, 3, "udp:5001"));
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].peer, net.host_address() + ":5001");

  // While the library holds it, nobody else gets the port, on any address.
  {
    platform::SharedUdpChannel held;
    held.Open();
    scalesim::SimOptions o;
    o.address = "127.0.0.1";
    scalesim::SimScale other(o);
    EXPECT_THROW(other.ServeUdp(5001, std::make_shared<scalesim::PBusResponder>(scalesim::PBusScaleConfig{})),
                 std::runtime_error);
  }

  // A scale that stops answering: 2 tries of 200 ms, then 4 of 1000 ms.
  scalesim::FaultRule drop;
  drop.fault = scalesim::Fault::kDrop;
  scale->sim().AddRule(drop);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(info.Probe(cmUDP, net.scale_address(), "", 0));
  took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 4350ms);
  EXPECT_LT(took, 6000ms);
  EXPECT_EQ(info.Kind, soQ8KV9);
  auto tries = scale->transcript().Find(Incoming("pbus", 14, 1, "udp:5001"));
  ASSERT_EQ(tries.size(), 1u + 4u);
  // Two cloud tries of 200 ms, then the first try's 1000 ms.
  EXPECT_GE(tries[2].at - start, 1390ms);
}

}  // namespace
}  // namespace tovem
