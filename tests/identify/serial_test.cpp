// Identification over a serial line (a pseudo terminal with the simulated
// scale on its other side).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "scale_comm/identification.h"
#include "sim_pbus.h"
#include "skips.h"

namespace tovem {
namespace {

using scalesim::Fault;
using scalesim::Incoming;

// Builds a scale that answers only on its pseudo terminal, with UDP off; serial_path() then gives
// the port name that the tests hand to Probe.
std::unique_ptr<scalesim::PBusScale> SerialScale(int kind, int baud = 9600) {
  scalesim::PBusScaleSetup s;
  s.udp = false;
  s.serial = true;
  s.config.kind = kind;
  s.config.serial_baud = baud;
  return std::make_unique<scalesim::PBusScale>(s);
}

// Pairs the simulator's kind number with the option Probe must find for it.
struct SerialCase {
  int kind;
  TScaleOption want;
};

TEST(IdentifySerial, EveryKindAnswersTheFirstConnectAndTheRequestTellsItsKind) {
  NEEDS_PTY();
  const SerialCase cases[] = {{1, soOLDKV9}, {2, soQ8KV9}, {3, soQ8NB6}};
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.kind);
    auto scale = SerialScale(c.kind);
    TDeviceInfo info;
    ASSERT_TRUE(info.Probe(cmCOM, "", scale->serial_path(), 9600));
    EXPECT_EQ(info.Kind, c.want);
    EXPECT_EQ(info.Information.Kind, c.want);
    // One connect, accepted within 200 ms, then the request at once.
    EXPECT_EQ(scale->transcript().Count(Incoming("pbus", 14, 1)), 1u);
    EXPECT_EQ(scale->transcript().Count(Incoming("pbus", 14, 3)), 1u);
    auto connect = scale->transcript().Find(Incoming("pbus", 14, 1));
    // The serial number goes as hex digits, low byte first, so 1234 arrives as 34 12 from byte 3
    // on.
    EXPECT_EQ(connect[0].bytes[3], 0x34);  // S/N 1234
    EXPECT_EQ(connect[0].bytes[4], 0x12);
    if (c.want == soQ8KV9) {
      EXPECT_EQ(info.Information.MachineId, "12345");
    }
  }
}

// The transcript also counts telegrams that the rule drops, so the four requests show that Probe
// repeats an unanswered one. It still returns true, since the connect alone was enough to settle
// the kind.
TEST(IdentifySerial, ACloudServedScaleThatIgnoresTheRequestStaysKind3) {
  NEEDS_PTY();
  auto scale = SerialScale(3);
  scalesim::FaultRule drop;
  drop.fault = Fault::kDrop;
  drop.command = 14;
  drop.param = 3;
  scale->sim().AddRule(drop);
  TDeviceInfo info;
  EXPECT_TRUE(info.Probe(cmCOM, "", scale->serial_path(), 9600));
  EXPECT_EQ(info.Kind, soQ8NB6);
  EXPECT_EQ(scale->transcript().Count(Incoming("pbus", 14, 3)), 4u);
}

TEST(IdentifySerial, RateSearchFindsAScaleAtAnotherRate) {
  NEEDS_PTY();
  auto scale = SerialScale(2, 19200);
  TDeviceInfo info;
  ASSERT_TRUE(info.Probe(cmCOM, "", scale->serial_path(), 38400));
  EXPECT_EQ(info.Kind, soQ8KV9);
  EXPECT_EQ(info.PBus.BaudRate(), tbr38400);
  // 9600 and 115200 unheard, 19200 accepted; the request went at 38400.
  auto req = scale->transcript().Find(Incoming("pbus", 14, 3));
  // Must stop the test on a mismatch, because the next line indexes the first entry.
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].baud, 38400);
}

TEST(IdentifySerial, AnUnknownBaudLeavesTheRateAsItWas) {
  NEEDS_PTY();
  auto scale = SerialScale(2);
  TDeviceInfo info;
  // A rate set beforehand makes "unchanged" visible: Probe is given 4800, and both the port and
  // the connect must still say 19200.
  info.PBus.SetBaudRate(tbr19200);
  ASSERT_TRUE(info.Probe(cmCOM, "", scale->serial_path(), 4800));
  EXPECT_EQ(info.PBus.BaudRate(), tbr19200);
  auto connect = scale->transcript().Find(Incoming("pbus", 14, 1));
  ASSERT_FALSE(connect.empty());
  // The data starts at byte 3, so this is its offset 10, the rate code.
  EXPECT_EQ(connect.back().bytes[3 + 10], 1);  // asks for 19200
  EXPECT_EQ(connect.back().bytes[3], 0x34);    // S/N 1234 all the same
}

TEST(IdentifySerial, APortThatCannotBeOpenedIsLoggedNotShown) {
  // The old log goes first, so that the text found below can only come from this Probe.
  platform::FlushDebugLog();
  platform::RemoveFile(platform::DebugLogPath());
  TDeviceInfo info;
  // Only Kind is set here, yet after the failed Probe Information.Kind must agree with it too.
  info.Kind = soOLDKV9;
  EXPECT_FALSE(info.Probe(cmCOM, "", "/dev/tovem-no-such-port", 9600));
  EXPECT_EQ(info.Kind, soOLDKV9);
  EXPECT_EQ(info.Information.Kind, soOLDKV9);
  platform::FlushDebugLog();
  // Binary mode keeps the \r\n pairs as written, which the search text relies on.
  std::ifstream log(platform::DebugLogPath(), std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Error opening /dev/tovem-no-such-port!\r\nplease select other ports.\r\n"),
            std::string::npos)
      << text.str();
}

}  // namespace
}  // namespace tovem
