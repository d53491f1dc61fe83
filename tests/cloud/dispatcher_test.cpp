// Every task code on a cloud-served scale through the task runner, against a
// simulated kind-3 scale in this process and the stand-in libraries beside
// the test program: which table and file calls reach the libraries, which
// VIRI frames reach the scale, and the result. One row per code that does
// anything; every other code is false with no call and no frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloud/cloud_settings.h"
#include "cloud_fixture.h"
#include "host_api/task_list.h"
#include "in_process_scales.h"
#include "loopback_block.h"
#include "platform/paths.h"
#include "road_fixture.h"
#include "scale_comm/device_item.h"
#include "scratch_dir.h"
#include "sim_tables.h"

namespace tovem::testing {
namespace {

using TableOp = std::pair<int, int>;           // table code, op
using FileCall = std::pair<std::string, int>;    // scale folder, mode

struct Expected {
  bool result = false;
  std::vector<TableOp> tables;
  std::vector<FileCall> files;
  std::vector<uint16_t> frames;  // VIRI commands, one per run of equal ones
  std::vector<int32_t> firmware;  // the statuses the firmware updater reported
};

// A full backup reads every table of the scale, in the order of its
// archive entries, then the label-slot information (an empty one: no label
// files follow).
std::vector<uint16_t> BackedUpTables() {
  return {0x602E, 0x6014, 0x6011, 0x6015, 0x6012, 0x6013, 0x6022, 0x602D, 0x6029, 0x6017,
          0x6021, 0x6010, 0x6016, 0x601B, 0x6019, 0x601A, 0x601D, 0x6027, 0x6031};
}

// What each code does. The codes run in this order of the sweep, so the
// image fetch (44) finds what the image send (25) stored.
//
// Every download is given an empty host file: its tables are still
// written, without records.
const std::map<uint16_t, Expected>& Table() {
  static const std::map<uint16_t, Expected> rows = [] {
    std::map<uint16_t, Expected> t;
    t[tcDownloadPLUData] = {true, {{0, 0}}, {}, {}};
    t[tcUploadPLUData] = {true, {{0, 3}}, {}, {}};
    t[tcDownloadDepartment] = {true, {{11, 0}}, {}, {}};
    t[tcUploadDepartment] = {true, {{11, 3}}, {}, {}};
    // The four dictionaries share one table.
    for (TTaskCode code : {tcDownloadCountry, tcDownloadSlaughterHouse, tcDownloadCuttinghall, tcDownloadOrigin}) {
      t[code] = {true, {{3, 0}}, {}, {}};
    }
    for (TTaskCode code : {tcUploadCountry, tcUploadSlaughterHouse, tcUploadCuttinghall, tcUploadOrigin}) {
      t[code] = {true, {{3, 3}}, {}, {}};
    }
    t[tcDownloadTaretbl] = {true, {{1, 0}}, {}, {}};
    // Discount details, then masters; nutrition items, then main tables.
    t[tcDownloadDiscount] = {true, {{8, 0}, {9, 0}}, {}, {}};
    t[tcDownloadNutrition] = {true, {{13, 0}, {14, 0}}, {}, {}};
    t[tcDownloadTraceability] = {true, {{7, 0}}, {}, {}};
    t[tcUploadTraceability] = {true, {{7, 3}}, {}, {}};
    t[tcUploadTaretbl] = {true, {{1, 3}}, {}, {}};
    t[tcDownloadSalemessage] = {true, {{22, 0}}, {}, {}};
    // Text groups, then the line records.
    t[tcDownloadTextmessage] = {true, {{16, 0}, {15, 0}}, {}, {}};
    t[tcUploadTextmessage] = {true, {{16, 3}, {15, 3}}, {}, {}};
    t[tcDownloadIngredients] = {true, {{21, 0}}, {}, {}};
    t[tcDownloadNutritionInfo] = {true, {{12, 0}}, {}, {}};
    t[tcDownloadWeightUnit] = {true, {{10, 0}}, {}, {}};
    // Advertising lines go over the link (given a line: an empty stream
    // sends no frame).
    t[tcDownloadAdvertising] = {true, {}, {}, {0x9917}};
    for (TTaskCode code : {tcDownloadGroup, tcDownloadHotkey, tcDownloadCustomBarcode, tcDownloadSystem}) {
      t[code] = {true, {}, {}, {}};
    }
    t[tcDownloadImageDir] = {true, {}, {{"Image", 6}}, {}};
    t[tcUploadImageDir] = {true, {}, {{"Image", 0}, {"Image", 4}}, {}};
    t[tcClearPLUData] = {true, {}, {}, {0x9830}};
    t[tcClearMessageData] = {true, {}, {}, {0x9831}};
    t[tcUploadAccount] = {true, {}, {}, {0x6027}};
    t[tcBackUp] = {true, {}, {}, BackedUpTables()};
    // The file is no firmware image: the updater says so and sends nothing.
    t[tcDownloadprogramme] = {false, {}, {}, {}, {0}};
    for (uint16_t code = 0x9901; code <= 0x9913; ++code) t[code] = {true, {}, {}, {code}};
    for (uint16_t code = 0x991A; code <= 0x991D; ++code) t[code] = {true, {}, {}, {code}};
    return t;
  }();
  return rows;
}

std::vector<uint16_t> SweptCodes() {
  std::vector<uint16_t> codes;
  for (uint16_t code = 0; code <= 63; ++code) codes.push_back(code);
  for (uint16_t code : {254, 255}) codes.push_back(code);
  for (uint16_t code = 0x9900; code <= 0x9921; ++code) codes.push_back(code);
  // Raw codes the VIRI-link scales take, and codes no task has.
  for (uint16_t code : {0x992A, 0x9932, 0x982E, 64, 253, 256, 7000, 9000, 0xFFFF}) codes.push_back(code);
  return codes;
}

int Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  return at == std::string::npos ? -1 : std::stoi(line.substr(at + key.size() + 2));
}

std::string Word(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "?";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

class CloudDispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNDER_WINE();
    // "temp" for the backup's staged files, "Debug" for the log.
    std::filesystem::create_directories(host_.path() / "temp");
    platform::SetHostDirForTests(host_.str());
    scalesim::ViriScaleSetup s;
    s.address = ScaleAddress(1);
    s.pbus_config.kind = 3;
    scale_ = std::make_unique<scalesim::TableScale>(s);
    standin_.Prepare(store_.str());
    device_.setmode(cmUDP);
    device_.sethost(ScaleAddress(1));
    device_.settimeout(1000);
    device_.setRetryCnt(3);
    device_.setfiles(files_.Path("totals.txt"), files_.Path("lines.txt"), files_.Path("payments.txt"));
    ASSERT_TRUE(WriteWholeFile(files_.Path("empty.txt"), ""));
    ASSERT_TRUE(WriteWholeFile(files_.Path("raw.bin"), "RAW"));
    ASSERT_TRUE(WriteWholeFile(files_.Path("ads.txt"), "Hello\r\n"));
    // A two-part firmware file's header whose parts are not there.
    ASSERT_TRUE(WriteWholeFile(files_.Path("not-firmware.bin"), std::string("UPDATE8K") + std::string(248, '\0') + "xy"));
    device_.Onstatusevent.Set([this](TDeviceItem&, const TUProgrammeEventAge& e) { statuses_.push_back(e.Status); });
    std::filesystem::create_directories(files_.Path("pc"));
    ASSERT_TRUE(WriteWholeFile(files_.Path("pc/a.bmp"), "A"));
  }
  void TearDown() override { platform::SetHostDirForTests({}); }

