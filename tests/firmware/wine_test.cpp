// A firmware download from the Windows build under wine, against a native
// simulated scale process on its own loopback address.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "loopback_block.h"
#include "program_env.h"
#include "scale_comm/firmware_updater.h"
#include "sim_process.h"
#include "firmware_files.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;
using tovem::testing::UnderWine;

#ifdef TOVEM_NATIVE_SIM

TEST_F(UnderWine, UdpDownloadReachesTheScale) {
  std::random_device rd;
  const std::string native_out = "/tmp/tovem-fw-wine-" + std::to_string(rd()) + ".bin";
  const std::string out = "Z:" + native_out;
  tovem::testing::ScratchDir dir("fw-wine");
  const fwtest::Bytes image = fwtest::Image(64, 21);
  const std::string file = fwtest::Write(dir, "image.bin", image);
  scalesim::SimProcess sim(TOVEM_NATIVE_SIM, {"--kind", "2", "--address", ScaleAddress(1), "--no-5003",
                                              "--firmware-out", native_out, "--lifetime-ms", "4000"});
  ASSERT_TRUE(sim.ready());
  TUpdateprogramme updater;
  fwtest::Recorder rec;
  updater.SetStatusHandler(rec.Handler());
  ASSERT_TRUE(updater.Download(cmUDP, file, "", ScaleAddress(1), 9600));
  EXPECT_EQ(rec.records(), fwtest::UdpRecords(64));
  // The loader writes the image before it acknowledges the reset.
  const std::string text = tovem::testing::ReadBytes(out);
  std::remove(out.c_str());
  const fwtest::Bytes got(text.begin(), text.end());
  ASSERT_EQ(got.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin() + 8192, image.end(), got.begin() + 8192));
}

// The port-unreachable that Windows reports on the next receive
// (WSAECONNRESET) is no answer: the frame is tried four times.
TEST_F(UnderWine, NobodyAtTheAddressFails) {
  tovem::testing::ScratchDir dir("fw-wine");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(40));
  TUpdateprogramme updater;
  fwtest::Recorder rec;
  updater.SetStatusHandler(rec.Handler());
  EXPECT_FALSE(updater.Download(cmUDP, file, "", ScaleAddress(3), 9600));
  EXPECT_EQ(rec.records(), (std::vector<fwtest::Rec>{{uprogramme_text::kFail, 0, 0, 0}}));
}

#endif

}  // namespace
}  // namespace tovem
