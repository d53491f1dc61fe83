// Firmware download over UDP against the simulated scale's loader: the
// frames, their order and data, the status records, refused and lost
// answers, restarts, a silent scale, cancels, and two downloads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <thread>

#include "loopback_block.h"
#include "scale_comm/firmware_updater.h"
#include "sim_firmware.h"
#include "firmware_files.h"

namespace tovem {
namespace {

using tovem::testing::LocalAddress;
using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using fwtest::Bytes;
using fwtest::Progress;
using fwtest::Rec;
using fwtest::UdpRecords;
using scalesim::Fault;
using scalesim::FaultRule;
using scalesim::Incoming;
namespace text = uprogramme_text;

// The second address is passed by the fault tests alone, where kWrongSender needs an address to
// answer from that the updater did not send to.
scalesim::FirmwareScaleSetup At(const std::string& address, const std::string& wrong_sender = "") {
  scalesim::FirmwareScaleSetup s;
  s.address = address;
  s.wrong_sender_address = wrong_sender;
  return s;
}

// Builds a rule for command 15 on the firmware link. Its param is the block number: 0 is the start
// frame, 1 the reset, 32 and up are image blocks, and -1 matches whichever frame comes. times
// counts datagrams, not blocks, so a block that is tried four times uses up four; the default of
// -1 sets no limit.
FaultRule FwRule(Fault f, int block, int value = 0, int times = -1) {
  FaultRule r;
  r.fault = f;
  r.link = "firmware";
  r.command = 15;
  r.param = block;
  r.value = value;
  r.times = times;
  return r;
}

// Frames of the loader, in the order they came.
std::vector<int> Blocks(scalesim::FirmwareScale& scale) {
  // Resent datagrams are listed again, so a comparison with a plain sequence also proves that no
  // frame was repeated.
  std::vector<int> out;
  for (const auto& e : scale.transcript().Find(Incoming("firmware", 15))) out.push_back(e.param);
  return out;
}

size_t Sent(scalesim::FirmwareScale& scale, int block) {
  return scale.transcript().Count(Incoming("firmware", 15, block));
}

// The constructor installs the handler before a test can start a download, so rec holds the
// records from the first one on. A test may still set rec.on_record afterwards to act on a record
// as it arrives.
struct Updater {
  TUpdateprogramme updater;
  fwtest::Recorder rec;
  Updater() { updater.SetStatusHandler(rec.Handler()); }
  // The empty port name and the 9600 fill the serial arguments; a UDP download finds its scale by
  // host.
  bool Download(const std::string& file, const std::string& host) {
    return updater.Download(cmUDP, file, "", host, 9600);
  }
};

TEST(FirmwareUdp, ImageGoesAsStartFrameBlocksFrom32AndReset) {
  SKIP_UNDER_WINE();
  tovem::testing::ScratchDir dir("fw-udp");
  const Bytes image = fwtest::Image(256);  // 65536 bytes
  const std::string file = fwtest::Write(dir, "image.bin", image);
  scalesim::FirmwareScale scale(At(ScaleAddress(1)));
  Updater u;
  ASSERT_TRUE(u.Download(file, ScaleAddress(1)));

  EXPECT_EQ(u.rec.records(), UdpRecords(256));
  // Block b carries the file bytes from b * 256 on, so the image part starts with block 32 at
  // offset 8192 and ends with block 255 at offset 65280. With the start frame in front and the
  // reset behind, that makes 1 + 224 + 1 = 226 frames.
  std::vector<int> want = {0};
  for (int b = 32; b < 256; ++b) want.push_back(b);
  want.push_back(1);
  EXPECT_EQ(Blocks(scale), want);

  auto st = scale.loader().state();
  EXPECT_EQ(st.starts, 1);
  EXPECT_EQ(st.resets, 1);
  Bytes start(256, 0);
  start[0] = 0x66;
  start[1] = 0xFE;
  EXPECT_EQ(st.start_data, start);
  Bytes expect = image;
  std::fill(expect.begin(), expect.begin() + 8192, 0);  // never sent
  EXPECT_EQ(st.image, expect);

  // From a client socket of its own: this program's address, a port other
  // than the shared 5001, one 259-byte datagram per frame.
  for (const auto& e : scale.transcript().Find(Incoming("firmware", 15))) {
    EXPECT_EQ(e.bytes.size(), 259u);
    // rfind from position 0 is a prefix test. The colon belongs to the prefix so that a longer
    // address beginning with the same digits does not match.
    EXPECT_EQ(e.peer.rfind(LocalAddress() + ":", 0), 0u) << e.peer;
    EXPECT_NE(e.peer, LocalAddress() + ":5001");
  }
}

TEST(FirmwareUdp, ZeroLastBytesGoAsTheFileSumAndAShortLastBlockIsPadded) {
  SKIP_UNDER_WINE();
  tovem::testing::ScratchDir dir("fw-udp");
  // 8804 bytes: blocks 32 and 33 are full, and block 34 has 100 bytes of the file and 156 of
  // padding. The loader therefore ends up with 35 * 256 = 8960 bytes.
  Bytes image = fwtest::Pattern(8192 + 2 * 256 + 100);
  image[image.size() - 2] = 0;
  image[image.size() - 1] = 0;
  // Taken after the last two bytes are cleared. Being zero they add nothing, so the sum is the
  // same with or without them.
  const uint32_t sum = fwtest::Sum(image);
  const std::string file = fwtest::Write(dir, "image.bin", image);
  scalesim::FirmwareScale scale(At(ScaleAddress(1)));
  Updater u;
  ASSERT_TRUE(u.Download(file, ScaleAddress(1)));

  auto st = scale.loader().state();
  ASSERT_EQ(st.image.size(), 8192u + 3 * 256);
  Bytes expect = image;
  // The sum goes low byte first, in the last two bytes of the file itself and not of the padded
  // block.
  expect[expect.size() - 2] = static_cast<uint8_t>(sum);
  expect[expect.size() - 1] = static_cast<uint8_t>(sum >> 8);
  EXPECT_TRUE(std::equal(expect.begin() + 8192, expect.end(), st.image.begin() + 8192));
  EXPECT_TRUE(std::all_of(st.image.begin() + static_cast<long>(expect.size()), st.image.end(),
                          [](uint8_t b) { return b == 0; }));
  // Totals count whole pages; the last, short block reads to the end.
  const int32_t pages = static_cast<int32_t>(image.size() / 256);
  // 8804 / 256 gives 34 whole pages. Blocks 32 and 33 report positions 33 and 34; the short block
  // 34 would be position 35 but is reported as 34 again, so the position does not pass the total.
  EXPECT_EQ(u.rec.records(), (std::vector<Rec>{Progress(pages, 0), Progress(pages, 33), Progress(pages, 34),
                                                Progress(pages, 34), Rec{text::kComplete, 1, pages, pages}}));
}

// One fault scenario: the rules given to the scale before the download, and what must then be seen
// on both sides, the updater's records and the loader's frames.
struct UdpFault {
  const char* what;
  std::vector<FaultRule> rules;
  bool ok;
  std::vector<Rec> records;
  // A start frame repeated for want of an answer does not open another session: the silent scale
  // gets four of them and counts one start.
  int starts;                                // sessions the loader opened
  // Resends are included, and a count of 0 states that the block must not have come at all.
  std::vector<std::pair<int, size_t>> sent;  // (block, datagrams that came)
};

void PrintTo(const UdpFault& c, std::ostream* os) { *os << c.what; }

constexpr int32_t kPages = 40;  // 10240 bytes: blocks 32 to 39

std::vector<Rec> Tail(std::vector<Rec> head, std::initializer_list<Rec> tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Each session opens with a record at position 0, so n of them stand for the first attempt and n -
// 1 restarts.
std::vector<Rec> Starts(int n) { return std::vector<Rec>(static_cast<size_t>(n), Progress(kPages, 0)); }

// Records of one session up to a position. Position p is reported once block p - 1 is accepted,
// hence the start at 33 for block 32: Through(36) means that blocks 32 to 35 were taken.
std::vector<Rec> Through(int32_t last_position) {
  std::vector<Rec> r = Starts(1);
  for (int32_t p = 33; p <= last_position; ++p) r.push_back(Progress(kPages, p));
  return r;
}

class FirmwareUdpFaults : public ::testing::TestWithParam<UdpFault> {};

TEST_P(FirmwareUdpFaults, RecordsAndFrames) {
  SKIP_UNDER_WINE();
  const UdpFault& c = GetParam();
  tovem::testing::ScratchDir dir("fw-udp");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(kPages));
  // Address 9 is where the answers come from in the kWrongSender case; the updater sends to
  // address 2 throughout.
  scalesim::FirmwareScale scale(At(ScaleAddress(2), ScaleAddress(9)));
  for (const auto& r : c.rules) scale.sim().AddRule(r);
  Updater u;
  EXPECT_EQ(u.Download(file, ScaleAddress(2)), c.ok);
  EXPECT_EQ(u.rec.records(), c.records);
  EXPECT_EQ(scale.loader().state().starts, c.starts);
  for (auto [block, n] : c.sent) EXPECT_EQ(Sent(scale, block), n) << "block " << block;
}

// A frame gets four sends. Eight refusals of block 32 use up two sessions, and the third gets
// through: 4 + 4 + 1 = 9 datagrams and three starts. Without a limit it is the first session and
// five restarts, 6 * 4 = 24 datagrams. A later block such as 33 fails after its four sends without
// a restart. The total in a failure record is the failing block plus one, 33 for block 32, but 0
// when the start frame fails. An unanswered reset is recorded, yet the download still returns
// true.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareUdpFaults,
    ::testing::Values(
        // Each refused frame is four refused sends.
        UdpFault{"first block refused twice, then taken", {FwRule(Fault::kRefuse, 32, 0, 8)}, true,
                 UdpRecords(kPages, 3), 3, {{0, 3}, {32, 9}, {1, 1}}},
        UdpFault{"first block refused beyond five restarts",
                 {FwRule(Fault::kRefuse, 32)},
                 false,
                 Tail(Starts(6), {Rec{text::kFail, 0, 33, 0}}),
                 6,
                 {{0, 6}, {32, 24}, {33, 0}, {1, 0}}},
        UdpFault{"an answer of 02 02 is no acceptance",
                 {FwRule(Fault::kCorruptSum, 33)},
                 false,
                 Tail(Through(33), {Rec{text::kFail, 0, 34, 0}}),
                 1,
                 {{33, 4}, {34, 0}, {1, 0}}},
        UdpFault{"a lost answer is sent again", {FwRule(Fault::kDrop, 36, 0, 1)}, true, UdpRecords(kPages), 1,
                 {{36, 2}, {37, 1}}},
        UdpFault{"refused start frame",
                 {FwRule(Fault::kRefuse, 0)},
                 false,
                 {Rec{text::kFail, 0, 0, 0}},
                 1,
                 {{0, 4}, {32, 0}}},
        UdpFault{"unanswered reset still ends complete",
                 {FwRule(Fault::kDrop, 1)},
                 true,
                 Tail(Through(kPages), {Rec{text::kResetFail, 2, kPages, 0}, Rec{text::kComplete, 1, kPages, kPages}}),
                 1,
                 {{1, 4}}},
        UdpFault{"answers from another address are not taken",
                 {FwRule(Fault::kWrongSender, -1)},
                 false,
                 {Rec{text::kFail, 0, 0, 0}},
                 1,
                 {{0, 4}, {32, 0}}},
        UdpFault{"silent scale", {FwRule(Fault::kDrop, -1)}, false, {Rec{text::kFail, 0, 0, 0}}, 1, {{0, 4}}}),
    [](const auto& info) {
      // GoogleTest takes letters, digits and underscores in these names, so blanks and commas are
      // replaced. Two descriptions that differ only in such characters would collide.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(FirmwareUdp, NobodyAtTheAddress) {
  SKIP_UNDER_WINE();
  tovem::testing::ScratchDir dir("fw-udp");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(kPages));
  Updater u;
  EXPECT_FALSE(u.Download(file, ScaleAddress(8)));
  // The same single record as for a scale that is there but silent; no progress is reported
  // because the start frame was not accepted.
  EXPECT_EQ(u.rec.records(), (std::vector<Rec>{{text::kFail, 0, 0, 0}}));
}

TEST(FirmwareUdp, HostThatIsNoAddressFailsToOpen) {
  tovem::testing::ScratchDir dir("fw-udp");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(kPages));
  Updater u;
  EXPECT_FALSE(u.Download(file, "scale.example"));
  // The failure comes at opening, before a frame is tried, and so has a record text different from
  // that of an unanswered start frame.
  EXPECT_EQ(u.rec.records(), (std::vector<Rec>{{text::kOpenFail, 0, 0, 0}}));
}