  // The host file or folder each code is given: every download an empty
  // file (its table is still written, with no record), every upload a file
  // of its own.
  std::string FileFor(uint16_t code) {
    if (code == tcDownloadImageDir) return files_.Path("pc") + "/";
    if (code == tcUploadImageDir) return files_.Path("back") + "/";
    if (code == tcBackUp) return files_.Path("backup.zip");
    if (code == tcDownloadprogramme) return files_.Path("not-firmware.bin");
    if (code >= 0x9900) return files_.Path("raw.bin");
    if (code == tcDownloadAdvertising) return files_.Path("ads.txt");
    if (code >= tcUploadSystem && code <= 57) return files_.Path("up-" + std::to_string(code) + ".txt");
    return files_.Path("empty.txt");
  }

  std::vector<TableOp> TableOps() {
    std::vector<TableOp> out;
    for (const std::string& line : standin_.TableCalls()) out.emplace_back(Field(line, "table"), Field(line, "op"));
    return out;
  }
  std::vector<FileCall> FileCalls() {
    std::vector<FileCall> out;
    for (const std::string& line : standin_.FileCalls()) out.emplace_back(Word(line, "folder"), Field(line, "mode"));
    return out;
  }
  std::vector<uint16_t> Frames() {
    std::vector<uint16_t> out;
    for (const auto& f : scale_->viri().Requests())
      if (out.empty() || out.back() != f.command) out.push_back(f.command);
    return out;
  }

