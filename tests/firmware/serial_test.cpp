// Firmware download over a serial line (a pseudo terminal whose other side
// is the simulated scale's loader): the P-Bus sequence with its rates, the
// status records, restarts after a refused first block, failures of each
// step, and a cancel.
#include <gtest/gtest.h>

#include <thread>

#include "scale_comm/firmware_updater.h"
#include "sim_firmware.h"
#include "firmware_files.h"

namespace tovem {
namespace {

using fwtest::Bytes;
using fwtest::Progress;
using fwtest::Rec;
using scalesim::Fault;
using scalesim::FaultRule;
using scalesim::Incoming;
namespace text = uprogramme_text;

// Leaving times at -1 keeps the fault in force for the whole download, as the cases that must
// exhaust every retry need; a positive count lets the scale recover after that many hits.
FaultRule Rule(const std::string& link, Fault f, int command, int param, int times = -1) {
  FaultRule r;
  r.fault = f;
  r.link = link;
  r.command = command;
  r.param = param;
  r.times = times;
  return r;
}

// With UDP off and serial on, the pseudo terminal is the one way to this scale.
std::unique_ptr<scalesim::FirmwareScale> SerialScale() {
  scalesim::FirmwareScaleSetup s;
  s.udp = false;
  s.serial = true;
  return std::make_unique<scalesim::FirmwareScale>(s);
}

// One download from file to records. The constructor hooks the recorder to the updater before Run,
// so even a record made during set-up is caught, and each test has a fresh scale whose counters
// start at zero.
struct SerialDownload {
  std::unique_ptr<scalesim::FirmwareScale> scale = SerialScale();
  TUpdateprogramme updater;
  fwtest::Recorder rec;
  tovem::testing::ScratchDir dir{"fw-serial"};
  SerialDownload() { updater.SetStatusHandler(rec.Handler()); }
  // Writes the image to the scratch directory and returns only when the download has ended. A test
  // that cancels must therefore act from the record handler or from a second thread.
  bool Run(const Bytes& file, int baud = 9600) {
    return updater.Download(cmCOM, fwtest::Write(dir, "image.bin", file), scale->serial_path(), "", baud);
  }
  // Command 15 carries the whole firmware exchange; the parameter tells the steps apart: 0 for the
  // start value and the start frame, 1 for the end, 16 + n for block n.
  std::vector<scalesim::Event> Frames() { return scale->transcript().Find(Incoming("firmware", 15)); }
};

// A file without image structure but with a value at size - 4 to see.
Bytes SerialFile(size_t size) {
  Bytes b = fwtest::Pattern(size, 9);
  // Low byte first, so 0x34 then 0x12 reads back as the start value 0x1234.
  b[size - 4] = 0x34;
  b[size - 3] = 0x12;
  return b;
}

TEST(FirmwareSerial, StartValuePulseStartFrameBlocksAndEnd) {
  NEEDS_PTY();
  SerialDownload d;
  // The first 4096 bytes are not sent as blocks; the other 512 make two blocks of 256, hence a
  // count of 2 in the records.
  const Bytes file = SerialFile(4096 + 512);
  ASSERT_TRUE(d.Run(file));
  EXPECT_EQ(d.rec.records(),
            (std::vector<Rec>{Progress(2, 1), Progress(2, 2), Rec{text::kComplete, 1, 2, 2}}));

  auto st = d.scale->loader().state();
  EXPECT_EQ(st.begins, 1);
  EXPECT_EQ(st.begin_value, 0x1234);
  EXPECT_EQ(st.begin_data[2], 0x57);
  EXPECT_EQ(st.pulses, 1);
  EXPECT_EQ(st.starts, 1);
  Bytes start(256, 0);
  start[0] = 0x66;
  start[1] = 0xFE;
  start[2] = 0x57;  // left in the data area by the start value
  EXPECT_EQ(st.start_data, start);
  EXPECT_EQ(st.blocks, (std::vector<int>{0, 1}));
  EXPECT_EQ(st.image, Bytes(file.begin() + 4096, file.end()));
  EXPECT_EQ(st.ends, 1);
  // The end value sums the whole file, including the 4096 bytes that never go as blocks, and keeps
  // the low 16 bits.
  EXPECT_EQ(st.end_value, static_cast<uint16_t>(fwtest::Sum(file)));

  // The start value at the connected rate, everything after the pulse at
  // 150 baud.
  auto frames = d.Frames();
  // An ASSERT, because the loop below indexes frames by the length of the expected list.
  ASSERT_EQ(frames.size(), 5u);
  const std::vector<std::pair<int, int>> want = {{0, 9600}, {0, 150}, {16, 150}, {17, 150}, {1, 150}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(frames[i].param, want[i].first) << i;
    EXPECT_EQ(frames[i].baud, want[i].second) << i;
  }
  auto connects = d.scale->transcript().Find(Incoming("pbus", 14, 1));
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].bytes[3], 0x34);  // S/N 1234
  EXPECT_EQ(connects[0].bytes[4], 0x12);
}

