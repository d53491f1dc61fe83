/*
 * Checks how a firmware file is split into parts, verified and saved, and how a missing checksum
 * is filled in. The helpers build files in memory, and the fixture writes each one to a scratch
 * folder, because the reader works from a path. Analyse must run first: it returns the result code
 * and leaves the parts in the reader, from which SaveImage then writes. The checksum functions
 * work on bytes in memory and need neither reader nor file.
 */
#include "scale_comm/firmware_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_dir.h"

namespace {

using tovem::FirmwareFileError;
using tovem::TProgramk517;
using Bytes = std::vector<uint8_t>;

// An image of the given number of 256-byte pages whose page count and sum
// are right: bytes 0..8191 unchecked, the count at 8192, the sum of 8192 up
// to the last two bytes in those two, low byte first.
Bytes Image(int pages, uint8_t seed = 1) {
  // Needs at least 33 pages, since the count is written at offset 8192, just behind the first 32.
  Bytes b(static_cast<size_t>(pages) * 256);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  b[8192] = static_cast<uint8_t>(pages >> 8);
  b[8193] = static_cast<uint8_t>(pages);
  uint32_t sum = 0;
  // The count bytes lie inside the summed range, so they have to be set before this loop.
  for (size_t i = 8192; i < b.size() - 2; ++i) sum += b[i];
  b[b.size() - 2] = static_cast<uint8_t>(sum);
  b[b.size() - 1] = static_cast<uint8_t>(sum >> 8);
  return b;
}

// A 256-byte header with the length of part 1 in bytes 18 to 21, high byte first: 40 * 256 = 10240
// is stored as 00 00 28 00. Part 1 follows the header and part 2 runs from there to the end of the
// file. A name must stay within 16 bytes or the fields below overwrite it.
Bytes Header(const std::string& name, uint32_t part1_length) {
  Bytes h(256, 0);
  std::copy(name.begin(), name.end(), h.begin());
  h[16] = 0xAB;  // not read
  h[17] = 0xCD;
  h[18] = static_cast<uint8_t>(part1_length >> 24);
  h[19] = static_cast<uint8_t>(part1_length >> 16);
  h[20] = static_cast<uint8_t>(part1_length >> 8);
  h[21] = static_cast<uint8_t>(part1_length);
  return h;
}

Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The XOR always changes the byte, and by less than 256, so a flip within the summed bytes always
// changes the 16-bit sum too. The copy leaves the caller's image intact.
Bytes Flip(Bytes b, size_t at) {
  b[at] ^= 0x5A;
  return b;
}

class FirmwareFileTest : public ::testing::Test {
 protected:
  tovem::testing::ScratchDir dir{"firmware"};
  TProgramk517 reader;
  // Overwrites the same file and reuses the same reader, so consecutive cases also show that
  // nothing of the previous file remains in the parts.
  uint8_t Analyse(const Bytes& file) {
    reader.SourceFile = dir / "image.bin";
    tovem::testing::WriteBytes(reader.SourceFile, std::string(file.begin(), file.end()));
    return reader.Analyse();
  }
};

// 0x80 means that both parts pass; 0x01 is added when part 2 fails and 0x02 when part 1 does,
// giving 0x83 for both. A plain image is treated as part 2 with an empty part 1.
TEST_F(FirmwareFileTest, PlainAndTwoPartFiles) {
  const Bytes good = Image(35);         // 8192 + 3 pages, count 00 23
  const Bytes part1 = Image(40, 9);
  const Bytes part2 = Image(36, 3);
  // A count one page beyond the part, over bytes that sum to 0x10000:
  // reading the missing bytes as zeros would let it pass, its "stored" sum
  // being 00 00.
  Bytes overlong(35 * 256, 0);
  // 36 for the count, 256 * 255 = 65280 and the 220 below add up to 65536, whose low 16 bits are
  // zero.
  overlong[8193] = 36;
  for (size_t i = 8200; i < 8200 + 256; ++i) overlong[i] = 0xFF;
  overlong[8500] = 220;
  // Flipping the count byte turns 35 pages into 121, more than the file has. The file with the
  // other header name is read as a plain image, so its count comes from offset 7936 of the inner
  // image: 01 08, or 264 pages in a file of 36.
  struct Case {
    const char* what;
    Bytes file;
    uint8_t result;
    bool update;
    Bytes want_part1, want_part2;
  } cases[] = {
      {"plain image with its sum", good, 0x80, false, {}, good},
      {"plain image, a summed byte changed", Flip(good, 8500), 0x81, false, {}, Flip(good, 8500)},
      {"plain image, the page count changed", Flip(good, 8193), 0x81, false, {}, Flip(good, 8193)},
      {"plain image, its stored sum changed", Flip(good, good.size() - 1), 0x81, false, {},
       Flip(good, good.size() - 1)},
      {"plain image, an unchecked byte changed", Flip(good, 100), 0x80, false, {}, Flip(good, 100)},
      {"plain file shorter than 8192 bytes", Bytes(5000, 0x33), 0x80, false, {}, Bytes(5000, 0x33)},
      {"page count beyond the part", overlong, 0x81, false, {}, overlong},
      {"image cut short of its page count", Bytes(good.begin(), good.end() - 256), 0x81, false, {},
       Bytes(good.begin(), good.end() - 256)},
      {"negative page count", [] { Bytes b(9000, 0); b[8192] = 0x80; return b; }(), 0x81, false, {},
       [] { Bytes b(9000, 0); b[8192] = 0x80; return b; }()},
      {"lower-case header, empty part 1", Join({Header("update8k", 0), good}), 0x80, true, {}, good},
      {"two parts, both good", Join({Header("UPDATE8K", 40 * 256), part1, part2}), 0x80, true, part1,
       part2},
      {"two parts, part 1 bad", Join({Header("UPDATE8K", 40 * 256), Flip(part1, 9000), part2}), 0x82,
       true, Flip(part1, 9000), part2},
      {"two parts, part 2 bad", Join({Header("UPDATE8K", 40 * 256), part1, Flip(part2, 9000)}), 0x81,
       true, part1, Flip(part2, 9000)},
      {"two parts, both bad", Join({Header("UPDATE8K", 40 * 256), Flip(part1, 9000), Flip(part2, 9000)}),
       0x83, true, Flip(part1, 9000), Flip(part2, 9000)},
      {"two parts, part 2 short of its pages",
       Join({Header("UPDATE8K", 40 * 256), part1, Bytes(part2.begin(), part2.end() - 512)}), 0x81, true,
       part1, Bytes(part2.begin(), part2.end() - 512)},
      {"other header name is a plain image", Join({Header("UPDATE8KX", 0), good}), 0x81, false, {},
       Join({Header("UPDATE8KX", 0), good})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A wrong code lets the loop go on, while an exception ends the test, as the parts would then
    // mean nothing.
    ASSERT_NO_THROW(EXPECT_EQ(Analyse(c.file), c.result));
    EXPECT_EQ(reader.IsUpdateFile(), c.update);
    EXPECT_EQ(reader.Part1, c.want_part1);
    EXPECT_EQ(reader.Part2, c.want_part2);
  }
}

TEST_F(FirmwareFileTest, HeaderNameReadsAsTextOfTheCodec) {
  // Byte 0x01 reads as a blank, so this name is "UPDATE8 K", not the header.
  Bytes file = Join({Header(std::string("UPDATE8\x01K"), 0), Image(35)});
  EXPECT_EQ(Analyse(file), 0x81);
  EXPECT_FALSE(reader.IsUpdateFile());
}

// In the first case part 1 claims one byte more than the 10240 that follow the header. That raises
// an exception, unlike a page count beyond its part, which only sets a result bit.
TEST_F(FirmwareFileTest, UnreadableFilesRaise) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"part 1 past the end", Join({Header("UPDATE8K", 40 * 256 + 1), Image(40)})},
      {"part 1 length with its top bit set", Join({Header("UPDATE8K", 0x80000000u), Image(40)})},
      {"header cut short", Bytes{'U', 'P', 'D', 'A', 'T', 'E', '8', 'K', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(Analyse(c.file), FirmwareFileError);
  }
  // Calls the reader directly, since the fixture's helper would create the file first.
  reader.SourceFile = dir / "missing.bin";
  EXPECT_THROW(reader.Analyse(), FirmwareFileError);
}

TEST_F(FirmwareFileTest, SaveImageWritesPart2Only) {
  const Bytes part1 = Image(33, 4), part2 = Image(34, 5);
  ASSERT_EQ(Analyse(Join({Header("UPDATE8K", 33 * 256), part1, part2})), 0x80);
  reader.SaveImage(dir / "Prgfile.^tmp");
  std::string saved = tovem::testing::ReadBytes(dir / "Prgfile.^tmp");
  EXPECT_EQ(Bytes(saved.begin(), saved.end()), part2);

  // An empty part 2 still passes the analysis, but saving it creates no file.
  ASSERT_EQ(Analyse(Join({Header("UPDATE8K", 33 * 256), part1})), 0x80);
  reader.SaveImage(dir / "empty.^tmp");
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.^tmp"));

  // Loads a part 2 with content again; with the empty one, no file would be created and the bad
  // folder would go untested.
  ASSERT_EQ(Analyse(Image(35)), 0x80);
  EXPECT_THROW(reader.SaveImage(dir / "no-such-folder/x"), FirmwareFileError);
}

TEST(FirmwareChecksum, PatchesOnlyTwoZeroLastBytes) {
  Bytes image = {0x10, 0xF0, 0xFF, 0x01, 0x00, 0x00};  // sum 0x200
  EXPECT_EQ(tovem::ByteSum(image), 0x200u);
  EXPECT_TRUE(tovem::PatchChecksum(image));
  EXPECT_EQ(image, (Bytes{0x10, 0xF0, 0xFF, 0x01, 0x00, 0x02}));

  Bytes big(70000, 0xFF);  // sum 0x10F1F90: only its low 16 bits are stored
  big[big.size() - 2] = big[big.size() - 1] = 0;
  // The last two bytes are zero, so 69998 bytes of 255 remain, far more than 16 bits can hold. The
  // two checks below expect the low byte first, then the next one up.
  EXPECT_EQ(tovem::ByteSum(big), 69998u * 0xFF);
  EXPECT_TRUE(tovem::PatchChecksum(big));
  EXPECT_EQ(big[big.size() - 2], (69998u * 0xFF) & 0xFF);
  EXPECT_EQ(big[big.size() - 1], ((69998u * 0xFF) >> 8) & 0xFF);

  // One nonzero byte among the last two counts as a sum already present. Images shorter than two
  // bytes have no room for one and must come back unchanged.
  for (Bytes kept : {Bytes{1, 2, 0, 7}, Bytes{1, 2, 7, 0}, Bytes{0}, Bytes{}}) {
    Bytes before = kept;
    EXPECT_FALSE(tovem::PatchChecksum(kept));
    EXPECT_EQ(kept, before);
  }
}

}  // namespace