  ScratchDir host_{"cloud-dispatch-host"};
  ScratchDir store_{"cloud-dispatch-store"};
  HostFiles files_;
  std::unique_ptr<scalesim::TableScale> scale_;
  StandinControl standin_;
  TDeviceItem device_;
  TTaskList runner_;
  std::vector<int32_t> statuses_;  // written in the task's thread, this one
};

TEST_F(CloudDispatcher, EachCodeMakesExactlyItsCallsAndFrames) {
  std::filesystem::create_directories(files_.Path("back"));
  const Expected none;
  for (const uint16_t code : SweptCodes()) {
    SCOPED_TRACE(::testing::Message() << "code " << code << " (0x" << std::hex << code << ")");
    standin_.Prepare(store_.str());
    scale_->viri().Reset();
    statuses_.clear();
    const auto row = Table().find(code);
    const Expected& want = row == Table().end() ? none : row->second;
    cloud::SysInfo.ListenPort.store(6000);

    EXPECT_EQ(runner_.ExecuteTask(device_, TTaskCode(code), FileFor(code)), want.result);
    EXPECT_EQ(TableOps(), want.tables);
    EXPECT_EQ(FileCalls(), want.files);
    EXPECT_EQ(Frames(), want.frames);
    EXPECT_EQ(statuses_, want.firmware);
    // Whatever the code, the port is the default again, the device idle and
    // no stream of either library left.
    EXPECT_EQ(cloud::SysInfo.ListenPort.load(), cloud::kDefaultListenPort);
    EXPECT_EQ(device_.workoption(), twNULL);
    EXPECT_EQ(standin_.LiveStreams(), 0);
  }
  // What the rows moved arrived: the raw file as it is, the image folder
  // back on the PC.
  scale_->viri().Reset();
  ASSERT_TRUE(runner_.ExecuteTask(device_, TTaskCode(0x991D), files_.Path("raw.bin")));
  ASSERT_EQ(scale_->viri().Requests().size(), 1u);
  EXPECT_EQ(scale_->viri().Joined(0x991D), (scalesim::Bytes{'R', 'A', 'W'}));
  EXPECT_EQ(ReadAll(files_.Path("back/a.bmp")), "A");
}

// The label-file tasks have entries of their own: on a cloud-served scale
// 60 and 61 have nothing to send, 62 and 63 go to the scale's "Label" folder.
TEST_F(CloudDispatcher, LabelFileTasksOfACloudServedScale) {
  ASSERT_TRUE(WriteWholeFile(files_.Path("lab"), "LAB"));
  std::filesystem::create_directories(files_.Path("labels"));
  struct Case {
    const char* task;
    bool (TTaskList::*run)(TDeviceItem&, int32_t, const std::string&);
    std::string file;
    bool result;
    std::vector<FileCall> files;
  };
  const Case cases[] = {
      {"60", &TTaskList::DownloadLabelFormat, files_.Path("lab.bak"), true, {}},
      {"61", &TTaskList::DownloadLabelBakMap, files_.Path("lab.bak"), true, {}},
      {"62", &TTaskList::DownloadLabelBakMapData, files_.Path("lab.bak"), true, {{"Label", 6}}},
      {"63", &TTaskList::UploadLabelBakMapData, files_.Path("labels") + "/", true, {{"Label", 0}, {"Label", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    standin_.Prepare(store_.str());
    scale_->viri().Reset();
    EXPECT_EQ((runner_.*c.run)(device_, 2, c.file), c.result);
    EXPECT_TRUE(TableOps().empty());
    EXPECT_EQ(FileCalls(), c.files);
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(standin_.LiveStreams(), 0);
  }
  EXPECT_EQ(ReadAll(files_.Path("labels/3.tbl")), "LAB");
}

}  // namespace
}  // namespace tovem::testing
