// Wire formats of the P-Bus link: the serial packing, the sum, the S/N and
// date-time fields and the connect data, against golden bytes and against
// the simulated scale's independent encoder.
#include <gtest/gtest.h>

#include <random>

#include "scale_comm/pbus_frame.h"
#include "sim_wire.h"

namespace tovem {
namespace {

// Checks the P-Bus encoding functions on their own, with no link open. A payload of 259 bytes
// (command, 16-bit parameter, 256 data bytes) is summed by PBusSum, packed by PackSerial into 301
// bytes and taken back by UnpackSerial. Frame builds such a payload with all data zero, so a test
// sets just the bytes it is about. Fixed expected bytes pin the format itself, while random
// payloads compared with scalesim::wire catch a mistake that packing and unpacking might share.
// The later tests pin the S/N, date and rate fields inside the 256 data bytes, then the command
// and rate tables.
TPBusFrame Frame(uint8_t cmd, uint16_t param) {
  TPBusFrame f;
  f.Set(cmd, param, nullptr);
  return f;
}

TEST(PBusFrame, ConnectWithZeroDataPacksToTheGoldenFrame) {
  TPBusFrame f = Frame(14, 1);
  // The sum runs over the command and parameter too: 14 + 1 + 0 = 0x0F.
  ASSERT_EQ(PBusSum(f), 0x000F);
  TPBusSerialFrame s = PackSerial(f, PBusSum(f));
  // 03, 8E 81 80 80 80 80 80 80, 36 groups of eight 80, 8F 80 80, 04.
  std::vector<uint8_t> want(301, 0x80);
  want[0] = 0x03;
  want[1] = 0x8E;
  want[2] = 0x81;
  want[297] = 0x8F;
  want[300] = 0x04;
  EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.end()), want);
}

TEST(PBusFrame, TopBitsGoToTheGroupsLastByte) {
  TPBusFrame f = Frame(14, 1);
  // Seven payload bytes make a group of eight on the line, so byte 10 = 7 + 3 lands at 1 + 8 + 3 =
  // 12. Its low seven bits are 0x25, sent as 0xA5 with the marker bit; its own top bit becomes bit
  // 3 of the group's last byte, 0x80 | 0x08 = 0x88 at index 16.
  f.bytes[10] = 0xA5;  // group 1, k = 3
  TPBusSerialFrame s = PackSerial(f, PBusSum(f));
  EXPECT_EQ(s[12], 0xA5);
  EXPECT_EQ(s[16], 0x88);
  // Only start and end are below 0x80.
  for (size_t i = 1; i < 300; ++i) EXPECT_GE(s[i], 0x80) << i;
}

TEST(PBusFrame, SumIsLittleEndianWithTopBitsInByte299) {
  TPBusFrame f = Frame(0xFF, 0xFFFF);
  // With every byte 0xFF the total is 66045, which passes 16 bits and must wrap: 66045 - 65536 =
  // 509. The low byte 0xFD has its top bit set, so byte 299 must carry it, giving 0x81.
  for (size_t i = 3; i < TPBusFrame::kSize; ++i) f.bytes[i] = 0xFF;
  uint16_t sum = PBusSum(f);
  EXPECT_EQ(sum, static_cast<uint16_t>(259 * 0xFF));  // 0x01FD
  TPBusSerialFrame s = PackSerial(f, sum);
  EXPECT_EQ(s[297], 0x80 | (sum & 0x7F));
  EXPECT_EQ(s[298], 0x80 | ((sum >> 8) & 0x7F));
  EXPECT_EQ(s[299], 0x80 | ((sum & 0x80) ? 1 : 0) | ((sum & 0x8000) ? 2 : 0));
}

TEST(PBusFrame, UnpackRebuildsPayloadAndFlagsABadSum) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    TPBusFrame f;
    for (auto& b : f.bytes) b = static_cast<uint8_t>(rng());
    TPBusSerialFrame s = PackSerial(f, PBusSum(f));
    TPBusFrame back;
    uint16_t sum = 0;
    ASSERT_TRUE(UnpackSerial(s, back, sum));
    EXPECT_EQ(back.bytes, f.bytes);
    EXPECT_EQ(sum, PBusSum(f));
    // The flip keeps the byte at 0x80 or above, so the framing still looks right and only the sum,
    // now off by one, can give the damage away.
    s[5] ^= 0x01;  // one low bit of a payload byte
    EXPECT_FALSE(UnpackSerial(s, back, sum));
  }
}

