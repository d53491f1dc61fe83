/*
 * Packs small staged files with ZipWriter and checks the archive by reading it back through
 * independent readers, so that a mistake in the writer cannot hide behind matching code of its
 * own. The fixture gives a test a scratch folder with a "temp" subfolder: sources are staged in
 * the subfolder, archives land beside it. ReadArchive turns archive bytes into named entries in
 * directory order, and the tests compare those with what they staged. Where Windows is not the
 * target, Python's zipfile and unzip give a second opinion. The failure tests check what stays on
 * disk as well as the result of Zip().
 */
#include "platform/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>

#include "external_reader.h"
#include "scratch_dir.h"

namespace {

using tovem::platform::ZipWriter;
using tovem::testing::ReadBytes;
using tovem::testing::ScratchDir;
using tovem::testing::WriteBytes;

// What the test's own reader finds for one entry.
struct ReadEntry {
  std::string data;
  // Neither 0 (stored) nor 8 (deflated), so an entry whose method was never filled in matches no
  // expected value.
  uint16_t method = 0xFFFF;
};

// Little-endian: bytes 50 4B give 0x4B50. The casts to uint8_t stop a byte of 0x80 or more from
// sign-extending over the high bits. The caller keeps at + 1 inside the string.
uint32_t Get16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// A reader of our own for the builds without Python and unzip: follows the
// end record to the central directory, checks every local header against
// it, inflates and checks the CRC. Any mismatch fails the test.
std::vector<std::pair<std::string, ReadEntry>> ReadArchive(const std::string& zip) {
  std::vector<std::pair<std::string, ReadEntry>> out;
  EXPECT_GE(zip.size(), 22u);
  // EXPECT_GE only records the failure and goes on, so this return is what keeps the subtraction
  // below from wrapping around.
  if (zip.size() < 22) return out;
  // The end record is 22 bytes when the archive has no trailing comment, so this reader accepts
  // only archives without one.
  size_t end = zip.size() - 22;
  EXPECT_EQ(Get32(zip, end), 0x06054b50u);
  uint32_t count = Get16(zip, end + 10);
  uint32_t cd_size = Get32(zip, end + 12);
  uint32_t cd = Get32(zip, end + 16);
  EXPECT_EQ(cd + cd_size, end);
  size_t at = cd;
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(Get32(zip, at), 0x02014b50u);
    uint16_t method = static_cast<uint16_t>(Get16(zip, at + 10));
    uint32_t crc = Get32(zip, at + 16), packed = Get32(zip, at + 20), size = Get32(zip, at + 24);
    uint32_t name_len = Get16(zip, at + 28), extra = Get16(zip, at + 30), comment = Get16(zip, at + 32);
    uint32_t local = Get32(zip, at + 42);
    std::string name = zip.substr(at + 46, name_len);
    // Steps to the next directory header: 46 fixed bytes plus the three variable parts. The local
    // header is reached through its own offset, so moving on here is harmless.
    at += 46 + name_len + extra + comment;

    EXPECT_EQ(Get32(zip, local), 0x04034b50u);
    // The local header must carry the real CRC and sizes; an archive that left them zero and put
    // them after the data would fail here.
    EXPECT_EQ(Get32(zip, local + 14), crc) << name;
    EXPECT_EQ(Get32(zip, local + 18), packed) << name;
    EXPECT_EQ(Get32(zip, local + 22), size) << name;
    EXPECT_EQ(zip.substr(local + 30, Get16(zip, local + 26)), name);
    // Uses the local header's own lengths, since its extra field may differ from the directory's.
    // With the header at 0, the name "PLU" and no extra field, data starts at 33.
    size_t data_at = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    ReadEntry e;
    e.method = method;
    if (method == 8) {
      e.data.resize(size);
      z_stream z{};
      // Negative window bits select raw deflate, which is what a zip entry holds: no zlib header
      // or checksum.
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data_at));
      z.avail_in = packed;
      z.next_out = reinterpret_cast<Bytef*>(e.data.data());
      z.avail_out = size;
      // The output buffer is exactly the declared size, so one Z_FINISH call must reach the end.
      // Longer data does not end the stream, and shorter data shows up in total_out.
      EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << name;
      EXPECT_EQ(z.avail_in, 0u) << name;
      EXPECT_EQ(z.total_out, size) << name;
      inflateEnd(&z);
    } else {
      EXPECT_EQ(method, 0) << name;
      EXPECT_EQ(packed, size) << name;
      e.data = zip.substr(data_at, packed);
    }
    EXPECT_EQ(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(e.data.data()),
                    static_cast<uInt>(e.data.size())),
              crc)
        << name;
    out.emplace_back(name, std::move(e));
  }
  return out;
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string Pseudorandom(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Looks only at the top level of the scratch folder, where the archives are written; the staged
// files in "temp" are not searched.
std::vector<std::string> TempLeftovers(const ScratchDir& dir) {
  std::vector<std::string> found;
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    if (f.path().extension() == ".tmp") found.push_back(f.path().filename().string());
  return found;
}

class ZipWriterTest : public ::testing::Test {
 protected:
  ScratchDir dir{"zip"};
  // Initialized from dir, so it must stay declared after it.
  std::string staged = dir / "temp";
  void SetUp() override { std::filesystem::create_directory(staged); }
  std::string Stage(const std::string& name, const std::string& bytes) {
    std::string path = (std::filesystem::path(staged) / name).string();
    WriteBytes(path, bytes);
    return path;
  }
};

TEST_F(ZipWriterTest, PacksEveryFileUnderItsBareNameAndReadersAgree) {
  // Compressible, incompressible over several read chunks, a short one and
  // an empty one: the kinds of stream a backup stages.
  std::string plu;
  for (int i = 0; i < 5000; ++i) plu += "PLU record " + std::to_string(i % 97) + '\0';
  // The map sorts by name, so it serves only for lookup; the expected entry order comes from the
  // AddFile calls.
  const std::map<std::string, std::string> files = {
      {"PLU", plu},
      {"DEP", Pseudorandom(200 * 1024 + 17, 7)},
      {"LABEL2", "\x01\x02\x03"},
      {"Account", ""},
  };
  ZipWriter zip;
  zip.AddFile(Stage("PLU", files.at("PLU")));
  zip.AddFile(Stage("DEP", files.at("DEP")));
  zip.AddFile(Stage("Account", files.at("Account")));
  zip.AddFile(Stage("LABEL2", files.at("LABEL2")));
  std::string archive = dir / "backup.zip";
  zip.SetZipName(archive);
  ASSERT_TRUE(zip.Zip());
  EXPECT_TRUE(TempLeftovers(dir).empty());

  auto entries = ReadArchive(ReadBytes(archive));
  ASSERT_EQ(entries.size(), 4u);
  std::vector<std::string> order;
  for (auto& [name, e] : entries) {
    order.push_back(name);
    EXPECT_EQ(e.data, files.at(name)) << name;
    EXPECT_EQ(e.method, files.at(name).empty() ? 0 : 8) << name;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"PLU", "DEP", "Account", "LABEL2"}));
  // The inputs total plu.size() + 204820 bytes, so this allows less than 1980 bytes of growth over
  // the raw data.
  EXPECT_LT(ReadBytes(archive).size(), plu.size() + 200 * 1024 + 2000);

