// Cloud-served scales through the exports: the scale identifies itself as
// kind 3 over the simulated scale's P-Bus side, and its tables travel
// through the stand-in libraries beside the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loopback_block.h"
#include "road_fixture.h"
#include "scratch_dir.h"
#include "standin.h"

namespace tovem::testing {
namespace {

#ifndef _WIN32

const std::string kScaleAddress = ScaleAddress(1);

class CloudTasks : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    scalesim::ViriScaleSetup s;
    s.address = kScaleAddress;
    s.pbus_config.kind = 3;
    scale_ = std::make_unique<scalesim::TableScale>(s);
    ASSERT_TRUE(road_.Load());
    standin_.Prepare(store_.str());
  }
  void TearDown() override { road_.Unload(); }

  TovemHandle Device() {
    TovemHandle h = road_.add("1");
    road_.config(h, kScaleAddress.c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    return h;
  }

  ScratchDir store_{"cloud-store"};
  HostFiles files_;
  std::unique_ptr<scalesim::TableScale> scale_;
  Road road_;
  StandinControl standin_;
};

TEST_P(CloudTasks, PluTableRoundTripsThroughTheTableLibrary) {
  const bool multi = GetParam();
  const std::string down = files_.Path("plu.txt");
  const std::string up = files_.Path("plu-back.txt");
  ASSERT_TRUE(WriteWholeFile(down, PluFileText()));
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return road_.download_plu(h, down.c_str()); }), -1);
  const auto calls = standin_.TableCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("url=http://" + kScaleAddress + ":5003 proc=SQLITEPROC table=0 op=0 count=" +
                          std::to_string(kPlus)),
            std::string::npos)
      << calls[0];
  // No frame of the VIRI link carried the table.
  EXPECT_TRUE(scale_->viri().Requests().empty());

  EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h, up.c_str()); }), -1);
  TPLUItems sent;
  sent.LoadFromString(PluFileText(), TRegionalFormat::SystemDefault());
  TPLUItems back;
  back.LoadFromString(ReadAll(up), TRegionalFormat::SystemDefault());
  ASSERT_EQ(back.Count(), kPlus);
  for (int i = 0; i < kPlus; ++i) {
    EXPECT_EQ(back.GetItem(i).PLUNo, sent.GetItem(i).PLUNo);
    EXPECT_EQ(back.GetItem(i).name1, sent.GetItem(i).name1);
    EXPECT_DOUBLE_EQ(back.GetItem(i).unitprice, sent.GetItem(i).unitprice);
  }
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

// The stand-in's folder of the scale: its address text as one name.
std::filesystem::path ScaleFolder(const std::string& store, const char* folder) {
  std::string name = "http___" + kScaleAddress + "_5003";
  return std::filesystem::path(store) / name / folder;
}

std::vector<std::string> ReadNames(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const std::string& call : calls) {
    if (call.find(" mode=4 ") == std::string::npos) continue;
    const size_t at = call.find(" name=") + 6;
    names.push_back(call.substr(at, call.find(" mode=") - at));
  }
  return names;
}