TEST(PBusFrame, AgreesWithTheSimulatorsOwnEncoder) {
  std::mt19937 rng(11);
  for (int round = 0; round < 50; ++round) {
    TPBusFrame f;
    for (auto& b : f.bytes) b = static_cast<uint8_t>(rng());
    scalesim::Bytes payload(f.bytes.begin(), f.bytes.end());
    TPBusSerialFrame s = PackSerial(f, PBusSum(f));
    // Both directions are compared, so the two implementations must agree on every byte of the
    // line, sum included.
    EXPECT_EQ(scalesim::Bytes(s.begin(), s.end()), scalesim::wire::PackSerial(payload));
    scalesim::Bytes back;
    EXPECT_TRUE(scalesim::wire::UnpackSerial(s.data(), back));
    EXPECT_EQ(back, payload);
  }
}

TEST(PBusFrame, UdpReplyLengthIsShortOnlyForIdentification) {
  // Command and parameter must both match for the short length; the next two lines change one of
  // them each.
  EXPECT_EQ(PBusUdpReplyLength(14, 3), 256u);
  EXPECT_EQ(PBusUdpReplyLength(14, 1), 259u);
  EXPECT_EQ(PBusUdpReplyLength(11, 3), 259u);
}

// One S/N text and how ParseSN should take it; dotted picks the address form over the plain
// number, and value is not looked at when valid is false.
struct SnCase {
  const char* text;
  bool dotted;
  bool valid;
  uint32_t value;
};

TEST(PBusSN, ParseTable) {
  const SnCase cases[] = {
      {"192.168.1.100", true, true, 0xC0A80164},
      {"10.0.0.1", true, true, 0x0A000001},
      {"127.0.0.10", true, true, 0x7F00000A},
      {"255.255.255.255", true, true, 0xFFFFFFFF},
      {"010.000.000.001", true, true, 0x0A000001},
      {"1.2.3.4", true, false, 0},           // seven characters: too short
      {"300.1.1.1", true, false, 0},         // a part above 255
      {"1.2.3.4.5", true, false, 0},         // a fifth part
      {"10.0.0.1x", true, false, 0},         // text after the fourth part
      {"10.0.0.1.", true, false, 0},
      {"10.0.0", true, false, 0},
      {"10..0.0.1", true, false, 0},
      {"1000.0.0.1", true, false, 0},        // a part of four characters
      {"10.-1.0.12", true, false, 0},
      {"10.+1.0.12", true, false, 0},
      {" 10.0.0.1", true, false, 0},
      {"scale-1", true, false, 0},
      {"", true, false, 0},
      {"1234", false, true, 1234},
      {"0", false, true, 0},
      {"99999999", false, true, 99999999},
      {"123456789", false, false, 0},        // nine digits
      {"", false, false, 0},
      {"12a", false, false, 0},
  };
  for (const SnCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.valid) {
      EXPECT_EQ(ParseSN(c.text, c.dotted), c.value);
    } else {
      // Caught by hand because the message matters as well as the type. ADD_FAILURE does not end
      // the test, so the remaining rows still run.
      try {
        ParseSN(c.text, c.dotted);
        ADD_FAILURE() << "accepted";
      } catch (const InvalidSN& e) {
        EXPECT_STREQ(e.what(), "Invalid S/N");
      }
    }
  }
}

TEST(PBusSN, FormatTable) {
  EXPECT_EQ(FormatSN(0xC0A80164, true), "192.168.1.100");
  // Ten digits come out here, more than the eight that plain parsing accepts, so the round trip
  // below is made in dotted form only.
  EXPECT_EQ(FormatSN(0xC0A80164, false), "3232235876");
  EXPECT_EQ(FormatSN(0, true), "0.0.0.0");
  EXPECT_EQ(FormatSN(1234, false), "1234");
  for (uint32_t v : {0x7F00000Au, 0xFFFFFFFFu, 0x0A0B0C0Du}) EXPECT_EQ(ParseSN(FormatSN(v, true), true), v);
}