// Block 32 begins at offset 8192, so a file of exactly 8192 bytes has nothing to send. The total
// in this record is the file size in bytes, not pages.
TEST(FirmwareUdp, FileOf8192BytesOrLessIsRefusedBeforeTheStartFrame) {
  SKIP_UNDER_WINE();
  tovem::testing::ScratchDir dir("fw-udp");
  scalesim::FirmwareScale scale(At(ScaleAddress(3)));
  for (size_t size : {size_t{256}, size_t{5000}, size_t{8192}}) {
    const std::string file = fwtest::Write(dir, "small.bin", fwtest::Pattern(size));
    Updater u;
    EXPECT_FALSE(u.Download(file, ScaleAddress(3))) << size;
    EXPECT_EQ(u.rec.records(), (std::vector<Rec>{{text::kNotValid, 0, static_cast<int32_t>(size), 0}})) << size;
  }
  EXPECT_TRUE(Blocks(scale).empty());
}

// The status handler runs in the downloading thread: a cancel made there
// lands exactly between two frames.
TEST(FirmwareUdp, CancelBetweenFramesFailsOnceAndSendsNoReset) {
  SKIP_UNDER_WINE();
  tovem::testing::ScratchDir dir("fw-udp");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(kPages));
  scalesim::FirmwareScale scale(At(ScaleAddress(4)));
  Updater u;
  // Position 36 is reported when block 35 has been accepted. The cancel must keep block 36 from
  // going out, so the frames end at 35 and the failure total stays 36.
  u.rec.on_record = [&](const Rec& r) {
    if (r.position == 36) u.updater.SetTerminate(true);
  };
  EXPECT_FALSE(u.Download(file, ScaleAddress(4)));
  EXPECT_EQ(u.rec.records(), Tail(Through(36), {Rec{text::kFail, 0, 36, 0}}));
  EXPECT_EQ(u.rec.Count(0), 1u);
  EXPECT_EQ(u.rec.Count(1), 0u);
  EXPECT_EQ(Blocks(scale), (std::vector<int>{0, 32, 33, 34, 35}));
}

