// Hotkeys and text messages end to end through the exports: downloaded to a
// simulated scale and uploaded back, compared with lines typed from the
// layouts, over UDP and a serial line natively and over UDP from the
// Windows DLL under wine; and the hotkey task's order and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_bytes.h"
#include "loopback_block.h"
#include "road_fixture.h"

namespace tovem::testing {
namespace {

// The simulated scale files what a Down command brings under the matching Up word. That is why the
// tests look up Table() by the Up word even right after a download.
constexpr uint16_t kKeyEventsDown = 0x9813;
constexpr uint16_t kKeyEventsUp = 0x6013;
constexpr uint16_t kKeysDown = 0x9812;
constexpr uint16_t kKeysUp = 0x6012;
constexpr uint16_t kTextsDown = 0x9817;

using TFileTask = TovemBool(TOVEM_CALL*)(TovemHandle, const char*);

// A code key, a group key of two groups and another code key (the upload
// then has 12 bytes, more than the shortest block an upload takes).
const char kHotkeyFile[] = "1\t123\t0\r\n2\t1,2,3|258,0,7\t1\r\n3\t5\t0\r\n";
// The scale keeps no key numbers and no groups behind a group key.
const char kHotkeyUpload[] = "0\t000123\t0\r\n0\t\t1\r\n0\t000005\t0\r\n";

// Gives one text message line: the number and 33 text fields. Two are filled at the start, the
// loop adds thirty of which only i == 2, the fourth field, has text, and the last one is filled
// again. A round trip therefore shows that empty fields in between and the final position survive.
std::string TextLine(const std::string& number) {
  std::string s = number + "\tOpening hours\tMon-Fri 8-18";
  for (int i = 1; i < 31; ++i) s += i == 2 ? "\tSat 9-13" : "\t";
  return s + "\tClosed on holidays\r\n";
}

class KeysAndTexts : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    // The library must be loaded before its exports are looked up, and the pointers hold only
    // until TearDown unloads it. Scales are locals of the test bodies, so they are gone by then.
    ASSERT_TRUE(road_.Load());
    download_hotkey_ = reinterpret_cast<TFileTask>(road_.lib().Raw("_DownloadHotkey"));
    upload_hotkey_ = reinterpret_cast<TFileTask>(road_.lib().Raw("_UploadHotkey"));
    download_text_ = reinterpret_cast<TFileTask>(road_.lib().Raw("_DownloadTextmessage"));
    upload_text_ = reinterpret_cast<TFileTask>(road_.lib().Raw("_UploadTextmessage"));
    ASSERT_TRUE(download_hotkey_ && upload_hotkey_ && download_text_ && upload_text_);
  }
  void TearDown() override { road_.Unload(); }

  // The address given counts only under wine; the native transports use ScaleAddress(1) whatever
  // the caller passes.
  std::unique_ptr<TestScale> Start(const std::string& wine_address) {
    auto scale = std::make_unique<TestScale>(GetParam(), ScaleOptions{},
                                             GetParam() == Transport::kWineUdp ? wine_address : ScaleAddress(1));
    EXPECT_TRUE(scale->ready());
    return scale;
  }
  // Commands, blocks and tables can be inspected only when the scale runs in this process, so
  // tests shared with wine guard those checks with this.
  bool InProcess() const { return GetParam() != Transport::kWineUdp; }
  // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = files_.Path(name);
    EXPECT_TRUE(WriteWholeFile(path, text));
    return path;
  }

  Road road_;
  HostFiles files_;
  TFileTask download_hotkey_ = nullptr;
  TFileTask upload_hotkey_ = nullptr;
  TFileTask download_text_ = nullptr;
  TFileTask upload_text_ = nullptr;
};

TEST_P(KeysAndTexts, HotkeysGoKeyEventsFirstAndComeBackAsTheScaleKeepsThem) {
  const std::string in = Write("hotkey.txt", kHotkeyFile);
  const std::string out = files_.Path("hotkey-up.txt");
  auto scale = Start(ScaleAddress(10));
  TovemHandle h = road_.Device(*scale);
  // The first argument of Run picks single-thread (false) or multithread (true) mode; the exports
  // return -1 for success and 0 for failure.
  EXPECT_EQ(road_.Run(false, [&] { return download_hotkey_(h, in.c_str()); }), -1);
  if (InProcess()) {
    EXPECT_EQ(scale->Commands(), (std::vector<uint16_t>{kKeyEventsDown, kKeysDown}));
    // Each group takes four bytes with its typed numbers in reverse order, the first number as 16
    // bits low byte first: 1,2,3 gives 03 02 01 00, and 258,0,7 gives 07 00 02 01, as 258 is
    // 0x0102.
    std::vector<uint8_t> events = HexBytes("03 02 01 00 07 00 02 01");
    // The group key's entry is 32 bytes long, so two groups leave 24 zero bytes.
    events.resize(32, 0);
    EXPECT_EQ(scale->sim()->viri().Table(kKeyEventsUp), events);
    // Four bytes a key: the code as six decimal digits in three bytes, so 123 is 00 01 23, then 00
    // for a code key. The group key has a zero code and AA.
    EXPECT_EQ(scale->sim()->viri().Table(kKeysUp), HexBytes("00 01 23 00 00 00 00 AA 00 00 05 00"));
  }
  EXPECT_EQ(road_.Run(false, [&] { return upload_hotkey_(h, out.c_str()); }), -1);
  EXPECT_EQ(ReadAll(out), kHotkeyUpload);
}

