#include <gtest/gtest.h>

#include <stdexcept>

#include "hex_bytes.h"
#include "platform/text.h"
#include "scale_comm/viri_frame.h"

using namespace tovem;
using tovem::testing::HexBytes;
using tovem::testing::HexText;

namespace {

const char* const kAck = "AA 00 00 00 01 80 0E 00 00 00 00 00 39";
// Machine id 305419896, PLU download 0x982E, block 2, parameter 5, data
// "123456789" (whose CRC is 31 C3).
const char* const kPluBlock =
    "AA 12 34 56 78 98 2E 00 02 05 00 09 94 31 32 33 34 35 36 37 38 39 31 C3";
const char* const kOpBox = "AB 00 00 00 07 80 02 00 00 00 00 00 34";
const char* const kFour = "AA 00 00 00 09 60 27 00 03 00 00 04 41 01 02 03 04 0D 03";

std::string LogOf(const char* prefix, const char* hex) {
  std::string s = prefix;
  for (uint8_t b : HexBytes(hex)) {
    platform::AppendHex(s, b);
    s += ' ';
  }
  return s;
}

bool Unpack(THecrprotocol& f, const std::vector<uint8_t>& bytes) {
  f.ALength = static_cast<int32_t>(bytes.size());
  return f.Unpack(bytes);
}

}  // namespace

TEST(ViriFrame, PacksTheExactBytes) {
  THecrprotocol f;
  f.machineid = "1";
  f.command = 0x800E;
  std::vector<uint8_t> out;
  EXPECT_EQ(f.Pack({}, {}, out), 13);
  EXPECT_EQ(HexText(out), kAck);
  EXPECT_EQ(f.Log, LogOf("Package:", kAck));
  EXPECT_EQ(f.Log.back(), ' ');
  EXPECT_EQ(f.Encoding().Unsigned, 1);

  const std::string data = "123456789";
  const std::vector<uint8_t> d(data.begin(), data.end());
  f.machineid = "305419896";
  f.command = 0x982E;
  f.Address = 2;
  f.ALength = 9;
  const uint8_t para[] = {5, 9, 9};
  EXPECT_EQ(f.Pack(d, para, out), 24);
  EXPECT_EQ(HexText(out), kPluBlock);
  EXPECT_EQ(f.Log, LogOf("Package:", kPluBlock));

  THecrprotocol o;
  o.Option = poOpBox;
  o.machineid = "7";
  o.command = 0x8002;
  EXPECT_EQ(o.Pack({}, {}, out), 13);
  EXPECT_EQ(HexText(out), kOpBox);

  // Only the first ALength bytes of the data go out.
  THecrprotocol g;
  g.machineid = "9";
  g.command = 0x6027;
  g.Address = 3;
  g.ALength = 4;
  EXPECT_EQ(g.Pack(HexBytes("01 02 03 04 05 06"), {}, out), 19);
  EXPECT_EQ(HexText(out), kFour);
}

TEST(ViriFrame, MachineIdText) {
  struct Case {
    const char* id;
    const char* bytes;
  } cases[] = {
      {"1", "00 00 00 01"},
      {"abc", "00 00 00 00"},
      {"", "00 00 00 00"},
      {"4294967295", "FF FF FF FF"},
      {"305419896", "12 34 56 78"},
  };
  for (const auto& k : cases) {
    THecrprotocol f;
    f.machineid = k.id;
    std::vector<uint8_t> out;
    ASSERT_EQ(f.Pack({}, {}, out), 13);
    EXPECT_EQ(HexText({out.begin() + 1, out.begin() + 5}), k.bytes) << k.id;
  }
}

