// TPBusscale against a simulated older scale: the block senders with their
// commands, parameters, padding and progress, the announcements, refusals,
// cancel, the label numbering limits, open and close, over UDP and a serial
// line.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "loopback_block.h"
#include "scale_comm/pbus_scale.h"
#include "sim_oldscale.h"
#include "skips.h"

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using Bytes = std::vector<uint8_t>;
using scalesim::Fault;
using scalesim::FaultRule;
using scalesim::Incoming;

// Bytes that reveal a swapped or repeated block. i * 3 alone repeats after 256 bytes and would
// make all blocks equal, so the block index is added: with seed 1, byte 0 is 1 and byte 256 is 2.
Bytes Stream(size_t size, uint8_t seed = 1) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 3 + seed + (i >> 8));
  return b;
}

// A param of -1 matches whatever parameter the command carries, and a times of -1 keeps the rule
// in force, so that retries are refused as well.
FaultRule Rule(Fault f, int command, int param = -1, int times = -1) {
  FaultRule r;
  r.fault = f;
  r.link = "oldscale";
  r.command = command;
  r.param = param;
  r.times = times;
  return r;
}

// A simulated scale and a connection already opened to it. The scale is declared before the bus,
// so it exists when the bus opens and is destroyed after it. The progress callback holds this, so
// a Connection must stay where it was built.
struct Connection {
  explicit Connection(const std::string& address) : scale(Setup(address)) {
    bus.SetHost(address);
    bus.Onprogress = [this](int32_t position, int32_t max) { progress.emplace_back(position, max); };
    bus.Link().RetryInterval = 500;  // 100 ms after the test scaling
    bus.Open();
  }
  static scalesim::OldScaleSetup Setup(const std::string& address) {
    scalesim::OldScaleSetup s;
    s.address = address;
    return s;
  }
  // Every command the scale heard from the connection, in order.
  std::vector<std::pair<int, int>> Heard() {
    std::vector<std::pair<int, int>> out;
    // Resent commands are in the transcript too, so a lost or refused block would appear here more
    // than once.
    for (const auto& e : scale.transcript().Find(Incoming("oldscale"))) out.emplace_back(e.command, e.param);
    return out;
  }
  scalesim::OldScale scale;
  TPBusscale bus;
  std::vector<std::pair<int32_t, int32_t>> progress;
};

TEST(OldScale, CountBlocks) {
  // Rounds up to whole blocks. Nothing and negative sizes give 0, so a sender's loop does not run
  // for them.
  EXPECT_EQ(CountBlocks(0, 256), 0);
  EXPECT_EQ(CountBlocks(-5, 256), 0);
  EXPECT_EQ(CountBlocks(1, 256), 1);
  EXPECT_EQ(CountBlocks(256, 256), 1);
  EXPECT_EQ(CountBlocks(257, 256), 2);
  EXPECT_EQ(CountBlocks(600, 256), 3);
}

// One sender with a stream size and the exact commands it must cause. The call is wrapped in a
// function because the label senders also take a label number.
struct SenderCase {
  const char* what;
  std::function<bool(TPBusscale&, const Bytes&)> send;
  size_t size;
  std::vector<std::pair<int, int>> heard;  // (command, parameter) in order
};

// GoogleTest finds this by name and uses it to print the parameter in its messages.
void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.what; }

class OldScaleSenders : public ::testing::TestWithParam<SenderCase> {};

TEST_P(OldScaleSenders, CommandsParametersAndData) {
  SKIP_UNDER_WINE();
  const SenderCase& c = GetParam();
  Connection conn(ScaleAddress(1));
  ASSERT_TRUE(conn.bus.Active());
  const Bytes stream = Stream(c.size);
  ASSERT_TRUE(c.send(conn.bus, stream));
  // An exact comparison, so an extra command, a retry or a wrong order fails as well. For the
  // empty stream nothing may be sent.
  EXPECT_EQ(conn.Heard(), c.heard);

  // The blocks carry the stream in order, the last one padded with zeros.
  Bytes got;
  for (const auto& b : conn.scale.tables().state().received) got.insert(got.end(), b.data.begin(), b.data.end());
  Bytes want = stream;
  // A stream of 600 bytes takes 3 blocks, or 768 bytes, so 168 zeros must follow it.
  want.resize(static_cast<size_t>(CountBlocks(static_cast<int64_t>(c.size), 256)) * 256, 0);
  EXPECT_EQ(got, want);

  const int32_t count = CountBlocks(static_cast<int64_t>(c.size), 256);
  std::vector<std::pair<int32_t, int32_t>> progress;
  // Progress counts from 1 and covers data blocks only: the discount of 3256 bytes causes 14
  // commands, its announcement included, but reports 1 to 13 of 13.
  for (int32_t k = 1; k <= count; ++k) progress.emplace_back(k, count);
  EXPECT_EQ(conn.progress, progress);
}

