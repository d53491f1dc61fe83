// The full backup against simulated VIRI-link scales over UDP: what is
// staged in "temp" and what the archive holds (read back by Python's
// zipfile), the failures that write no archive, two devices at once, and a
// backup that waits for another one and is cancelled or stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "backup_support.h"
#include "external_reader.h"
#include "host_api/task_list.h"
#include "loopback_block.h"
#include "platform/paths.h"
#include "scale_comm/backup.h"
#include "scale_comm/device_item.h"
#include "scratch_dir.h"
#include "in_process_scales.h"

// Under wine the cases that skip run against a native simulated scale
// instead (wine_test.cpp).

namespace tovem {
namespace {

using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;
using scalesim::Bytes;
using testing::ArchiveEntry;
using testing::kTables;
using testing::ReadBytes;
using testing::ScratchDir;

namespace fs = std::filesystem;

// The path is worked out anew on each call, so it follows the host folder when a test redirects it
// with SetHostDirForTests.
std::string TempFolder() { return platform::JoinPath(platform::HostExeDir(), "temp"); }

// Turns the file's text into Bytes so that SameImage can compare it with what the scale served.
// Emptiness alone says little about whether a file was written, so tests of an empty table also
// ask IsStaged.
Bytes Staged(const std::string& name) {
  std::string s = ReadBytes(platform::JoinPath(TempFolder(), name));
  return Bytes(s.begin(), s.end());
}

bool IsStaged(const std::string& name) { return fs::exists(platform::JoinPath(TempFolder(), name)); }

// Removes what is in the folder but keeps the folder itself, since a backup fails when "temp" is
// missing. The iterator throws if the folder does not exist, so the program's environment must
// have made it first.
void EmptyTempFolder() {
  for (const auto& entry : fs::directory_iterator(TempFolder())) fs::remove_all(entry.path());
}

std::unique_ptr<scalesim::ViriScale> Scale(const std::string& address) {
  scalesim::ViriScaleSetup s;
  s.address = address;
  return std::make_unique<scalesim::ViriScale>(s);
}

// Sets the timeout for every device alike; a test that needs a longer one must set it after this
// call, as WaitingBackup does.
void Configure(TDeviceItem& device, const std::string& host) {
  device.setmode(cmUDP);
  device.sethost(host);
  device.settimeout(1000);
  device.setRetryCnt(3);
}

// The upload requests a scale saw (commands 0x60xx), in order, with the
// frame's parameter byte.
std::vector<std::pair<uint16_t, uint8_t>> UploadRequests(scalesim::ViriScale& scale) {
  // The mask keeps the high byte: 0x602E & 0xFF00 is 0x6000 and is kept. Repeated requests stay in
  // the list, and for label data (0x6020) the parameter byte carries the slot.
  std::vector<std::pair<uint16_t, uint8_t>> out;
  for (const auto& f : scale.viri().Requests())
    if ((f.command & 0xFF00) == 0x6000) out.push_back({f.command, f.param});
  return out;
}

// Each command once, in the order it was first asked for.
std::vector<std::pair<uint16_t, uint8_t>> Distinct(const std::vector<std::pair<uint16_t, uint8_t>>& requests) {
  // Only neighbouring repeats are merged: A, A, B, A becomes A, B, A, so a table asked for again
  // later still shows up and breaks the comparison. Requests for two label slots differ in the
  // parameter byte and both remain.
  std::vector<std::pair<uint16_t, uint8_t>> out;
  for (const auto& r : requests)
    if (out.empty() || out.back() != r) out.push_back(r);
  return out;
}

// When the scale saw its first and last upload request.
std::pair<scalesim::Clock::time_point, scalesim::Clock::time_point> UploadWindow(scalesim::ViriScale& scale) {
  auto events = scale.transcript().Find([](const scalesim::Event& e) {
    return e.link == "viri" && e.dir == scalesim::Dir::kIn && (e.command & 0xFF00) == 0x6000 && e.note.empty();
  });
  // Without uploads both time points are default values that say nothing about order, so compare
  // windows only for scales that were really backed up.
  if (events.empty()) return {};
  return {events.front().at, events.back().at};
}

// All cases share one staging folder and the process's host folder setting, so the fixture resets
// both around each test. Each test serves images from a simulated scale, runs the task through
// Run, then compares the requests, the staged files and the archive with what was served.
class Backup : public ::testing::Test {
 protected:
  // Starting empty is what lets a failed IsStaged mean that this test's own backup did not write
  // the file.
  void SetUp() override { EmptyTempFolder(); }
  // Runs even when an ASSERT has left the test body early, so neither a redirected host folder nor
  // stopped backups carry over into the next test.
  void TearDown() override {
    platform::SetHostDirForTests(host_dir_);
    ResumeBackups();
  }