TEST(ViriFrame, RefusesFramesThatWouldLie) {
  THecrprotocol f;
  f.machineid = "1";
  f.Log = "earlier";
  std::vector<uint8_t> out = {1, 2, 3};
  // More than the 16-bit length field can announce.
  std::vector<uint8_t> big(70000, 0x11);
  f.ALength = 65536;
  EXPECT_EQ(f.Pack(big, {}, out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(f.Log, "earlier");
  // Less data than announced.
  f.ALength = 10;
  EXPECT_EQ(f.Pack(HexBytes("01 02 03"), {}, out), 0);
  EXPECT_EQ(f.Log, "earlier");
  // The largest frame that can be said.
  f.ALength = 65535;
  EXPECT_EQ(f.Pack(big, {}, out), 65535 + 15);
  EXPECT_EQ(out[10], 0xFF);
  EXPECT_EQ(out[11], 0xFF);
  // A negative length is no data.
  f.ALength = -5;
  EXPECT_EQ(f.Pack(big, {}, out), 13);
  EXPECT_EQ(out[10], 0);
  EXPECT_EQ(out[11], 0);
}

TEST(ViriFrame, UnpacksAFrame) {
  THecrprotocol f;
  std::vector<uint8_t> in = HexBytes(kPluBlock);
  in.push_back(0x77);  // bytes after the frame are logged but not taken
  f.Chksum = true;
  ASSERT_TRUE(Unpack(f, in));
  EXPECT_EQ(f.ErrorID, -1);
  EXPECT_EQ(f.machineid, "305419896");
  EXPECT_EQ(f.command, 0x982E);
  EXPECT_EQ(f.Address, 2);
  EXPECT_EQ(f.ParaVal, 5);
  EXPECT_EQ(f.ALength, 9);
  EXPECT_EQ(f.Option, poScale);
  EXPECT_EQ(HexText(f.RevBuffer), "31 32 33 34 35 36 37 38 39");
  EXPECT_EQ(f.Log, LogOf("UnPackage:", kPluBlock) + "77 ");

  ASSERT_TRUE(Unpack(f, HexBytes(kOpBox)));
  EXPECT_EQ(f.Option, poOpBox);
  EXPECT_EQ(f.machineid, "7");
  // An ACK leaves the data of the previous frame in place.
  EXPECT_EQ(f.ALength, 0);
  EXPECT_EQ(HexText(f.RevBuffer), "31 32 33 34 35 36 37 38 39");

  THecrprotocol fresh;
  EXPECT_EQ(fresh.RevBuffer.size(), 4096u);
  ASSERT_TRUE(Unpack(fresh, HexBytes("AA FF FF FF FF 80 0E 00 00 00 00 00 00")));
  EXPECT_EQ(fresh.machineid, "4294967295");
  EXPECT_EQ(fresh.RevBuffer, std::vector<uint8_t>(4096, 0));
}

TEST(ViriFrame, UnpackErrorIds) {
  const std::vector<uint8_t> four = HexBytes(kFour);
  struct Case {
    std::vector<uint8_t> bytes;
    bool chksum;
    int32_t error;
  } cases[] = {
      {HexBytes("AA 00 00 00 01 80 0E 00 00 00 00 00"), false, 2},  // 12 bytes
      {{}, false, 2},
      {HexBytes("55 00 00 00 01 80 0E 00 00 00 00 00 39"), false, 1},
      {{four.begin(), four.begin() + 17}, false, 6},
      {{four.begin(), four.begin() + 18}, true, 6},
      {{four.begin(), four.begin() + 19}, true, -1},
      {HexBytes("AA 00 00 00 01 80 0E 00 00 00 00 00 38"), true, 4},
      {HexBytes("AA 00 00 00 09 60 27 00 03 00 00 04 40 01 02 03 04 0D 04"), true, 4},  // sum first
      {HexBytes("AA 00 00 00 09 60 27 00 03 00 00 04 41 01 02 03 04 0D 04"), true, 5},
      {HexBytes("AA 00 00 00 09 60 27 00 03 00 00 04 40 01 02 03 04 0D 04"), false, -1},
  };
  for (const auto& k : cases) {
    THecrprotocol f;
    f.Chksum = k.chksum;
    const bool ok = Unpack(f, k.bytes);
    EXPECT_EQ(ok, k.error == -1) << HexText(k.bytes);
    EXPECT_EQ(f.ErrorID, k.error) << HexText(k.bytes);
    // Rejected input is logged too.
    EXPECT_EQ(f.Log, LogOf("UnPackage:", HexText(k.bytes).c_str()));
  }
  // The error ids that mean "more may come" keep the length seen so far.
  THecrprotocol f;
  EXPECT_FALSE(Unpack(f, {four.begin(), four.begin() + 17}));
  EXPECT_EQ(f.command, 0x6027);
  EXPECT_EQ(f.ALength, 17);
}

TEST(ViriFrame, UnpackNeverReadsPastItsInput) {
  THecrprotocol f;
  const std::vector<uint8_t> in = HexBytes(kAck);
  f.ALength = 4096;  // a caller that overstates its count
  EXPECT_TRUE(f.Unpack(in));
  EXPECT_EQ(f.Log, LogOf("UnPackage:", kAck));
  f.ALength = 5;     // and one that understates it
  EXPECT_FALSE(f.Unpack(in));
  EXPECT_EQ(f.ErrorID, 2);
}

TEST(ViriFrame, RawUnitsAndAssign) {
  THecrprotocol raw;
  raw.LoadRaw(HexBytes("02"));
  EXPECT_EQ(raw.ALength, 1);
  EXPECT_EQ(raw.RevBuffer.size(), 4096u);
  EXPECT_EQ(raw.RevBuffer[0], 0x02);
  EXPECT_EQ(raw.RevBuffer[1], 0x00);
  EXPECT_EQ(raw.command, 0);
  std::vector<uint8_t> huge(5000, 0x33);
  raw.LoadRaw(huge);
  EXPECT_EQ(raw.ALength, 5000);
  EXPECT_EQ(raw.RevBuffer, huge);

  THecrprotocol src;
  src.Chksum = true;
  ASSERT_TRUE(Unpack(src, HexBytes(kFour)));
  THecrprotocol dst;
  dst.Chkcrc = true;
  dst.Assign(src);
  EXPECT_EQ(dst.machineid, "9");
  EXPECT_EQ(dst.command, 0x6027);
  EXPECT_EQ(dst.Address, 3);
  EXPECT_EQ(dst.ALength, 4);
  EXPECT_EQ(dst.ErrorID, -1);
  EXPECT_EQ(dst.Option, poScale);
  EXPECT_EQ(dst.Log, src.Log);
  EXPECT_EQ(HexText(dst.RevBuffer), "01 02 03 04");
  EXPECT_FALSE(dst.Chksum);  // not copied
  EXPECT_TRUE(dst.Chkcrc);
  EXPECT_EQ(dst.ParaVal, 0);
}

// ---------------------------------------------------------------- stream splitter

namespace {

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> PBusUnit(size_t size) {
  std::vector<uint8_t> u(size, 0x5A);
  u[0] = 0x03;
  return u;
}

}  // namespace

TEST(ViriSplitter, SeparatesFramesRawBytesAndPBusUnits) {
  const auto stream = Cat({HexBytes("05 02"), HexBytes(kFour), HexBytes("03 01 02 03 04 05 06 07 08 09 0A")});
  THecrprotocols items;
  size_t stop = 0;
  EXPECT_EQ(items.SplitStream(stream, &stop), 2);
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.GetItem(0).ALength, 1);
  EXPECT_EQ(items.GetItem(0).RevBuffer[0], 0x02);
  EXPECT_EQ(items.GetItem(0).command, 0);
  EXPECT_EQ(items.GetItem(1).command, 0x6027);
  EXPECT_EQ(HexText({items.GetItem(1).RevBuffer.begin(), items.GetItem(1).RevBuffer.end()}), "01 02 03 04");
  EXPECT_EQ(stop, 2 + 19u);  // the truncated P-Bus unit is left for later

  THecrprotocols two;
  two.SplitStream(Cat({HexBytes(kPluBlock), HexBytes(kOpBox), PBusUnit(301), HexBytes("02")}));
  ASSERT_EQ(two.Count(), 4);
  EXPECT_EQ(two.GetItem(0).command, 0x982E);
  EXPECT_EQ(two.GetItem(1).command, 0x8002);
  EXPECT_EQ(two.GetItem(1).Option, poOpBox);
  EXPECT_EQ(two.GetItem(2).ALength, 301);
  EXPECT_EQ(two.GetItem(2).RevBuffer[300], 0x5A);
  EXPECT_EQ(two.GetItem(3).ALength, 1);
  // Appends: a second split adds behind the first one's items.
  two.SplitStream(HexBytes(kAck));
  EXPECT_EQ(two.Count(), 5);
}

TEST(ViriSplitter, TakesFramesWithoutCheckingByDefault) {
  const auto bad = HexBytes("AA 00 00 00 09 60 27 00 03 00 00 04 40 01 02 03 04 0D 04");
  THecrprotocols items;
  items.SplitStream(bad);
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.GetItem(0).ErrorID, -1);
  EXPECT_FALSE(items.GetItem(0).Chksum);
}