// The parameter is the block index for PLUs, discounts and messages, and 1016 plus the index for
// hotkeys. For labels it is the label number plus 256 times the index, so label 3 gives 3, 259,
// 515 and 771.
INSTANTIATE_TEST_SUITE_P(
    Cases, OldScaleSenders,
    ::testing::Values(
        SenderCase{"plu_600_bytes", [](TPBusscale& b, const Bytes& s) { return b.SendPLUData(s); }, 600,
                   {{11, 0}, {11, 1}, {11, 2}}},
        SenderCase{"plu_empty", [](TPBusscale& b, const Bytes& s) { return b.SendPLUData(s); }, 0, {}},
        SenderCase{"discount_announced", [](TPBusscale& b, const Bytes& s) { return b.SendDiscount(s); }, 3256,
                   {{0xB1, 0}, {0xB0, 0}, {0xB0, 1}, {0xB0, 2}, {0xB0, 3}, {0xB0, 4}, {0xB0, 5},
                    {0xB0, 6}, {0xB0, 7}, {0xB0, 8}, {0xB0, 9}, {0xB0, 10}, {0xB0, 11}, {0xB0, 12}}},
        SenderCase{"messages_announced", [](TPBusscale& b, const Bytes& s) { return b.SendSalemessage(s); }, 512,
                   {{14, 27}, {98, 0}, {98, 1}}},
        SenderCase{"hotkeys_from_1016", [](TPBusscale& b, const Bytes& s) { return b.SendHotkey(s); }, 512,
                   {{2, 1016}, {2, 1017}}},
        SenderCase{"label_format_3", [](TPBusscale& b, const Bytes& s) { return b.SendLabelFormat(s, 3); }, 1000,
                   {{0x90, 3}, {0x90, 259}, {0x90, 515}, {0x90, 771}}},
        SenderCase{"label_map_7", [](TPBusscale& b, const Bytes& s) { return b.SendLabelBakMap(s, 7); }, 300,
                   {{0x91, 7}, {0x91, 263}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(OldScale, LabelFilesThatWouldWrapAreRefusedUnsent) {
  SKIP_UNDER_WINE();
  Connection conn(ScaleAddress(2));
  // Label 256 block 0 would be label 0 block 1; 257 blocks would put block
  // 256 of label n on block 0 of label n + 1.
  EXPECT_FALSE(conn.bus.SendLabelFormat(Stream(100), 256));
  EXPECT_FALSE(conn.bus.SendLabelBakMap(Stream(100), 300));
  EXPECT_FALSE(conn.bus.SendLabelFormat(Stream(100), -1));
  // One byte more than 256 full blocks, which makes 257.
  EXPECT_FALSE(conn.bus.SendLabelFormat(Stream(256 * 256 + 1), 0));
  EXPECT_FALSE(conn.bus.SendLabelBakMap(Stream(256 * 256 + 1), 255));
  // The limits are checked before the first block, so a refused file leaves no part of itself in
  // the scale.
  EXPECT_TRUE(conn.Heard().empty());
  EXPECT_TRUE(conn.progress.empty());

  // The largest that fits: label 255 in 256 blocks, the last one 65535.
  ASSERT_TRUE(conn.bus.SendLabelFormat(Stream(256 * 256), 255));
  auto heard = conn.Heard();
  // Must hold before front and back are read. The last parameter is 255 + 255 x 256 = 65535, the
  // highest that 16 bits can carry.
  ASSERT_EQ(heard.size(), 256u);
  EXPECT_EQ(heard.front(), std::make_pair(0x90, 255));
  EXPECT_EQ(heard.back(), std::make_pair(0x90, 65535));
}

TEST(OldScale, RefusedAnnouncementSendsNoBlocks) {
  SKIP_UNDER_WINE();
  {
    // The first connection is gone at the end of its scope, which lets the second one use the same
    // address.
    Connection conn(ScaleAddress(3));
    conn.scale.sim().AddRule(Rule(Fault::kRefuse, 0xB1));
    EXPECT_FALSE(conn.bus.SendDiscount(Stream(600)));
    EXPECT_EQ(conn.scale.tables().Blocks(0xB0).size(), 0u);
  }
  {
    Connection conn(ScaleAddress(3));
    // The rule names parameter 27 as well, so it meets the announcement of the messages and no
    // other use of command 14.
    conn.scale.sim().AddRule(Rule(Fault::kRefuse, 14, 27));
    EXPECT_FALSE(conn.bus.SendSalemessage(Stream(600)));
    EXPECT_EQ(conn.scale.tables().Blocks(98).size(), 0u);
    // The announcement can also be sent by itself, and it reports the refusal in the same way.
    EXPECT_FALSE(conn.bus.BeginSalemessage());
  }
}

TEST(OldScale, RefusedBlockEndsTheSender) {
  SKIP_UNDER_WINE();
  Connection conn(ScaleAddress(4));
  // Only the second of the four blocks is refused, so the test sees one block succeed before the
  // sender gives up.
  conn.scale.sim().AddRule(Rule(Fault::kRefuse, 11, 1));
  EXPECT_FALSE(conn.bus.SendPLUData(Stream(1024)));
  // Block 1 was tried with the link's retries; block 2 never went.
  EXPECT_EQ(conn.scale.transcript().Count(Incoming("oldscale", 11, 1)), 7u);
  EXPECT_EQ(conn.scale.transcript().Count(Incoming("oldscale", 11, 2)), 0u);
  // Progress is reported after a block is accepted, so the refused block 1 adds no entry.
  EXPECT_EQ(conn.progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}}));
}

TEST(OldScale, CancelStopsBeforeTheNextBlockAndAnEarlierOneIsForgotten) {
  SKIP_UNDER_WINE();
  Connection conn(ScaleAddress(5));
  // Made before the sender starts: the sender clears it.
  conn.bus.Cancel();
  EXPECT_TRUE(conn.bus.SendPLUData(Stream(512)));
  EXPECT_EQ(conn.scale.tables().Blocks(11).size(), 2u);

  // Drops the two entries of the first send, which would otherwise stand before those of the
  // second.
  conn.progress.clear();
  // Cancels from inside the callback, while the sender is running. Block 2 has been accepted by
  // then, so two blocks are in the scale and the sender returns false before the third of four.
  conn.bus.Onprogress = [&](int32_t position, int32_t max) {
    conn.progress.emplace_back(position, max);
    if (position == 2) conn.bus.Cancel();
  };
  EXPECT_FALSE(conn.bus.SendHotkey(Stream(1024)));
  EXPECT_EQ(conn.scale.tables().Blocks(2).size(), 2u);
  EXPECT_EQ(conn.progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 4}}));
}