  // Runs the backup on the calling thread and returns its result directly. Each call has a task
  // list of its own, so tests can call it from two threads at once.
  bool Run(TDeviceItem& device, const std::string& zip) {
    TTaskList runner;
    return runner.ExecuteTask(device, tcBackUp, zip);
  }

#ifndef _WIN32
  // The names and contents of the archive, checked by an independent
  // reader; every non-empty entry deflated, every empty one stored.
  std::vector<ArchiveEntry> Entries(const std::string& zip) {
    // A reader error is a non-fatal failure, because gtest's ASSERT macros cannot be used in a
    // function that returns a value. The list may then be empty, so callers check its size before
    // indexing.
    std::string error;
    auto entries = testing::ReadArchive(zip, scratch_ / "read.py", error);
    EXPECT_TRUE(error.empty()) << error;
    for (const auto& e : entries) EXPECT_EQ(e.method, e.data.empty() ? 0 : 8) << e.name;
    return entries;
  }
#endif
  static std::vector<std::string> Names(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }

  // Taken when the fixture is constructed, before a test body can redirect the host folder;
  // TearDown puts it back.
  std::string host_dir_ = platform::HostExeDir();
  ScratchDir scratch_{"backup"};
};

TEST_F(Backup, StagesAndZipsEveryTableAndTheOccupiedLabelSlots) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(1));
  // Table i gets salt 1 + 16 * i, so swapped tables are noticed. The PLU image of 3000 bytes makes
  // five full blocks of 512 and a last one of 440, which covers an upload of several blocks.
  auto images = testing::ServeTables(scale->viri(), 1);
  const Bytes label = testing::Image(0x51, 700);
  // Slots 0 and 2 count as occupied and slot 1 as free; 0xFF beside 0x01 shows that a flag need
  // not be 1 to mark a slot.
  testing::ServeLabels(scale->viri(), {0x01, 0x00, 0xFF}, label);
  TDeviceItem device;
  Configure(device, scale->address());
  const std::string zip = scratch_ / "scale.zip";

  ASSERT_TRUE(Run(device, zip));

  // Uploads in the table's order, then the label information and the label
  // data of slots 0 and 2 (the slot in the parameter byte).
  std::vector<std::pair<uint16_t, uint8_t>> expected;
  // The full list is 21 pairs: 18 tables, the label information and two label slots.
  for (const auto& t : kTables) expected.push_back({t.command, 0});
  expected.push_back({0x6031, 0});
  expected.push_back({0x6020, 0});
  expected.push_back({0x6020, 2});
  EXPECT_EQ(Distinct(UploadRequests(*scale)), expected);

  std::vector<std::string> names;
  for (const auto& t : kTables) {
    names.push_back(t.name);
    EXPECT_TRUE(testing::SameImage(Staged(t.name), images[t.name])) << t.name;
  }
  names.push_back("LABEL0");
  names.push_back("LABEL2");
  EXPECT_TRUE(testing::SameImage(Staged("LABEL0"), label));
  EXPECT_TRUE(testing::SameImage(Staged("LABEL2"), label));
  EXPECT_FALSE(IsStaged("LABEL1"));
  // The weight units were served empty: an empty file and an empty entry.
  EXPECT_TRUE(IsStaged("WtUnit"));
  EXPECT_TRUE(Staged("WtUnit").empty());

#ifndef _WIN32
  auto entries = Entries(zip);
  EXPECT_EQ(Names(entries), names);
  for (const auto& e : entries) {
    // rfind with position 0 is a prefix test, so it matches LABEL0 and LABEL2 but not LMESSAGE.
    // Both slots serve the same image, so one label is enough to compare with.
    const Bytes& want = e.name.rfind("LABEL", 0) == 0 ? label : images[e.name];
    EXPECT_TRUE(testing::SameImage(e.data, want)) << e.name;
  }
#endif
}

