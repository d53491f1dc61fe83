// The engines of the Windows build under wine, against the native simulated
// scale program on its own loopback address: a download in blocks, an
// upload, cancel at a chosen block and a failure at block k over UDP. What
// the scale stored is checked natively; here its transcript shows which
// blocks arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_block.h"
#include "platform/tuning.h"
#include "scale_comm/device_item.h"
#include "scale_comm/viri_link.h"
#include "sim_process.h"
#include "sim_viri.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

#ifdef TOVEM_NATIVE_SIM

using namespace std::chrono_literals;
using Progress = std::pair<int32_t, int32_t>;

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(11 + i * 17);
  return b;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UnderWine : public ::testing::Test {
 protected:
  // A wine test shares the machine with native processes of its own; the
  // full waits keep a busy moment from passing for a silent scale.
  void SetUp() override { platform::tuning().set_wait_percent(100); }
  // A scale on `address` and a device opened to it.
  bool Start(const std::string& address, std::vector<std::string> args) {
    std::random_device rd;
    transcript_ = "/tmp/tovem-engines-wine-" + std::to_string(rd()) + "-" + std::to_string(rd()) + ".txt";
    args.insert(args.end(), {"--kind", "2", "--5003", "--viri", "--address", address, "--lifetime-ms", "8000",
                             "--transcript-file", transcript_});
    sim_ = std::make_unique<scalesim::SimProcess>(TOVEM_NATIVE_SIM, args);
    if (!sim_->ready()) {
      ADD_FAILURE() << "the simulated scale did not start";
      return false;
    }
    device_.sethost(address);
    device_.setmode(cmUDP);
    device_.settimeout(1000);
    device_.setRetryCnt(1);
    device_.Onprogress.Set([this](TDeviceItem& d, int32_t p, int32_t m) {
      {
        std::lock_guard<std::mutex> lock(m_);
        progress_.push_back({p, m});
      }
      if (p == cancel_at_) d.Cancel();
    });
    device_.Onerror.Set([this](TDeviceItem&, int32_t id) {
      std::lock_guard<std::mutex> lock(m_);
      errors_.push_back(id);
    });
    device_.Open();
    EXPECT_TRUE(device_.active()) << "not identified; errors: " << errors().size();
    EXPECT_EQ(device_.DeviceKind(), soQ8KV9);
    return device_.active() && device_.DeviceKind() == soQ8KV9;
  }
  void TearDown() override {
    device_.Close();
    platform::tuning().set_wait_percent(20);
    std::error_code ec;
    std::filesystem::remove("Z:" + transcript_, ec);
  }
  // The block numbers of the requests of `command` that reached the scale,
  // once `count` of them are in its transcript.
  std::vector<int> Blocks(uint16_t command, size_t count) {
    const std::string key = "<- viri udp:5002 ";
    const std::string what = " cmd " + std::to_string(command) + " param ";
    std::vector<int> blocks;
    auto deadline = std::chrono::steady_clock::now() + 2s;
    do {
      blocks.clear();
      std::istringstream lines(ReadAll("Z:" + transcript_));
      std::string line;
      while (std::getline(lines, line)) {
        size_t at = line.find(what);
        if (line.rfind(key, 0) == 0 && at != std::string::npos) blocks.push_back(std::atoi(line.c_str() + at + what.size()));
      }
      if (blocks.size() >= count) break;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return blocks;
  }
  std::vector<Progress> progress() {
    std::lock_guard<std::mutex> lock(m_);
    return progress_;
  }
  std::vector<int32_t> errors() {
    std::lock_guard<std::mutex> lock(m_);
    return errors_;
  }

  std::unique_ptr<scalesim::SimProcess> sim_;
  TDeviceItem device_;
  std::string transcript_;
  int32_t cancel_at_ = -1;
  std::mutex m_;
  std::vector<Progress> progress_;
  std::vector<int32_t> errors_;
};

TEST_F(UnderWine, ADownloadGoesInNumberedBlocksWithProgress) {
  ASSERT_TRUE(Start(ScaleAddress(3), {}));
  auto stream = Pattern(1000);
  ASSERT_TRUE(device_.SendStream(0x982E, stream));
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 2}, {2, 2}}));
  EXPECT_EQ(Blocks(0x982E, 2), (std::vector<int>{0, 1}));
  EXPECT_TRUE(errors().empty());
}

TEST_F(UnderWine, AnUploadKeepsItsBlocksAndEndsWithTheFinalProgress) {
  ASSERT_TRUE(Start(ScaleAddress(4), {"--viri-upload", "0x602E:512:256"}));
  std::vector<uint8_t> out;
  ASSERT_TRUE(device_.ReceiveStream(0x602E, out));
  EXPECT_EQ(out, scalesim::PatternImage(512));
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 15000}, {2, 15000}, {100, 100}}));
}

TEST_F(UnderWine, ACancelAtAChosenBlockEndsTheDownload) {
  ASSERT_TRUE(Start(ScaleAddress(5), {}));
  cancel_at_ = 2;
  auto stream = Pattern(512 * 5);
  EXPECT_FALSE(device_.SendStream(0x982E, stream));
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 5}, {2, 5}}));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Blocks(0x982E, 2), (std::vector<int>{0, 1}));
}

TEST_F(UnderWine, AnUploadFailingAtBlockKKeepsTheBlocksBeforeIt) {
  ASSERT_TRUE(Start(ScaleAddress(6), {"--viri-upload", "0x602E:2048:256", "--fault", "viri:drop:0x602E:3:0:-1"}));
  std::vector<uint8_t> out;
  EXPECT_FALSE(device_.ReceiveStream(0x602E, out));
  EXPECT_EQ(out, scalesim::PatternImage(768));
  EXPECT_EQ(progress(), (std::vector<Progress>{{1, 15000}, {2, 15000}, {3, 15000}}));
  auto e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), kViriAllTriesFailed);
}

#endif  // TOVEM_NATIVE_SIM

}  // namespace
}  // namespace tovem