// A cancel that lands while the updater waits for the answer to one block.
struct CancelDuringWait {
  const char* what;
  int block;       // whose answers never come
  int32_t total;   // of the failure record
  std::vector<Rec> before;
};

void PrintTo(const CancelDuringWait& c, std::ostream* os) { *os << c.what; }

class FirmwareUdpCancelWait : public ::testing::TestWithParam<CancelDuringWait> {};

TEST_P(FirmwareUdpCancelWait, EndsTheWaitWithoutRestart) {
  SKIP_UNDER_WINE();
  const auto& c = GetParam();
  tovem::testing::ScratchDir dir("fw-udp");
  const std::string file = fwtest::Write(dir, "image.bin", fwtest::Image(kPages));
  scalesim::FirmwareScale scale(At(ScaleAddress(5)));
  scale.sim().AddRule(FwRule(Fault::kDrop, c.block));
  Updater u;
  // Cancels from a second thread once the block has reached the scale, when its answer is already
  // being dropped. The wait ends after 20 s at the latest, so the join below cannot hang on it.
  std::thread canceller([&] {
    scale.transcript().WaitFor(Incoming("firmware", 15, c.block), 1, 20s);
    u.updater.SetTerminate(true);
  });
  // Not an ASSERT: returning here with the thread unjoined would terminate the program.
  EXPECT_FALSE(u.Download(file, ScaleAddress(5)));
  canceller.join();
  EXPECT_EQ(u.rec.records(), Tail(c.before, {Rec{text::kFail, 0, c.total, 0}}));
  EXPECT_EQ(scale.loader().state().starts, 1);
  // One resend may slip out before the cancel takes effect; the full four would mean that it was
  // ignored.
  EXPECT_LE(Sent(scale, c.block), 2u);
  EXPECT_EQ(Sent(scale, 1), 0u);
}