TEST(PBusSN, FieldIsTheLastEightDigitsLeastSignificantPairFirst) {
  EXPECT_EQ(SnField(1234), (std::array<uint8_t, 4>{0x34, 0x12, 0x00, 0x00}));
  // 3232235876 loses its first two digits to become 32235876, and the pairs 32 23 58 76 are then
  // sent in reverse.
  EXPECT_EQ(SnField(0xC0A80164), (std::array<uint8_t, 4>{0x76, 0x58, 0x23, 0x32}));
  EXPECT_EQ(NumberToBcd(0xC0A80164), (std::array<uint8_t, 4>{0x32, 0x23, 0x58, 0x76}));
  EXPECT_EQ(ByteToBcd(59), 0x59);
  EXPECT_EQ(ByteToBcd(105), 0x05);
  for (uint32_t v : {1234u, 0xC0A80164u, 99999999u}) {
    auto f = SnField(v);
    EXPECT_EQ(f, scalesim::wire::SnField(v));
    // Reading the field back gives the S/N modulo 100000000, so a dotted S/N cannot be recovered
    // from it in full.
    EXPECT_EQ(scalesim::wire::SnFromField(f.data()), v % 100000000u);
  }
}

TEST(PBusCommands, ConnectDataCarriesSnTimeAndRate) {
  platform::LocalDateTime t{2024, 5, 17, 13, 45, 59};
  std::array<uint8_t, 256> data{};
  ConnectFields f;
  f.sn = 1234;
  f.time = t;
  f.serial = true;
  f.rate = tbr9600;
  // Filled with junk first, to show that FillConnectData clears the bytes it has no value for.
  data.fill(0xEE);
  FillConnectData(data.data(), f);
  std::array<uint8_t, 256> want{};
  const uint8_t head[] = {0x34, 0x12, 0x00, 0x00, 0x24, 0x05, 0x17, 0x13, 0x45, 0x59, 0x00};
  std::copy(std::begin(head), std::end(head), want.begin());
  EXPECT_EQ(data, want);

  f.rate = tbr57600;
  FillConnectData(data.data(), f);
  // The rate code is not the position in PBusRateTable, where 57600 stands at index 4.
  EXPECT_EQ(data[10], 3);
  f.serial = false;  // over UDP only the S/N and the time
  FillConnectData(data.data(), f);
  EXPECT_EQ(data[10], 0);

  f.serial = true;
  f.broadcast = true;
  f.scale_type = tbs5120;
  // 56 entries of 4 bytes from offset 32 end exactly at byte 256, so one more would run past the
  // data. Entry 55 starts at 252.
  std::array<uint32_t, 56> sns{};
  sns[0] = 1234;
  sns[55] = 99;
  f.broadcast_sns = sns.data();
  FillConnectData(data.data(), f);
  EXPECT_EQ(data[0], 0);  // no S/N of its own
  EXPECT_EQ(data[11], 0xA5);
  EXPECT_EQ(data[32], 0x34);
  EXPECT_EQ(data[33], 0x12);
  EXPECT_EQ(data[32 + 4 * 55], 0x99);
}

TEST(PBusCommands, YearIsSentModuloHundred) {
  auto f = DateTimeField({2105, 1, 2, 3, 4, 5});
  EXPECT_EQ(f, (std::array<uint8_t, 6>{0x05, 0x01, 0x02, 0x03, 0x04, 0x05}));
  std::array<uint8_t, 256> data{};
  // 0x7F00000A is 2130706442, whose last eight digits 30706442 go out as 42 64 70 30. The date
  // follows at offset 4, as in the connect data.
  FillTimeSyncData(data.data(), 0x7F00000A, {2024, 12, 31, 23, 59, 58});
  const uint8_t head[] = {0x42, 0x64, 0x70, 0x30, 0x24, 0x12, 0x31, 0x23, 0x59, 0x58};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), data.begin()));
}

TEST(PBusCommands, TableListsEveryCommandTheLibrarySends) {
  int identify = 0;
  for (const auto& row : kPBusCommands) {
    if (row.request) {
      ++identify;
      EXPECT_EQ(row.command, 14);
      EXPECT_EQ(row.param, 3);
    }
  }
  EXPECT_EQ(identify, 1);
  // A command added to the table has to be counted here too.
  EXPECT_EQ(kPBusCommands.size(), 16u);
}

TEST(PBusCommands, RateSearchOrderAndValues) {
  // The order matters, not just the set: the serial connect tests expect their tries in this
  // sequence.
  EXPECT_EQ(PBusRateTable, (std::array<int, 5>{9600, 115200, 19200, 38400, 57600}));
  TBaudRate r;
  EXPECT_TRUE(BaudRateFromValue(57600, r));
  EXPECT_EQ(r, tbr57600);
  EXPECT_FALSE(BaudRateFromValue(4800, r));
  EXPECT_EQ(BaudRateValue(tbr19200), 19200);
}

}  // namespace
}  // namespace tovem