TEST(OldScale, ClearAndCloseWithTimeSync) {
  SKIP_UNDER_WINE();
  Connection conn(ScaleAddress(6));
  EXPECT_EQ(conn.bus.Address(), 0x7F000056u);
  EXPECT_TRUE(conn.bus.ClearPLUData());
  EXPECT_EQ(conn.scale.tables().state().plu_clears, 1);
  // Closing an open connection is what sends the time sync.
  conn.bus.Close();
  EXPECT_FALSE(conn.bus.Active());
  auto st = conn.scale.tables().state();
  ASSERT_EQ(st.time_syncs, 1);
  // The S/N of 127.0.0.86 (2130706518), its last eight digits least
  // significant pair first, then the year's last two digits.
  EXPECT_EQ(st.last_time_sync[0], 0x18);
  EXPECT_EQ(st.last_time_sync[1], 0x65);
  EXPECT_EQ(st.last_time_sync[2], 0x70);
  EXPECT_EQ(st.last_time_sync[3], 0x30);
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900. The two digits are then packed as BCD, so 2024 gives 24 and is
  // expected as 0x24.
  const int yy = (local.tm_year + 1900) % 100;
  EXPECT_EQ(st.last_time_sync[4], ((yy / 10) << 4) | (yy % 10));
  // Closed: nothing more goes.
  EXPECT_FALSE(conn.bus.SendPLUData(Stream(10)));
  EXPECT_FALSE(conn.bus.ClearPLUData());
  EXPECT_EQ(conn.scale.tables().Blocks(11).size(), 0u);
}