TEST_P(KeysAndTexts, ATextMessageComesBackWithItsLinesAndNumberZero) {
  const std::string in = Write("text.txt", TextLine("7"));
  const std::string out = files_.Path("text-up.txt");
  auto scale = Start(ScaleAddress(11));
  TovemHandle h = road_.Device(*scale);
  EXPECT_EQ(road_.Run(true, [&] { return download_text_(h, in.c_str()); }), -1);
  if (InProcess()) {
    // 1024 bytes in blocks of 256.
    EXPECT_EQ(scale->Blocks(kTextsDown), (std::vector<int>{0, 1, 2, 3}));
  }
  EXPECT_EQ(road_.Run(true, [&] { return upload_text_(h, out.c_str()); }), -1);
  // The message went down as number 7, but the upload writes 0 in its place; all the text fields
  // must match.
  EXPECT_EQ(ReadAll(out), TextLine("0"));
}

// The transcript and the scale's error replies are the in-process scale's.
#ifndef _WIN32

TEST_P(KeysAndTexts, RefusedKeyEventsSendNoKeys) {
  const std::string in = Write("hotkey.txt", kHotkeyFile);
  auto scale = Start("");
  // The scale refuses the first of the two commands. The task must then fail without sending the
  // keys, which would otherwise refer to groups the scale did not take.
  scale->sim()->viri().SetErrorReply(kKeyEventsDown, 0x0105);
  TovemHandle h = road_.Device(*scale);
  EXPECT_EQ(road_.Run(false, [&] { return download_hotkey_(h, in.c_str()); }), 0);
  EXPECT_EQ(scale->Commands(), std::vector<uint16_t>{kKeyEventsDown});
  const std::vector<int32_t> errors = ErrorIds();
  EXPECT_NE(std::find(errors.begin(), errors.end(), 0x0105), errors.end());
}

TEST_P(KeysAndTexts, WithoutGroupKeysOnlyTheKeysGo) {
  // With no group key in the file there are no events to send, so the task skips that command
  // instead of sending an empty table.
  const std::string in = Write("hotkey.txt", "1\t42\t0\r\n2\t43\t0\r\n");
  auto scale = Start("");
  TovemHandle h = road_.Device(*scale);
  EXPECT_EQ(road_.Run(false, [&] { return download_hotkey_(h, in.c_str()); }), -1);
  EXPECT_EQ(scale->Commands(), std::vector<uint16_t>{kKeysDown});
  EXPECT_EQ(scale->sim()->viri().Table(kKeysUp), HexBytes("00 00 42 00 00 00 43 00"));
}

TEST_P(KeysAndTexts, AKeyThatBreaksARuleSendsNothing) {
  // Seven digits do not fit the three code bytes, and 256 does not fit the single byte of a
  // group's second number. Each bad line follows the good ones, so the whole file must be checked
  // before anything is sent.
  for (const char* bad : {"3\t1234567\t0\r\n", "3\t1,256,0\t1\r\n"}) {
    SCOPED_TRACE(bad);
    const std::string in = Write("hotkey.txt", std::string(kHotkeyFile) + bad);
    auto scale = Start("");
    TovemHandle h = road_.Device(*scale);
    EXPECT_EQ(road_.Run(false, [&] { return download_hotkey_(h, in.c_str()); }), 0);
    EXPECT_TRUE(scale->sim()->viri().Requests().empty());
  }
}

#endif

#ifdef _WIN32
#ifdef TOVEM_NATIVE_SIM
INSTANTIATE_TEST_SUITE_P(UnderWine, KeysAndTexts, ::testing::Values(Transport::kWineUdp),
                         [](const auto& info) { return std::string(Name(info.param)); });
#endif
#else
// Runs each test above once over UDP and once over the serial line, with the transport's name as
// the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Native, KeysAndTexts, ::testing::Values(Transport::kUdp, Transport::kSerial),
                         [](const auto& info) { return std::string(Name(info.param)); });
#endif

}  // namespace
}  // namespace tovem::testing