// A rate other than the default shows that the first frame follows the caller's rate, while the
// end still goes at 150.
TEST(FirmwareSerial, ConnectedRateCarriesTheStartValue) {
  NEEDS_PTY();
  SerialDownload d;
  ASSERT_TRUE(d.Run(SerialFile(4096 + 256), 38400));
  auto frames = d.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].baud, 38400);
  EXPECT_EQ(frames.back().baud, 150);
}

// 4096 - 4096 leaves nothing to send, so no progress record appears, yet the start and end frames
// still go and the download succeeds with 0 of 0.
TEST(FirmwareSerial, FileOf4096BytesHasNoBlocks) {
  NEEDS_PTY();
  SerialDownload d;
  ASSERT_TRUE(d.Run(SerialFile(4096)));
  EXPECT_EQ(d.rec.records(), (std::vector<Rec>{{text::kComplete, 1, 0, 0}}));
  auto st = d.scale->loader().state();
  EXPECT_EQ(st.starts, 1);
  EXPECT_TRUE(st.blocks.empty());
  EXPECT_EQ(st.ends, 1);
}

TEST(FirmwareSerial, SizeNotAPageMultipleIsRefusedUnsent) {
  NEEDS_PTY();
  SerialDownload d;
  // 1000 is 3 * 256 + 232. The size is checked before the connect, so the scale sees no P-Bus
  // traffic, and the record carries the size where others carry the block count.
  EXPECT_FALSE(d.Run(SerialFile(1000)));
  EXPECT_EQ(d.rec.records(), (std::vector<Rec>{{text::kNotValid, 0, 1000, 0}}));
  EXPECT_EQ(d.scale->transcript().Count(Incoming("pbus")), 0u);
  EXPECT_TRUE(d.Frames().empty());
}

