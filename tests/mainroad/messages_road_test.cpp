// Sale messages, the receipt head and the system parameters downloaded to a
// simulated scale and uploaded back through the exports, over UDP and a
// serial line natively and over UDP from the Windows DLL under wine; and,
// against the in-process scale's transcript, head and foot from two files
// and tables that do not fit going out not at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "../smalltables/golden.h"
#include "loopback_block.h"
#include "road_fixture.h"

namespace tovem::testing {
namespace {

using smalltables::Concat;
using smalltables::Record;

constexpr uint16_t kClearMessages = 0x9831;
constexpr uint16_t kSaleDown = 0x982A;
constexpr uint16_t kSaleUp = 0x6029;
constexpr uint16_t kHeadDown = 0x983F;
constexpr uint16_t kHeadUp = 0x603F;
constexpr uint16_t kFootDown = 0x9840;
constexpr uint16_t kFootUp = 0x6040;
constexpr uint16_t kSystemDown = 0x9829;
constexpr uint16_t kSystemUp = 0x6028;

using TFileTask = TovemBool(TOVEM_CALL*)(TovemHandle, const char*);

class MessagesRoad : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override { ASSERT_TRUE(road_.Load()); }
  void TearDown() override { road_.Unload(); }

  std::unique_ptr<TestScale> Start(const std::string& wine_address) {
    auto scale = std::make_unique<TestScale>(GetParam(), ScaleOptions{},
                                             GetParam() == Transport::kWineUdp ? wine_address : ScaleAddress(1));
    EXPECT_TRUE(scale->ready());
    return scale;
  }
  bool InProcess() const { return GetParam() != Transport::kWineUdp; }
  TFileTask Task(const char* name) const { return reinterpret_cast<TFileTask>(road_.lib().Raw(name)); }
  std::string HostFile(const std::string& name, const std::string& text) {
    const std::string path = files_.Path(name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }

  // Downloads `text` with `down`, uploads it with `up` and gives the file
  // the upload wrote, in the mode given.
  std::string RoundTrip(TovemHandle h, bool multi, const char* down, const char* up, const std::string& text) {
    const std::string in = HostFile(std::string(down) + ".txt", text);
    const std::string out = files_.Path(std::string(up) + (multi ? "-multi.txt" : "-single.txt"));
    EXPECT_EQ(road_.Run(multi, [&] { return Task(down)(h, in.c_str()); }), -1) << down;
    EXPECT_EQ(road_.Run(multi, [&] { return Task(up)(h, out.c_str()); }), -1) << up;
    return ReadAll(out);
  }

  Road road_;
  HostFiles files_;
};

TEST_P(MessagesRoad, SaleMessagesGoAfterTheClearAndComeBackAsSent) {
  const std::string text = "12\t2\t9\tA,B\r\n345\t3\t11\tone,two,x\r\n";
  auto scale = Start(ScaleAddress(2));
  TovemHandle h = road_.Device(*scale);
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multithread" : "single-thread");
    scale->Forget();
    EXPECT_EQ(RoundTrip(h, multi, "_DownloadSalemessage", "_UploadSalemessage", text),
              "000012\t2\t9\tA,B\r\n000345\t3\t11\tone,two,x\r\n");
    if (InProcess()) {
      EXPECT_EQ(scale->Commands(), (std::vector<uint16_t>{kClearMessages, kSaleDown, kSaleUp}));
      // Two 1024-byte records in 512-byte blocks.
      EXPECT_EQ(scale->Blocks(kSaleDown), (std::vector<int>{0, 1, 2, 3}));
      EXPECT_EQ(scale->sim()->viri().Table(kSaleUp),
                Concat({Record(1024, {{1, "00 00 12"}, {4, "02"}, {5, "00 09"}, {7, "41 0D 0A 42"}}),
                        Record(1024, {{1, "00 03 45"}, {4, "03"}, {5, "00 0B"}}, {{7, "one\r\ntwo\r\nx"}})}));
    }
  }
}

TEST_P(MessagesRoad, TheHeadComesBackLineByLine) {
  const std::string text = "Welcome\r\n\r\nto the shop\r\n";
  auto scale = Start(ScaleAddress(5));
  TovemHandle h = road_.Device(*scale);
  EXPECT_EQ(RoundTrip(h, true, "_DownloadHead", "_UploadHead", text), text);
  if (InProcess()) {
    EXPECT_EQ(scale->Commands(), (std::vector<uint16_t>{kHeadDown, kHeadUp}));
    EXPECT_EQ(scale->sim()->viri().Table(kHeadUp), Record(256, {}, {{0, "Welcome\r\n\r\nto the shop"}}));
  }
}

// The image as the scale counts: 9, 19 and 36 shifted on the way down, 12
// not; on the way up 12 comes back one lower, as the scales' software has it.
TEST_P(MessagesRoad, SystemParametersComeBackAsAddressAndValueLines) {
  const std::string text = "1\t9\t2\t1\r\n2\t12\t4\t1\r\n3\t27\t1234\t2\r\n4\t36\t3\t1\r\n5\t200\t250\t1\r\n";
  auto scale = Start(ScaleAddress(12));
  TovemHandle h = road_.Device(*scale);
  std::string want;
  for (int adr = 7; adr <= 253;) {
    const bool wide = adr == 27 || adr == 29 || adr == 31 || adr == 33 || adr == 42 || adr == 55;
    const char* v = adr == 9 ? "2" : adr == 12 ? "3" : adr == 27 ? "1234" : adr == 36 ? "3" : adr == 200 ? "250" : "0";
    want += std::to_string(adr) + "\t" + v + "\r\n";
    adr += wide ? 2 : 1;
  }
  EXPECT_EQ(RoundTrip(h, false, "_DownloadSystem", "_UploadSystem", text), want);
  if (InProcess()) {
    EXPECT_EQ(scale->Commands(), (std::vector<uint16_t>{kSystemDown, kSystemUp}));
    // The upload asks for the one block only.
    EXPECT_EQ(scale->Blocks(kSystemUp), std::vector<int>{0});
    EXPECT_EQ(scale->sim()->viri().Table(kSystemUp),
              Record(256, {{9, "03"}, {12, "04"}, {27, "12 34"}, {36, "06"}, {200, "FA"}}));
  }
}

#ifdef _WIN32
#ifdef TOVEM_NATIVE_SIM
INSTANTIATE_TEST_SUITE_P(UnderWine, MessagesRoad, ::testing::Values(Transport::kWineUdp),
                         [](const auto& info) { return std::string(Name(info.param)); });
#endif
#else
INSTANTIATE_TEST_SUITE_P(Native, MessagesRoad, ::testing::Values(Transport::kUdp, Transport::kSerial),
                         [](const auto& info) { return std::string(Name(info.param)); });

// The transcript is the in-process scale's.
class MessagesTranscript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.Load());
    road_.multithread(0);
    scale_ = std::make_unique<TestScale>(Transport::kUdp, ScaleOptions{}, ScaleAddress(1));
    h_ = road_.Device(*scale_);
  }
  void TearDown() override {
    scale_.reset();
    road_.Unload();
  }
  TovemBool Run(const char* exp, const std::string& file) {
    return reinterpret_cast<TFileTask>(road_.lib().Raw(exp))(h_, file.c_str());
  }
  std::string HostFile(const std::string& name, const std::string& text) {
    const std::string path = files_.Path(name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }

  Road road_;
  HostFiles files_;
  std::unique_ptr<TestScale> scale_;
  TovemHandle h_ = 0;
};