// Uploads run in table order, so refusing the third one leaves exactly two staged files and shows
// that the backup stops there instead of skipping the table.
TEST_F(Backup, ARefusedUploadWritesNoArchiveAndKeepsTheOldOne) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(2));
  auto images = testing::ServeTables(scale->viri(), 2);
  testing::ServeLabels(scale->viri(), {0x01}, testing::Image(0x52, 300));
  scale->viri().SetErrorReply(0x6011, 0x0007);  // the discounts, third
  TDeviceItem device;
  Configure(device, scale->address());
  const std::string zip = scratch_ / "scale.zip";
  // The archive has to exist beforehand: the later comparison then shows that a failed backup
  // neither replaces nor truncates it.
  testing::WriteBytes(zip, "the host's earlier archive");

  EXPECT_FALSE(Run(device, zip));

  EXPECT_EQ(ReadBytes(zip), "the host's earlier archive");
  EXPECT_TRUE(testing::SameImage(Staged("PLU"), images["PLU"]));
  EXPECT_TRUE(testing::SameImage(Staged("DEP"), images["DEP"]));
  EXPECT_FALSE(IsStaged("DIS"));
  EXPECT_FALSE(IsStaged("GROUP"));
  // Nothing after the refusal was asked for.
  for (const auto& r : UploadRequests(*scale)) {
    EXPECT_TRUE(r.first == 0x602E || r.first == 0x6014 || r.first == 0x6011) << std::hex << r.first;
  }
}

// Unlike a refused table, missing label information does not fail the backup: it succeeds with the
// 18 tables and asks for no label slot.
TEST_F(Backup, NoLabelInformationGivesTheTablesAlone) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(3));
  auto images = testing::ServeTables(scale->viri(), 3);
  scalesim::FaultRule drop;
  // The rule matches only the label information request, so the tables before it are answered as
  // usual.
  drop.fault = scalesim::Fault::kDrop;
  drop.link = "viri";
  drop.command = 0x6031;
  scale->sim().AddRule(drop);
  TDeviceItem device;
  Configure(device, scale->address());
  const std::string zip = scratch_ / "scale.zip";

  ASSERT_TRUE(Run(device, zip));

  for (const auto& r : UploadRequests(*scale)) EXPECT_NE(r.first, 0x6020);
#ifndef _WIN32
  auto entries = Entries(zip);
  std::vector<std::string> names;
  for (const auto& t : kTables) names.push_back(t.name);
  EXPECT_EQ(Names(entries), names);
  for (const auto& e : entries) EXPECT_TRUE(testing::SameImage(e.data, images[e.name])) << e.name;
#endif
}

TEST_F(Backup, ASecondBackupReplacesTheStagedFilesAndZipsOnlyItsOwn) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(4));
  testing::ServeTables(scale->viri(), 4);
  testing::ServeLabels(scale->viri(), {0x01, 0x00, 0x01}, testing::Image(0x54, 300));
  TDeviceItem device;
  Configure(device, scale->address());
  ASSERT_TRUE(Run(device, scratch_ / "first.zip"));

  // The new salt changes the contents while the sizes stay the same: the first PLU byte goes from
  // 4 * 31 = 124 to 5 * 31 = 155. A staged file left over from the first run would therefore be
  // noticed.
  auto images = testing::ServeTables(scale->viri(), 5);
  const Bytes label = testing::Image(0x55, 400);
  testing::ServeLabels(scale->viri(), {0x00, 0x01}, label);
  const std::string zip = scratch_ / "second.zip";
  ASSERT_TRUE(Run(device, zip));

  for (const auto& t : kTables) EXPECT_TRUE(testing::SameImage(Staged(t.name), images[t.name])) << t.name;
  EXPECT_TRUE(testing::SameImage(Staged("LABEL1"), label));
  // Slots no longer occupied keep their old files, which are not zipped.
  EXPECT_TRUE(IsStaged("LABEL0"));
  EXPECT_TRUE(IsStaged("LABEL2"));