// One faulty download and what it must leave behind. The field what also becomes the test's name,
// so it may hold only letters, digits and underscores. starts counts start frames the loader took,
// connects the connect requests that arrived, answered or not.
struct SerialFault {
  const char* what;
  std::vector<FaultRule> rules;
  bool ok;
  std::vector<Rec> records;
  int starts;
  size_t connects;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SerialFault; without it a failure prints the raw bytes of the struct.
void PrintTo(const SerialFault& c, std::ostream* os) { *os << c.what; }

constexpr int32_t kCount = 3;  // 4096 + 3 * 256 bytes
constexpr int32_t kSize = 4096 + kCount * 256;

class FirmwareSerialFaults : public ::testing::TestWithParam<SerialFault> {};

TEST_P(FirmwareSerialFaults, RecordsAndSteps) {
  NEEDS_PTY();
  const SerialFault& c = GetParam();
  SerialDownload d;
  // The rules go in before Run so that the very first frame can already meet them.
  for (const auto& r : c.rules) d.scale->sim().AddRule(r);
  EXPECT_EQ(d.Run(SerialFile(kSize)), c.ok);
  EXPECT_EQ(d.rec.records(), c.records);
  // Each restart repeats the connect and the start frame. Six refusals use up one round of sends,
  // so the second round passes with 2 starts and 2 connects; endless refusals give the first round
  // plus five restarts, 6 of each.
  EXPECT_EQ(d.scale->loader().state().starts, c.starts);
  EXPECT_EQ(d.scale->transcript().Count(Incoming("pbus", 14, 1)), c.connects);
}

// Positions count from 1, and a repeated 1 stands for a restart: {1, 1, 2, 3} is a first block
// that failed once, then a full run of three.
std::vector<Rec> Blocks(std::initializer_list<int32_t> positions, std::initializer_list<Rec> tail) {
  std::vector<Rec> r;
  for (int32_t p : positions) r.push_back(Progress(kCount, p));
  r.insert(r.end(), tail.begin(), tail.end());
  return r;
}

// The link's RetryCount is 5: a refused command is six refused sends.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareSerialFaults,
    ::testing::Values(
        SerialFault{"first_block_refused_once_restarts_from_the_connect",
                    {Rule("firmware", Fault::kRefuse, 15, 16, 6)},
                    true,
                    Blocks({1, 1, 2, 3}, {Rec{text::kComplete, 1, kCount, kCount}}),
                    2,
                    2},
        SerialFault{"first_block_refused_beyond_five_restarts",
                    {Rule("firmware", Fault::kRefuse, 15, 16)},
                    false,
                    Blocks({1, 1, 1, 1, 1, 1}, {Rec{text::kFail, 0, kCount, 1}}),
                    6,
                    6},
        SerialFault{"later_block_refused",
                    {Rule("firmware", Fault::kRefuse, 15, 17)},
                    false,
                    Blocks({1, 2}, {Rec{text::kFail, 0, kCount, 2}}),
                    1,
                    1},
        SerialFault{"end_refused",
                    {Rule("firmware", Fault::kRefuse, 15, 1)},
                    false,
                    Blocks({1, 2, 3}, {Rec{text::kDisconnectFail, 0, kCount, 0}}),
                    1,
                    1},
        SerialFault{"start_value_refused",
                    {Rule("firmware", Fault::kRefuse, 15, 0)},
                    false,
                    {Rec{text::kConnectionFail, 0, kSize, 0}},
                    0,
                    1},
        SerialFault{"silent_scale", {Rule("pbus", Fault::kDrop, -1, -1)}, false,
                    {Rec{text::kConnectionFail, 0, kSize, 0}}, 0, 10}),
    [](const auto& info) { return std::string(info.param.what); });

// No simulated scale is needed, so this runs without a pseudo terminal too. The expected text
// joins the port name and "fail!" with no space between.
TEST(FirmwareSerial, PortThatCannotOpen) {
  tovem::testing::ScratchDir dir("fw-serial");
  const std::string file = fwtest::Write(dir, "image.bin", SerialFile(kSize));
  TUpdateprogramme updater;
  fwtest::Recorder rec;
  updater.SetStatusHandler(rec.Handler());
  EXPECT_FALSE(updater.Download(cmCOM, file, "/dev/tovem-no-such-port", "", 9600));
  EXPECT_EQ(rec.records(), (std::vector<Rec>{{"Open /dev/tovem-no-such-portfail!", 0, 0, 0}}));
}

TEST(FirmwareSerial, CancelJustBeforeABlockSendsNothingMoreAndFailsOnce) {
  NEEDS_PTY();
  SerialDownload d;
  const int32_t count = 6;
  // The record before block 2 (position 3): the block's exchange is
  // cancelled before it starts, so neither it nor an end goes.
  d.rec.on_record = [&](const Rec& r) {
    // Status 2 marks a progress record; position 3 is block index 2, so blocks 0 and 1 are already
    // stored.
    if (r.status == 2 && r.position == 3) d.updater.SetTerminate(true);
  };
  EXPECT_FALSE(d.Run(SerialFile(4096 + count * 256)));
  EXPECT_EQ(d.rec.records(), (std::vector<Rec>{Progress(count, 1), Progress(count, 2), Progress(count, 3),
                                               Rec{text::kFail, 0, count, 3}}));
  EXPECT_EQ(d.rec.Count(0), 1u);
  EXPECT_EQ(d.rec.Count(1), 0u);
  auto st = d.scale->loader().state();
  EXPECT_EQ(st.blocks, (std::vector<int>{0, 1}));
  EXPECT_EQ(st.ends, 0);
  EXPECT_EQ(st.starts, 1);
}