TEST_P(CloudTasks, ImageFetchPassesOverNamesThatAreNoPlainFileNames) {
  const bool multi = GetParam();
  const auto image = ScaleFolder(store_.str(), "Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  ASSERT_TRUE(WriteWholeFile((image / "b.bmp").string(), "BBB"));
  for (const char* name : {"..\\up.bmp", "../up.bmp", "CON", "", "c:d.bmp"}) {
    standin_.FileFault(std::string("listed=") + name);
  }
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  ASSERT_NE(upload_dir, nullptr);
  const TovemHandle h = Device();

  // The plain names arrive; the others are never asked for; the fetch
  // does not report success.
  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(ReadNames(standin_.FileCalls()), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(ReadAll(pc + "/a.bmp"), "AA");
  EXPECT_EQ(ReadAll(pc + "/b.bmp"), "BBB");
  EXPECT_FALSE(std::filesystem::exists(files_.Path("up.bmp")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc), std::filesystem::directory_iterator()), 2);
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, ImageFetchGoesOnPastAFileItCannotWrite) {
  const bool multi = GetParam();
  const auto image = ScaleFolder(store_.str(), "Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  ASSERT_TRUE(WriteWholeFile((image / "b.bmp").string(), "BBB"));
  // A folder where a.bmp would go: the file cannot be created.
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc + "/a.bmp");
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(ReadNames(standin_.FileCalls()), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(ReadAll(pc + "/b.bmp"), "BBB");
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, AFolderTheScaleCannotListFetchesNothing) {
  const bool multi = GetParam();
  const auto image = ScaleFolder(store_.str(), "Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  standin_.FileFault("listing");
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_TRUE(ReadNames(standin_.FileCalls()).empty());
  EXPECT_TRUE(std::filesystem::is_empty(pc));
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, ImageFolderRoundTripsAndASubfolderEndsTheSend) {
  const bool multi = GetParam();
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  ASSERT_TRUE(WriteWholeFile(pc + "/logo.bmp", "LOGO"));
  auto download_dir = TOVEM_GET(road_.lib(), _DownloadImageDir);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(road_.Run(multi, [&] { return download_dir(h, (pc + "/").c_str()); }), -1);
  const std::string back = files_.Path("back");
  std::filesystem::create_directories(back);
  EXPECT_EQ(road_.Run(multi, [&] { return upload_dir(h, (back + "/").c_str()); }), -1);
  EXPECT_EQ(ReadAll(back + "/logo.bmp"), "LOGO");

  std::filesystem::create_directories(pc + "/sub");
  EXPECT_EQ(road_.Run(multi, [&] { return download_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, LabelDataGoesToTheLabelFolderAsTheNextNumber) {
  const bool multi = GetParam();
  // The host names the file with an extension; the file sent is the one
  // without it.
  ASSERT_TRUE(WriteWholeFile(files_.Path("label"), "LBL"));
  ASSERT_TRUE(WriteWholeFile(files_.Path("label.bin"), "not this one"));
  auto label_data = TOVEM_GET(road_.lib(), _DownloadLabelBakMapData);
  auto label_back = TOVEM_GET(road_.lib(), _UploadLabelBakMapData);
  const TovemHandle h = Device();

  struct Case {
    int32_t label;
    const char* stored;
  };
  const Case cases[] = {{4, "5.tbl"}, {-1, "0.tbl"}, {2147483647, "-2147483648.tbl"}};
  for (const Case& c : cases) {
    EXPECT_EQ(road_.Run(multi, [&] { return label_data(h, c.label, files_.Path("label.bin").c_str()); }), -1)
        << c.label;
    EXPECT_EQ(ReadAll((ScaleFolder(store_.str(), "Label") / c.stored).string()), "LBL") << c.stored;
  }
  // A file that is not there sends nothing.
  const size_t calls = standin_.FileCalls().size();
  EXPECT_EQ(road_.Run(multi, [&] { return label_data(h, 1, files_.Path("none.bin").c_str()); }), 0);
  EXPECT_EQ(standin_.FileCalls().size(), calls);

  // The upload fetches the whole folder, whatever label it names.
  const std::string pc = files_.Path("labels");
  std::filesystem::create_directories(pc);
  EXPECT_EQ(road_.Run(multi, [&] { return label_back(h, 7, (pc + "/").c_str()); }), -1);
  for (const Case& c : cases) EXPECT_EQ(ReadAll(pc + "/" + c.stored), "LBL") << c.stored;
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

TEST_P(CloudTasks, TwoScalesAtOnceKeepTheirOwnTables) {
  const bool multi = GetParam();
  scalesim::ViriScaleSetup s;
  s.address = ScaleAddress(2);
  s.pbus_config.kind = 3;
  scalesim::TableScale second(s);
  const std::string one = files_.Path("one.txt");
  const std::string two = files_.Path("two.txt");
  ASSERT_TRUE(WriteWholeFile(one, "11\t0\t4\t7011\tOne\r\n"));
  ASSERT_TRUE(WriteWholeFile(two, "21\t0\t4\t7021\tTwo\r\n22\t0\t4\t7022\tTwo too\r\n"));
  const TovemHandle h1 = Device();
  const TovemHandle h2 = road_.add("2");
  road_.config(h2, ScaleAddress(2).c_str(), "", "2", 9600, 0, RecordProgress, RecordError, RecordComplete);

  road_.multithread(multi ? 1 : 0);
  if (multi) {
    // Both queued before either ends.
    const size_t before = Recorder::Get().Count('c');
    EXPECT_EQ(road_.download_plu(h1, one.c_str()), 0);
    EXPECT_EQ(road_.download_plu(h2, two.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return Recorder::Get().Count('c') >= before + 2; }));
    for (const HostEvent& e : Recorder::Get().Of('c')) EXPECT_EQ(e.a, -1);
  } else {
    EXPECT_EQ(road_.download_plu(h1, one.c_str()), -1);
    EXPECT_EQ(road_.download_plu(h2, two.c_str()), -1);
  }
  const std::string back1 = files_.Path("back1.txt");
  const std::string back2 = files_.Path("back2.txt");
  EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h1, back1.c_str()); }), -1);
  EXPECT_EQ(road_.Run(multi, [&] { return road_.upload_plu(h2, back2.c_str()); }), -1);
  TPLUItems a;
  a.LoadFromString(ReadAll(back1), TRegionalFormat::SystemDefault());
  TPLUItems b;
  b.LoadFromString(ReadAll(back2), TRegionalFormat::SystemDefault());
  ASSERT_EQ(a.Count(), 1);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(a.GetItem(0).PLUNo, 11);
  EXPECT_EQ(b.GetItem(1).name1, "Two too");
  EXPECT_EQ(standin_.LiveStreams(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CloudTasks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Multithread" : "SingleThread"; });

// The port the settings file names reaches the label tasks only until the
// first task of the cloud dispatcher.
TEST(CloudSettings, ListenPortServesTheLabelTasksUntilTheFirstDispatcherTask) {
  scalesim::ViriScaleSetup s;
  s.address = kScaleAddress;
  s.pbus_config.kind = 3;
  scalesim::TableScale scale(s);
  ScratchDir store("cloud-port");
  HostFiles files;
  StandinControl standin;
  standin.Prepare(store.str());
  // The file is read once, at load; it goes at once so that no other test
  // program beside us reads it.
  const std::string ini = platform::JoinPath(platform::HostExeDir(), "VIDazIduzured.ini");
  ASSERT_TRUE(WriteWholeFile(ini, "[HTTPServer]\r\nListenPort=6000\r\n"));
  Road road;
  const bool loaded = road.Load();
  std::filesystem::remove(ini);
  ASSERT_TRUE(loaded);
  auto label_data = TOVEM_GET(road.lib(), _DownloadLabelBakMapData);
  road.multithread(0);
  const TovemHandle h = road.add("1");
  road.config(h, kScaleAddress.c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
  ASSERT_TRUE(WriteWholeFile(files.Path("label"), "L"));
  const std::string plu = files.Path("plu.txt");
  ASSERT_TRUE(WriteWholeFile(plu, "1\r\n"));

  EXPECT_EQ(label_data(h, 0, files.Path("label.bin").c_str()), -1);
  EXPECT_EQ(road.download_plu(h, plu.c_str()), -1);
  EXPECT_EQ(label_data(h, 0, files.Path("label.bin").c_str()), -1);
  // The two label calls first, then the table call between them.
  std::vector<std::string> urls;
  auto url_of = [](const std::string& call) {
    const size_t at = call.find("url=");
    return call.substr(at, call.find(" proc=") - at);
  };
  for (const std::string& call : standin.FileCalls()) urls.push_back(url_of(call));
  for (const std::string& call : standin.TableCalls()) urls.push_back(url_of(call));
  const std::string base = "url=http://" + kScaleAddress;
  EXPECT_EQ(urls, (std::vector<std::string>{base + ":6000", base + ":5003", base + ":5003"}));
  road.Unload();
}

// Our library alone in a folder of its own, or beside one cloud library, or
// beside a file under a cloud library's name that lacks its functions: it
// loads, the cloud tasks that need the missing library are false with no
// call, and everything else works.
TEST(CloudLibrariesMissing, OnlyTheTasksThatNeedThemFail) {
  enum Beside { kNone, kFilesOnly, kTablesIncomplete };
  for (const Beside beside : {kNone, kFilesOnly, kTablesIncomplete}) {
    SCOPED_TRACE(::testing::Message() << "case " << beside);
    scalesim::ViriScaleSetup s;
    s.address = kScaleAddress;
    s.pbus_config.kind = 3;
    scalesim::TableScale scale(s);
    ScratchDir dir("cloud-alone");
    ScratchDir store("cloud-alone-store");
    HostFiles files;
    namespace fs = std::filesystem;
    const fs::path bin = platform::HostExeDir();
    fs::copy_file(bin / TOVEM_LIB_FILE, fs::path(dir.str()) / TOVEM_LIB_FILE);
    if (beside != kNone) fs::copy_file(bin / "RUVivozUrerir.so", fs::path(dir.str()) / "RUVivozUrerir.so");
    // The file library exports none of the table library's functions.
    if (beside == kTablesIncomplete) fs::copy_file(bin / "RUVivozUrerir.so", fs::path(dir.str()) / "JQCloudPosAPI.so");
    platform::DynamicLibrary files_copy;
    if (beside != kNone) {
      ASSERT_TRUE(files_copy.Open((fs::path(dir.str()) / "RUVivozUrerir.so").string()));
      reinterpret_cast<void (*)(const char*)>(files_copy.Symbol("Standin_SetStore"))(store.str().c_str());
    }

    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.Open((fs::path(dir.str()) / TOVEM_LIB_FILE).string())) << lib.LastError();
    auto add = reinterpret_cast<TOVEM_FN(_AddDevice)>(lib.Symbol("_AddDevice"));
    auto config = reinterpret_cast<TOVEM_FN(_Config)>(lib.Symbol("_Config"));
    auto download_plu = reinterpret_cast<TOVEM_FN(_DownloadPLUData)>(lib.Symbol("_DownloadPLUData"));
    auto clear_plu = reinterpret_cast<TOVEM_FN(_ClearPLUData)>(lib.Symbol("_ClearPLUData"));
    auto download_dir = reinterpret_cast<TOVEM_FN(_DownloadImageDir)>(lib.Symbol("_DownloadImageDir"));
    auto group = reinterpret_cast<TOVEM_FN(_DownloadGroup)>(lib.Symbol("_DownloadGroup"));
    auto multithread = reinterpret_cast<TOVEM_FN(_Multithread)>(lib.Symbol("_Multithread"));
    ASSERT_TRUE(add && config && multithread && download_plu && clear_plu && download_dir && group);
    multithread(0);
    const TovemHandle h = add("1");
    config(h, kScaleAddress.c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    const std::string plu = files.Path("plu.txt");
    ASSERT_TRUE(WriteWholeFile(plu, "1\r\n"));
    const std::string pc = files.Path("img");
    fs::create_directories(pc);
    ASSERT_TRUE(WriteWholeFile(pc + "/a.bmp", "A"));

    // Twice: a later task tries the binding again and fails the same way.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(download_plu(h, plu.c_str()), 0);
      EXPECT_EQ(download_dir(h, (pc + "/").c_str()), beside == kNone ? 0 : -1);
    }
    if (beside != kNone) {
      EXPECT_EQ(ReadAll((ScaleFolder(store.str(), "Image") / "a.bmp").string()), "A");
    }
    // What needs no cloud library is unaffected.
    EXPECT_EQ(group(h, plu.c_str()), -1);
    EXPECT_EQ(clear_plu(h), -1);
    EXPECT_FALSE(scale.viri().Requests().empty());
    lib.Close();
  }
}

#endif

}  // namespace
}  // namespace tovem::testing