TEST_F(MessagesTranscript, HeadThenFootEachSendTheirOwnFile) {
  EXPECT_EQ(Run("_DownloadHead", HostFile("head.txt", "Welcome\r\nFresh daily\r\n")), -1);
  EXPECT_EQ(Run("_DownloadFoot", HostFile("foot.txt", "Thank you\r\n")), -1);
  EXPECT_EQ(scale_->Commands(), (std::vector<uint16_t>{kHeadDown, kFootDown}));
  EXPECT_EQ(scale_->sim()->viri().Table(kHeadUp), Record(256, {}, {{0, "Welcome\r\nFresh daily"}}));
  EXPECT_EQ(scale_->sim()->viri().Table(kFootUp), Record(256, {}, {{0, "Thank you"}}));
}

TEST_F(MessagesTranscript, AnEmptyHeadFileStillSendsItsBlock) {
  EXPECT_EQ(Run("_DownloadHead", HostFile("head.txt", "")), -1);
  EXPECT_EQ(scale_->sim()->viri().Table(kHeadUp), Record(256, {}));
}

// A table with a record that breaks a range goes out not at all, the clear
// of the sale messages included: the scale keeps what it had.
TEST_F(MessagesTranscript, ATableThatDoesNotFitSendsNothing) {
  const struct {
    const char* exp;
    std::string text;
  } cases[] = {
      {"_DownloadSalemessage", "1\t1\t2\tok\r\n1234567\t1\t2\tx\r\n"},
      {"_DownloadSalemessage", "1\t1\t1018\t" + std::string(1018, 'Y') + "\r\n"},
      {"_DownloadIngredients", "1\t256\t2\tx\r\n"},
      {"_DownloadTaretbl", "1\tBox\t1\t1\t1\r\n2\tTray\t0\t0\t-1.5\r\n"},
      {"_DownloadHead", std::string(200, 'h') + "\r\n" + std::string(60, 'i') + "\r\n"},
      {"_DownloadFoot", std::string(257, 'f') + "\r\n"},
      {"_DownloadSystem", "0\t7\t1\t1\r\n0\t50\t256\t1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    scale_->Forget();
    EXPECT_EQ(Run(c.exp, HostFile("bad.txt", c.text)), 0);
    EXPECT_TRUE(scale_->sim()->viri().Requests().empty());
  }
}

TEST_F(MessagesTranscript, AShortSystemImageWritesNoFile) {
  scale_->sim()->viri().Fill(kSystemUp, Record(253, {}));
  const std::string out = files_.Path("system.txt");
  EXPECT_EQ(Run("_UploadSystem", out), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
}
#endif

}  // namespace
}  // namespace tovem::testing