TEST(ViriSplitter, IncompleteUnitsWaitForMoreBytes) {
  const auto full = Cat({HexBytes("02"), HexBytes(kPluBlock), PBusUnit(301), HexBytes(kAck)});
  // Grow the stream a byte at a time and split it whole each time, as the
  // serial receive handler does: every prefix yields the units complete so
  // far, in order, and nothing more.
  size_t last = 0;
  for (size_t n = 0; n <= full.size(); ++n) {
    THecrprotocols items;
    items.SplitStream({full.data(), n});
    const size_t expected = n >= 1 + 24 + 301 + 13 ? 4 : n >= 1 + 24 + 301 ? 3 : n >= 1 + 24 ? 2 : n >= 1 ? 1 : 0;
    ASSERT_EQ(static_cast<size_t>(items.Count()), expected) << n;
    ASSERT_GE(expected, last);
    last = expected;
  }
}

// A start byte followed by a length above what the work buffer holds used to
// overrun it; it is taken for noise now and the search resumes behind it.
TEST(ViriSplitter, OversizedLengthIsNoise) {
  const auto bogus = HexBytes("AA 00 00 00 01 98 2E 00 00 00 0F F2 00");  // N = 4082
  THecrprotocols items;
  size_t stop = 0;
  items.SplitStream(Cat({bogus, HexBytes(kFour)}), &stop);
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.GetItem(0).command, 0x6027);
  EXPECT_EQ(stop, bogus.size() + 19);

  // The largest frame the buffer takes still goes through.
  std::vector<uint8_t> data(kViriSplitMaxData, 0x44);
  THecrprotocol f;
  f.machineid = "1";
  f.command = 0x6027;
  f.ALength = kViriSplitMaxData;
  std::vector<uint8_t> frame;
  ASSERT_EQ(f.Pack(data, {}, frame), 4096);
  THecrprotocols big;
  big.SplitStream(frame);
  ASSERT_EQ(big.Count(), 1);
  EXPECT_EQ(big.GetItem(0).ALength, kViriSplitMaxData);
  EXPECT_EQ(big.GetItem(0).RevBuffer, data);
}