#ifndef _WIN32
  // Python's zipfile: names, contents, methods and the DOS time of each file.
  std::string python = tovem::testing::PythonWith("zipfile");
  ASSERT_FALSE(python.empty());
  // DOS times count in steps of two seconds, hence the rounding: 37 seconds becomes 36.
  const char* script = R"(
import os, sys, time, zipfile
archive, folder = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    assert z.testzip() is None
    names = [i.filename for i in z.infolist()]
    assert names == ['PLU', 'DEP', 'Account', 'LABEL2'], names
    for i in z.infolist():
        path = os.path.join(folder, i.filename)
        data = open(path, 'rb').read()
        assert z.read(i) == data, i.filename
        assert i.file_size == len(data), i.filename
        assert i.compress_type == (zipfile.ZIP_DEFLATED if data else zipfile.ZIP_STORED), i.filename
        t = time.localtime(os.path.getmtime(path))
        want = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
        assert i.date_time == want, (i.filename, i.date_time, want)
print('ok')
)";
  auto py = tovem::testing::RunPython(python, dir / "check.py", script,
                                      "'" + archive + "' '" + staged + "'");
  EXPECT_EQ(py.status, 0) << py.output;
  EXPECT_EQ(py.output, "ok\n");

  auto unzip = tovem::testing::RunCommand("unzip -tq '" + archive + "'");
  EXPECT_EQ(unzip.status, 0) << unzip.output;