TEST(FirmwareSerial, CancelDuringTheFirstBlockMakesNoRestart) {
  NEEDS_PTY();
  SerialDownload d;
  d.scale->sim().AddRule(Rule("firmware", Fault::kDrop, 15, 16));
  // Run occupies the test's thread, so the cancel comes from another one, once the transcript
  // shows that the block reached the scale.
  std::thread canceller([&] {
    d.scale->transcript().WaitFor(Incoming("firmware", 15, 16), 1, std::chrono::seconds(20));
    d.updater.SetTerminate(true);
  });
  // EXPECT rather than ASSERT: returning before the join would destroy a running thread and
  // terminate the program.
  EXPECT_FALSE(d.Run(SerialFile(kSize)));
  canceller.join();
  EXPECT_EQ(d.rec.records(), (std::vector<Rec>{Progress(kCount, 1), Rec{text::kFail, 0, kCount, 1}}));
  // A failed first block normally restarts from the connect; a single connect shows that the
  // cancel prevented it.
  EXPECT_EQ(d.scale->transcript().Count(Incoming("pbus", 14, 1)), 1u);
  // Unlike a cancel at a later block, this one still leads to one end at the loader.
  EXPECT_EQ(d.scale->loader().state().ends, 1);
}

// Block 17 goes and is never acknowledged; the cancel comes while the
// link waits for it. Nothing more goes to the scale: no retry, no end.
TEST(FirmwareSerial, CancelDuringALaterBlockSendsNothingMoreAndFailsOnce) {
  NEEDS_PTY();
  SerialDownload d;
  d.scale->sim().AddRule(Rule("firmware", Fault::kDrop, 15, 17));
  std::thread canceller([&] {
    d.scale->transcript().WaitFor(Incoming("firmware", 15, 17), 1, std::chrono::seconds(20));
    d.updater.SetTerminate(true);
  });
  EXPECT_FALSE(d.Run(SerialFile(kSize)));
  canceller.join();
  EXPECT_EQ(d.rec.records(),
            (std::vector<Rec>{Progress(kCount, 1), Progress(kCount, 2), Rec{text::kFail, 0, kCount, 2}}));
  EXPECT_EQ(d.scale->transcript().Count(Incoming("firmware", 15, 17)), 1u);
  EXPECT_EQ(d.scale->transcript().Count(Incoming("firmware", 15, 1)), 0u);
  EXPECT_EQ(d.scale->loader().state().ends, 0);
  // The drop rule withholds the answer, not the frame, so the loader has stored block 1 although
  // the updater never learned of it.
  EXPECT_EQ(d.scale->loader().state().blocks, (std::vector<int>{0, 1}));
}

// The pulse is followed by a pause in which a cancel ends the set-up with
// the pulse's own failure; nothing more goes to the scale.
TEST(FirmwareSerial, CancelDuringThePulsePause) {
  NEEDS_PTY();
  SerialDownload d;
  std::thread canceller([&] {
    // The pulse is no command frame, so it is matched by its transcript note instead of by link
    // and command.
    d.scale->transcript().WaitFor([](const scalesim::Event& e) { return e.note == "pulse"; }, 1,
                                  std::chrono::seconds(20));
    d.updater.SetTerminate(true);
  });
  EXPECT_FALSE(d.Run(SerialFile(kSize)));
  canceller.join();
  // The failure comes before any block is counted, so the record carries the file size, 4864, and
  // position 0.
  EXPECT_EQ(d.rec.records(), (std::vector<Rec>{{text::kPulseFail, 0, kSize, 0}}));
  EXPECT_EQ(d.scale->loader().state().starts, 0);
}

}  // namespace
}  // namespace tovem