// With checking on, a corrupt header is rejected as soon as its 13 bytes are
// there, so a wild length cannot hold back the frames behind it.
TEST(ViriSplitter, CheckingRejectsCorruptHeadersAtOnce) {
  const auto noise = HexBytes("AA 00 00 00 01 98 2E 00 00 00 0F A0 00");  // N = 4000, wrong sum
  const auto stream = Cat({noise, HexBytes(kAck)});
  THecrprotocols unchecked;
  unchecked.SplitStream(stream);
  EXPECT_EQ(unchecked.Count(), 0);  // waits for 4015 bytes that will never come

  THecrprotocols checked;
  checked.Chksum = true;
  checked.SplitStream(stream);
  ASSERT_EQ(checked.Count(), 1);
  EXPECT_EQ(checked.GetItem(0).command, 0x800E);
  EXPECT_TRUE(checked.GetItem(0).Chksum);

  // A frame whose data does not match its CRC is dropped too.
  THecrprotocols crc;
  crc.Chksum = true;
  crc.SplitStream(Cat({HexBytes("AA 00 00 00 09 60 27 00 00 00 00 04 3E 11 12 13 14 00 00"), HexBytes(kOpBox)}));
  ASSERT_EQ(crc.Count(), 1);
  EXPECT_EQ(crc.GetItem(0).command, 0x8002);
}

// With checking on, a stray 0x03 (inside a frame rejected for its CRC, say)
// starts no P-Bus unit unless the bytes behind it can be one, so the frame
// right behind is not swallowed.
TEST(ViriSplitter, CheckingSkipsAStray03) {
  const auto broken = HexBytes("AA 00 00 00 03 60 27 00 00 00 00 04 38 11 03 13 14 00 00");  // CRC wrong
  const auto stream = Cat({broken, HexBytes(kAck)});
  THecrprotocols checked;
  checked.Chksum = true;
  checked.SplitStream(stream);
  ASSERT_EQ(checked.Count(), 1);
  EXPECT_EQ(checked.GetItem(0).command, 0x800E);

  // A real P-Bus unit still goes through whole, and one cut short waits.
  std::vector<uint8_t> unit(301, 0x85);
  unit[0] = 0x03;
  unit[300] = 0x04;
  THecrprotocols pbus;
  pbus.Chksum = true;
  size_t stop = 0;
  pbus.SplitStream(Cat({unit, HexBytes(kAck)}), &stop);
  ASSERT_EQ(pbus.Count(), 2);
  EXPECT_EQ(pbus.GetItem(0).ALength, 301);
  THecrprotocols part;
  part.Chksum = true;
  part.SplitStream({unit.data(), 200}, &stop);
  EXPECT_EQ(part.Count(), 0);
  EXPECT_EQ(stop, 0u);
}

TEST(ViriSplitter, CollectionOperations) {
  THecrprotocols items;
  THecrprotocol& a = items.Add();
  EXPECT_EQ(a.Option, poScale);
  EXPECT_EQ(items.Count(), 1);
  THecrprotocol& f = items.AddFrame(HexBytes(kAck));
  EXPECT_EQ(f.command, 0x800E);
  EXPECT_FALSE(f.Chksum);
  THecrprotocol& r = items.AddRaw(HexBytes("10 06"));
  EXPECT_EQ(r.ALength, 2);
  EXPECT_EQ(&items.GetItem(2), &r);
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_THROW(items.GetItem(0), std::out_of_range);
}
