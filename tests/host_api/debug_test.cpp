/*
 * Checks the debug dumps: which system.ini text turns them on, what a dump leaves on disk, and
 * what happens when it cannot be written. Tests that need the setting write system.ini into the
 * PrivateHost directory before they build a TDebug or call StartLibrary, because the switch
 * follows the file as it stood then. The library tests reach the shared object through
 * GlobalDebug, which is null again after StopLibrary. The last test covers the exclusive file
 * writer by itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host_api/debug_dumps.h"
#include "host_api/library.h"
#include "platform/file_io.h"
#include "host_api/device_file.h"
#include "support.h"

namespace tovem::testing {
namespace {

// Binary mode keeps the line ends as the test spells them; text mode on Windows would turn "\n"
// into "\r\n". The stream closes on return, so the file is complete for whatever reads it next.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A missing file gives an empty string, so a comparison with expected bytes fails instead of
// throwing.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value is compared as a whole number, so "01" is on while "1x" is off. Section and key names
// ignore case, and a key placed before its section header does not count.
TEST(Debug, TheSwitchIsOnExactlyWhenOpenIsOne) {
  struct Case {
    const char* ini;  // null: no file
    bool on;
  } cases[] = {
      {nullptr, false},
      {"[debug]\r\nopen=1\r\n", true},
      {"[Debug]\nOPEN = 1\n", true},
      {"[debug]\nopen=01\n", true},
      {"[debug]\nopen=2\n", false},
      {"[debug]\nopen=0\n", false},
      {"[debug]\nopen=yes\n", false},
      {"[debug]\nopen=1x\n", false},
      {"[debug]\nopen=\n", false},
      {"[other]\nopen=1\n", false},
      {"[debug]\nclose=1\n", false},
      {"open=1\n[debug]\n", false},
  };
  for (const Case& c : cases) {
    PrivateHost host;
    if (c.ini) WriteText(host.dir().path() / "system.ini", c.ini);
    TDebug debug;
    EXPECT_EQ(debug.Enabled(), c.on) << (c.ini ? c.ini : "(no file)");
  }
}

TEST(Debug, ADumpReplacesItsFileInTheDebugFolderCreatingIt) {
  PrivateHost host;
  WriteText(host.dir().path() / "system.ini", "[debug]\nopen=1\n");
  TDebug debug;
  // The length is needed because the text starts with a zero byte, where a plain C string would
  // end. The closing 0D 0A would come back as 0D 0D 0A if a dump were written in text mode on
  // Windows.
  std::string first("\x00\x01\xFF\x0D\x0A", 5);
  EXPECT_TRUE(debug.Dump(first, "plu.hex"));
  auto file = host.dir().path() / "Debug" / "plu.hex";
  EXPECT_EQ(ReadBytes(file), first);
  // Two bytes after five: an append or an overwrite without truncation would leave some of the
  // first dump behind.
  EXPECT_TRUE(debug.Dump(std::string("ab"), "plu.hex"));
  EXPECT_EQ(ReadBytes(file), "ab");
}

TEST(Debug, NothingIsWrittenWhenDumpsAreOff) {
  PrivateHost host;
  WriteText(host.dir().path() / "system.ini", "[debug]\nopen=2\n");
  TDebug debug;
  EXPECT_FALSE(debug.Dump(std::string("abc"), "plu.hex"));
  EXPECT_FALSE(std::filesystem::exists(host.dir().path() / "Debug"));
}

TEST(Debug, ADumpThatCannotBeWrittenIsSkippedWithoutAnError) {
  PrivateHost host;
  WriteText(host.dir().path() / "system.ini", "[debug]\nopen=1\n");
  TDebug debug;
  // A file where the folder should be: the folder cannot be created.
  WriteText(host.dir().path() / "Debug", "not a folder");
  // Starts as true, so the false expected below can only come from the return value of Dump.
  bool written = true;
  EXPECT_NO_THROW(written = debug.Dump(std::string("abc"), "plu.hex"));
  EXPECT_FALSE(written);
  EXPECT_TRUE(debug.Enabled());  // later dumps are still tried
  // A name that cannot be a file.
  std::filesystem::remove(host.dir().path() / "Debug");
  EXPECT_FALSE(debug.Dump(std::string("abc"), ""));
  // Succeeds after two failures, so a failed dump does not turn the switch off, and the folder is
  // made once nothing blocks it.
  EXPECT_TRUE(debug.Dump(std::string("abc"), "ok.hex"));
}

TEST(Debug, MultithreadOnSwitchesTheDumpsOffUntilTheNextLoad) {
  PrivateHost host;
  WriteText(host.dir().path() / "system.ini", "[debug]\nopen=1\n");
  ASSERT_TRUE(StartLibrary());
  ASSERT_NE(GlobalDebug(), nullptr);
  // Multithread mode is the default and leaves the dumps on.
  EXPECT_TRUE(GlobalDebug()->Enabled());
  SetMultithreadMode(false);
  EXPECT_TRUE(GlobalDebug()->Enabled());
  // Going from off to on clears the switch, and going back to off does not restore it. Only the
  // next StartLibrary turns it on again, from the same system.ini.
  SetMultithreadMode(true);
  EXPECT_FALSE(GlobalDebug()->Enabled());
  EXPECT_FALSE(GlobalDebug()->Dump(std::string("abc"), "plu.hex"));
  SetMultithreadMode(false);
  EXPECT_FALSE(GlobalDebug()->Enabled());
  StopLibrary(TShutdownKind::Unload);
  EXPECT_EQ(GlobalDebug(), nullptr);
  ASSERT_TRUE(StartLibrary());
  EXPECT_TRUE(GlobalDebug()->Enabled());
  StopLibrary(TShutdownKind::Unload);
  EXPECT_FALSE(std::filesystem::exists(host.dir().path() / "Debug" / "plu.hex"));
}

// The link's log needs its folder before the first line: registering a
// device makes it, even where nothing is ever logged or dumped.
TEST(Debug, RegisteringADeviceCreatesTheDebugFolder) {
  PrivateHost host;
  const auto folder = host.dir().path() / "Debug";
  ASSERT_TRUE(StartLibrary());
  EXPECT_FALSE(std::filesystem::exists(folder)) << "loading alone makes no folder";
  // What _AddDevice does.
  Devicefile()->AddDevice("1");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  StopLibrary(TShutdownKind::Unload);
}

TEST(Debug, ADebugFolderThatCannotBeMadeLeavesTheDeviceRegistered) {
  PrivateHost host;
  // A file of that name stands where the folder would go.
  WriteText(host.dir().path() / "Debug", "x");
  ASSERT_TRUE(StartLibrary());
  // The reference is kept to show that the second AddDevice finds this same device, although its
  // folder could not be made.
  TDeviceItem& device = Devicefile()->AddDevice("1");
  EXPECT_EQ(&Devicefile()->AddDevice("1"), &device);
  EXPECT_TRUE(std::filesystem::is_regular_file(host.dir().path() / "Debug"));
  StopLibrary(TShutdownKind::Unload);
}

TEST(FileIo, AFileHeldByAnotherWriterIsNotMixedInto) {
  ScratchDir dir("host-api");
  std::string path = (dir.path() / "held.hex").string();
  const uint8_t a[] = {1, 2, 3};
  ASSERT_TRUE(platform::WriteFileExclusive(path, a, sizeof a));
#ifdef _WIN32
  // Held open without sharing, as another device's dump would.
  std::FILE* held = _fsopen(path.c_str(), "ab", 0x10 /* _SH_DENYRW */);
  ASSERT_NE(held, nullptr);
  const uint8_t b[] = {9};
  EXPECT_FALSE(platform::WriteFileExclusive(path, b, sizeof b));
  std::fclose(held);
  // The refused write neither truncated the file nor added its 9.
  EXPECT_EQ(ReadBytes(path), std::string("\x01\x02\x03", 3));
#endif
}

}  // namespace
}  // namespace tovem::testing