#ifndef _WIN32
  auto entries = Entries(zip);
  // Fatal on purpose, since the loop and back() below index the entries. Nineteen are expected,
  // the 18 tables and LABEL1; zipping the whole folder would give 21.
  ASSERT_EQ(entries.size(), std::size(kTables) + 1);
  EXPECT_EQ(entries.back().name, "LABEL1");
  EXPECT_TRUE(testing::SameImage(entries.back().data, label));
  for (size_t i = 0; i < std::size(kTables); ++i) EXPECT_TRUE(testing::SameImage(entries[i].data, images[kTables[i].name])) << kTables[i].name;
#endif
}

TEST_F(Backup, WithoutTheStagingFolderItFailsAtTheFirstFile) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(5));
  testing::ServeTables(scale->viri(), 6);
  TDeviceItem device;
  Configure(device, scale->address());
  // From here on TempFolder points into the scratch folder too; TearDown restores the setting.
  platform::SetHostDirForTests(scratch_.str());  // a host folder without "temp"
  const std::string zip = scratch_ / "scale.zip";

  EXPECT_FALSE(Run(device, zip));

  EXPECT_FALSE(fs::exists(zip));
  // The backup must not create the staging folder by itself.
  EXPECT_FALSE(fs::exists(scratch_ / "temp"));
  // Only the first table may have been requested; the loop also accepts that nothing was.
  for (const auto& r : UploadRequests(*scale)) EXPECT_EQ(r.first, 0x602E);
}

TEST_F(Backup, AnArchiveThatCannotBeWrittenIsAFailedBackup) {
  SKIP_UNDER_WINE();
  auto scale = Scale(ScaleAddress(6));
  testing::ServeTables(scale->viri(), 7);
  TDeviceItem device;
  Configure(device, scale->address());
  const std::string zip = scratch_ / "no-such-folder/scale.zip";

  EXPECT_FALSE(Run(device, zip));

  // Everything was uploaded and staged; only the archive failed.
  EXPECT_EQ(Distinct(UploadRequests(*scale)).size(), std::size(kTables) + 1);
  EXPECT_TRUE(IsStaged("Account"));
  EXPECT_FALSE(fs::exists(zip));
}

TEST_F(Backup, TwoDevicesAtOnceEachGetTheirOwnScalesData) {
  SKIP_UNDER_WINE();
  auto scale_a = Scale(ScaleAddress(7));
  auto scale_b = Scale(ScaleAddress(8));
  auto images_a = testing::ServeTables(scale_a->viri(), 8);
  auto images_b = testing::ServeTables(scale_b->viri(), 9);
  // The labels differ in content, length and slot, so a mix-up shows in the entry's name as well
  // as in its bytes.
  const Bytes label_a = testing::Image(0x58, 300), label_b = testing::Image(0x59, 500);
  testing::ServeLabels(scale_a->viri(), {0x01}, label_a);
  testing::ServeLabels(scale_b->viri(), {0x00, 0x01}, label_b);
  TDeviceItem a, b;
  Configure(a, scale_a->address());
  Configure(b, scale_b->address());
  const std::string zip_a = scratch_ / "a.zip", zip_b = scratch_ / "b.zip";

  auto run_a = std::async(std::launch::async, [&] { return Run(a, zip_a); });
  auto run_b = std::async(std::launch::async, [&] { return Run(b, zip_b); });
  // Both results are collected before the transcripts are read, so that each upload window is
  // complete.
  EXPECT_TRUE(run_a.get());
  EXPECT_TRUE(run_b.get());

  // One backup used the staging folder after the other.
  auto [a_first, a_last] = UploadWindow(*scale_a);
  auto [b_first, b_last] = UploadWindow(*scale_b);
  // Either device may get the folder first, so both orders pass; what fails is an overlap, where
  // one scale's first upload comes before the other's last.
  EXPECT_TRUE(a_last < b_first || b_last < a_first);
#ifndef _WIN32
  auto entries_a = Entries(zip_a);
  auto entries_b = Entries(zip_b);
  ASSERT_EQ(entries_a.size(), std::size(kTables) + 1);
  ASSERT_EQ(entries_b.size(), std::size(kTables) + 1);
  for (size_t i = 0; i < std::size(kTables); ++i) {
    EXPECT_TRUE(testing::SameImage(entries_a[i].data, images_a[kTables[i].name])) << kTables[i].name;
    EXPECT_TRUE(testing::SameImage(entries_b[i].data, images_b[kTables[i].name])) << kTables[i].name;
  }
  EXPECT_EQ(entries_a.back().name, "LABEL0");
  EXPECT_TRUE(testing::SameImage(entries_a.back().data, label_a));
  EXPECT_EQ(entries_b.back().name, "LABEL1");
  EXPECT_TRUE(testing::SameImage(entries_b.back().data, label_b));
#endif
}