TEST(OldScale, HostThatIsNoDottedAddressNeverOpens) {
  SKIP_UNDER_WINE();
  // When a host is not accepted, Active() stays false and the senders return false. The count of 0
  // at the end covers Close as well, which would send a time sync on an open connection.
  for (const char* host : {"1.2.3.4", "", "scale.example"}) {
    scalesim::OldScaleSetup s;
    s.address = ScaleAddress(7);
    scalesim::OldScale scale(s);
    TPBusscale bus;
    bus.SetHost(host);
    bus.Open();
    EXPECT_FALSE(bus.Active()) << host;
    EXPECT_FALSE(bus.SendPLUData(Stream(10))) << host;
    EXPECT_FALSE(bus.SendDiscount(Stream(10))) << host;
    EXPECT_FALSE(bus.ClearPLUData()) << host;
    bus.Close();  // sends nothing and raises nothing
    EXPECT_EQ(scale.transcript().Count(Incoming("oldscale")), 0u) << host;
  }
}

// The serial counterpart of Connection. The scale is made in the constructor's body because its
// settings must be filled in first, and the bus needs the path of the port that the scale
// provides.
struct SerialLine {
  explicit SerialLine(int scale_baud) {
    scalesim::OldScaleSetup s;
    s.udp = false;
    s.serial = true;
    s.serial_baud = scale_baud;
    scale = std::make_unique<scalesim::OldScale>(s);
    // The host is set although the data goes over the serial line, because the S/N in the time
    // sync is made from it.
    bus.SetHost("192.168.1.100");
    bus.SetMode(tmRS232);
    bus.SetCommName(scale->serial_path());
    bus.Link().RetryInterval = 500;
    // A low retry count, since one of the tests waits for a scale that never answers.
    bus.Link().SetRetryCount(1);
  }
  std::unique_ptr<scalesim::OldScale> scale;
  TPBusscale bus;
};

TEST(OldScaleSerial, BlocksGoAtTheLinksRate) {
  NEEDS_PTY();
  SerialLine line(19200);
  line.bus.SetBaudRate(tbr19200);
  line.bus.Open();
  ASSERT_TRUE(line.bus.Active());
  const Bytes stream = Stream(300);
  ASSERT_TRUE(line.bus.SendPLUData(stream));
  auto blocks = line.scale->tables().Blocks(11);
  ASSERT_EQ(blocks.size(), 2u);
  // Compares the first block alone. The second carries the remaining 44 bytes.
  EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + 256, blocks[0].data.begin()));
  for (const auto& e : line.scale->transcript().Find(Incoming("oldscale", 11))) EXPECT_EQ(e.baud, 19200);
  line.bus.Close();
  auto st = line.scale->tables().state();
  ASSERT_EQ(st.time_syncs, 1);
  // S/N of 192.168.1.100 over the serial line too.
  EXPECT_EQ(st.last_time_sync[0], 0x76);
  EXPECT_EQ(st.last_time_sync[1], 0x58);
  EXPECT_EQ(st.last_time_sync[2], 0x23);
  EXPECT_EQ(st.last_time_sync[3], 0x32);
}

TEST(OldScaleSerial, ScaleAtAnotherRateHearsNothing) {
  NEEDS_PTY();
  SerialLine line(9600);
  line.bus.SetBaudRate(tbr57600);
  line.bus.Open();
  // The port itself opens whatever the rate, so Active() is true here and the mismatch shows up
  // first when a block gets no answer.
  ASSERT_TRUE(line.bus.Active());
  EXPECT_FALSE(line.bus.SendPLUData(Stream(300)));
  EXPECT_TRUE(line.scale->tables().Blocks(11).empty());
}

TEST(OldScaleSerial, PortThatCannotOpenLeavesItInactive) {
  // Needs neither a simulated scale nor a terminal device, because the port name does not exist.
  // Close must also be harmless on a bus that never opened.
  TPBusscale bus;
  bus.SetHost("192.168.1.100");
  bus.SetMode(tmRS232);
  bus.SetCommName("/dev/tovem-no-such-port");
  bus.Open();
  EXPECT_FALSE(bus.Active());
  EXPECT_FALSE(bus.SendPLUData(Stream(10)));
  bus.Close();
}

}  // namespace
}  // namespace tovem