// Each total is the block plus one, as in the fault cases. Block 32 matters because its failures
// can lead to restarts, which a cancel must prevent.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwareUdpCancelWait,
                         ::testing::Values(CancelDuringWait{"first_image_block", 32, 33, Starts(1)},
                                           CancelDuringWait{"later_block", 36, 37, Through(36)}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(FirmwareUdp, TwoDevicesAtOnceEachSendTheirOwnImage) {
  SKIP_UNDER_WINE();
  tovem::testing::ScratchDir dir("fw-udp");
  const Bytes a = fwtest::Image(120, 11), b = fwtest::Image(120, 77);
  // With equal images, blocks sent to the wrong scale would go unnoticed.
  ASSERT_NE(a, b);
  const std::string fa = fwtest::Write(dir, "a.bin", a), fb = fwtest::Write(dir, "b.bin", b);
  scalesim::FirmwareScale sa(At(ScaleAddress(6))), sb(At(ScaleAddress(7)));
  Updater ua, ub;
  std::atomic<bool> ra{false}, rb{false};
  std::thread ta([&] { ra = ua.Download(fa, ScaleAddress(6)); });
  std::thread tb([&] { rb = ub.Download(fb, ScaleAddress(7)); });
  // Both joins come before the recorders are read, since the handlers fill them from the
  // downloading threads.
  ta.join();
  tb.join();
  EXPECT_TRUE(ra);
  EXPECT_TRUE(rb);
  EXPECT_EQ(ua.rec.records(), UdpRecords(120));
  EXPECT_EQ(ub.rec.records(), UdpRecords(120));
  auto ia = sa.loader().state().image, ib = sb.loader().state().image;
  ASSERT_EQ(ia.size(), a.size());
  ASSERT_EQ(ib.size(), b.size());
  // The first 8192 bytes are not sent, so the comparison starts behind them.
  EXPECT_TRUE(std::equal(a.begin() + 8192, a.end(), ia.begin() + 8192));
  EXPECT_TRUE(std::equal(b.begin() + 8192, b.end(), ib.begin() + 8192));
}

}  // namespace
}  // namespace tovem