#endif
}

TEST_F(ZipWriterTest, FailedZipKeepsTheEarlierArchive) {
  std::string archive = dir / "backup.zip";
  ZipWriter zip;
  zip.AddFile(Stage("PLU", "first"));
  zip.SetZipName(archive);
  ASSERT_TRUE(zip.Zip());
  const std::string first = ReadBytes(archive);

  // A second backup whose list names a file that is not there.
  zip.ClearFiles();
  // The good file comes first, so the list fails only at its second entry.
  zip.AddFile(Stage("PLU", std::string(100000, 'x')));
  zip.AddFile(dir / "temp/DEP-missing");
  EXPECT_FALSE(zip.Zip());
  EXPECT_EQ(ReadBytes(archive), first);
  EXPECT_TRUE(TempLeftovers(dir).empty());

  // A complete one replaces it.
  zip.ClearFiles();
  zip.AddFile(Stage("PLU", "second"));
  ASSERT_TRUE(zip.Zip());
  auto entries = ReadArchive(ReadBytes(archive));
  // One entry shows that the old archive was replaced and not added to.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second.data, "second");
}

TEST_F(ZipWriterTest, RefusesWhatItCannotPackFaithfully) {
  std::filesystem::create_directory(dir / "other");
  WriteBytes(dir / "other/PLU", "other");
  const std::string plu = Stage("PLU", "plu");
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string archive;
  } cases[] = {
      {"empty list", {}, dir / "a.zip"},
      {"no archive name", {plu}, ""},
      {"archive folder missing", {plu}, dir / "no-such-folder/a.zip"},
      {"two files, one entry name", {plu, dir / "other/PLU"}, dir / "a.zip"},
      {"a folder listed as a file", {staged}, dir / "a.zip"},
  };
  for (const Case& c : cases) {
    // A new writer for each case, so no file list or archive name carries over.
    ZipWriter zip;
    for (const auto& f : c.files) zip.AddFile(f);
    zip.SetZipName(c.archive);
    EXPECT_FALSE(zip.Zip()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.zip")) << c.what;
    EXPECT_TRUE(TempLeftovers(dir).empty()) << c.what;
  }
}

// The same path twice is accepted and keeps its first position, unlike two different paths that
// share a bare name, which are refused.
TEST_F(ZipWriterTest, SameFileListedTwiceIsPackedOnce) {
  ZipWriter zip;
  const std::string plu = Stage("PLU", "plu");
  zip.AddFile(plu);
  zip.AddFile(Stage("DEP", "dep"));
  zip.AddFile(plu);
  zip.SetZipName(dir / "a.zip");
  ASSERT_TRUE(zip.Zip());
  auto entries = ReadArchive(ReadBytes(dir / "a.zip"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "PLU");
  EXPECT_EQ(entries[1].first, "DEP");
}

// Either slash counts on every platform, even mixed in one path, and a name without a separator is
// returned whole.
TEST(ZipEntryName, IsThePartAfterTheLastSeparator) {
  EXPECT_EQ(ZipWriter::EntryName("C:\\host\\temp\\LABEL12"), "LABEL12");
  EXPECT_EQ(ZipWriter::EntryName("/srv/host/temp/PLU"), "PLU");
  EXPECT_EQ(ZipWriter::EntryName("C:/host\\temp/DEP"), "DEP");
  EXPECT_EQ(ZipWriter::EntryName("Account"), "Account");
}

}  // namespace