// How a backup that waits for the staging folder is ended.
enum class EndWait { kCancel, kLibraryStop };

// Takes SetUp, TearDown and Run from Backup and adds the way of ending the wait as the parameter.
class WaitingBackup : public Backup, public ::testing::WithParamInterface<EndWait> {};

// Device A holds the staging folder while B waits for it. B is then ended, and must return false
// while A is still running; A must finish as if B had never been there.
TEST_P(WaitingBackup, EndsWithFalseAndStagesNothing) {
  SKIP_UNDER_WINE();
  auto scale_a = Scale(ScaleAddress(9));
  auto scale_b = Scale(ScaleAddress(10));
  auto images_a = testing::ServeTables(scale_a->viri(), 10);
  testing::ServeTables(scale_b->viri(), 11);
  // The first backup takes a while: its scale answers the sales log late.
  scalesim::FaultRule slow;
  // The delayed command, 0x6027, is the last table in the backup order, so A keeps the folder busy
  // near its end while B is started and stopped.
  slow.fault = scalesim::Fault::kDelay;
  slow.link = "viri";
  slow.command = 0x6027;
  slow.value = 300;
  scale_a->sim().AddRule(slow);
  TDeviceItem a, b;
  Configure(a, scale_a->address());
  // Raised above the value Configure set, so that the delayed answers do not make A fail.
  a.settimeout(5000);
  Configure(b, scale_b->address());
  const std::string zip_a = scratch_ / "a.zip", zip_b = scratch_ / "b.zip";

  auto run_a = std::async(std::launch::async, [&] { return Run(a, zip_a); });
  // A's first upload request shows that it already has the folder. Starting B earlier could let B
  // take it first and swap the roles.
  ASSERT_TRUE(scale_a->transcript().WaitFor(scalesim::Incoming("viri", 0x602E), 1, 5s));
  auto run_b = std::async(std::launch::async, [&] { return Run(b, zip_b); });
  // The second device is open and waits for the folder.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!b.active() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(b.active());
  // An open device is not yet a waiting one; the pause gives B time to get from opening to the
  // wait.
  std::this_thread::sleep_for(100ms);
  // Had A finished already, the folder would be free and B would have nothing to wait for.
  ASSERT_EQ(run_a.wait_for(0s), std::future_status::timeout) << "the first backup ended too soon";

  // Cancel acts on device B alone, while StopBackups names no device. A is past its wait by then
  // and still has to succeed in both cases.
  if (GetParam() == EndWait::kCancel) b.Cancel();
  else StopBackups();
  ASSERT_EQ(run_b.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(run_b.get());
  // Called only after B has returned, so that B meets the stop while it is still in force.
  ResumeBackups();
  EXPECT_EQ(run_a.wait_for(0s), std::future_status::timeout) << "the second backup did not wait";

  EXPECT_TRUE(run_a.get());
  // B opened its device but must not have asked its scale for any table, since uploads start only
  // once the folder is its own.
  EXPECT_TRUE(UploadRequests(*scale_b).empty());
  EXPECT_FALSE(fs::exists(zip_b));
  // What is staged is the first scale's alone.
  for (const auto& t : kTables) EXPECT_TRUE(testing::SameImage(Staged(t.name), images_a[t.name])) << t.name;
}

// The generator gives the cases readable names in place of index numbers; gtest needs them to be
// unique.
INSTANTIATE_TEST_SUITE_P(Backup, WaitingBackup, ::testing::Values(EndWait::kCancel, EndWait::kLibraryStop),
                         [](const auto& info) { return info.param == EndWait::kCancel ? "Cancel" : "LibraryStop"; });

}  // namespace
}  // namespace tovem
