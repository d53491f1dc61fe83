// Cloud-served scales through the exports: the scale identifies itself as
// kind 3 over the simulated scale's P-Bus side, and its tables travel
// through the stand-in libraries beside the library. After every task no
// stream of either library is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/cloud_libraries.h"
#include "cloud_fixture.h"
#include "loopback_block.h"
#include "road_fixture.h"
#include "scratch_dir.h"

namespace tovem::testing {
namespace {


TEST_P(CloudTasks, PluTableRoundTripsThroughTheTableLibrary) {
  const std::string down = files_.Path("plu.txt");
  const std::string up = files_.Path("plu-back.txt");
  ASSERT_TRUE(WriteWholeFile(down, PluFileText()));
  const TovemHandle h = Device();

  EXPECT_EQ(Task([&] { return road_.download_plu(h, down.c_str()); }), -1);
  const auto calls = standin_.TableCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("url=http://" + scale_.address() + ":5003 proc=SQLITEPROC table=0 op=0 count=" +
                          std::to_string(kPlus)),
            std::string::npos)
      << calls[0];
  // No frame of the VIRI link carried the table.
  EXPECT_EQ(scale_.ViriRequests(), 0u);

  EXPECT_EQ(Task([&] { return road_.upload_plu(h, up.c_str()); }), -1);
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
  const auto image = Folder("Image");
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
  EXPECT_EQ(Task([&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(ReadNames(standin_.FileCalls()), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(ReadAll(pc + "/a.bmp"), "AA");
  EXPECT_EQ(ReadAll(pc + "/b.bmp"), "BBB");
  EXPECT_FALSE(std::filesystem::exists(files_.Path("up.bmp")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc), std::filesystem::directory_iterator()), 2);
}

TEST_P(CloudTasks, ImageFetchGoesOnPastAFileItCannotWrite) {
  const auto image = Folder("Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  ASSERT_TRUE(WriteWholeFile((image / "b.bmp").string(), "BBB"));
  // A folder where a.bmp would go: the file cannot be created.
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc + "/a.bmp");
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(Task([&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_EQ(ReadNames(standin_.FileCalls()), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(ReadAll(pc + "/b.bmp"), "BBB");
}

TEST_P(CloudTasks, AFolderTheScaleCannotListFetchesNothing) {
  const auto image = Folder("Image");
  std::filesystem::create_directories(image);
  ASSERT_TRUE(WriteWholeFile((image / "a.bmp").string(), "AA"));
  standin_.FileFault("listing");
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(Task([&] { return upload_dir(h, (pc + "/").c_str()); }), 0);
  EXPECT_TRUE(ReadNames(standin_.FileCalls()).empty());
  EXPECT_TRUE(std::filesystem::is_empty(pc));
}

TEST_P(CloudTasks, ImageFolderRoundTripsAndASubfolderEndsTheSend) {
  const std::string pc = files_.Path("pc");
  std::filesystem::create_directories(pc);
  ASSERT_TRUE(WriteWholeFile(pc + "/logo.bmp", "LOGO"));
  auto download_dir = TOVEM_GET(road_.lib(), _DownloadImageDir);
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  const TovemHandle h = Device();

  EXPECT_EQ(Task([&] { return download_dir(h, (pc + "/").c_str()); }), -1);
  const std::string back = files_.Path("back");
  std::filesystem::create_directories(back);
  EXPECT_EQ(Task([&] { return upload_dir(h, (back + "/").c_str()); }), -1);
  EXPECT_EQ(ReadAll(back + "/logo.bmp"), "LOGO");

  std::filesystem::create_directories(pc + "/sub");
  EXPECT_EQ(Task([&] { return download_dir(h, (pc + "/").c_str()); }), 0);
}

TEST_P(CloudTasks, LabelDataGoesToTheLabelFolderAsTheNextNumber) {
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
    EXPECT_EQ(Task([&] { return label_data(h, c.label, files_.Path("label.bin").c_str()); }), -1)
        << c.label;
    EXPECT_EQ(ReadAll((Folder("Label") / c.stored).string()), "LBL") << c.stored;
  }
  // A file that is not there sends nothing.
  const size_t calls = standin_.FileCalls().size();
  EXPECT_EQ(Task([&] { return label_data(h, 1, files_.Path("none.bin").c_str()); }), 0);
  EXPECT_EQ(standin_.FileCalls().size(), calls);

  // The upload fetches the whole folder, whatever label it names.
  const std::string pc = files_.Path("labels");
  std::filesystem::create_directories(pc);
  EXPECT_EQ(Task([&] { return label_back(h, 7, (pc + "/").c_str()); }), -1);
  for (const Case& c : cases) EXPECT_EQ(ReadAll(pc + "/" + c.stored), "LBL") << c.stored;
}

TEST_P(CloudTasks, TwoScalesAtOnceKeepTheirOwnTables) {
  const bool multi = GetParam();
  CloudScale second(2);
  ASSERT_TRUE(second.ready());
  const std::string one = files_.Path("one.txt");
  const std::string two = files_.Path("two.txt");
  ASSERT_TRUE(WriteWholeFile(one, "11\t0\t4\t7011\tOne\r\n"));
  ASSERT_TRUE(WriteWholeFile(two, "21\t0\t4\t7021\tTwo\r\n22\t0\t4\t7022\tTwo too\r\n"));
  const TovemHandle h1 = Device();
  const TovemHandle h2 = road_.add("2");
  road_.config(h2, second.address().c_str(), "", "2", 9600, 0, RecordProgress, RecordError, RecordComplete);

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
  EXPECT_EQ(standin_.LiveStreams(), 0);
  const std::string back1 = files_.Path("back1.txt");
  const std::string back2 = files_.Path("back2.txt");
  EXPECT_EQ(Task([&] { return road_.upload_plu(h1, back1.c_str()); }), -1);
  EXPECT_EQ(Task([&] { return road_.upload_plu(h2, back2.c_str()); }), -1);
  TPLUItems a;
  a.LoadFromString(ReadAll(back1), TRegionalFormat::SystemDefault());
  TPLUItems b;
  b.LoadFromString(ReadAll(back2), TRegionalFormat::SystemDefault());
  ASSERT_EQ(a.Count(), 1);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(a.GetItem(0).PLUNo, 11);
  EXPECT_EQ(b.GetItem(1).name1, "Two too");
}

// Fetching a scale folder: what the listing names is read in order; a
// refused read ends the fetch false with what came before kept; an empty
// listing reads nothing and is true; a refused listing is false.
TEST_P(CloudTasks, FolderFetchesFollowTheListing) {
  struct Case {
    const char* what;
    std::vector<std::string> on_scale;  // files of the scale folder
    std::vector<std::string> faults;    // stand-in rules
    bool label;                         // "Label" (task 63) instead of "Image" (44)
    TovemBool result;
    std::vector<std::string> reads;     // names read, in order
    std::vector<std::string> on_pc;     // files the PC folder holds after
  };
  const Case cases[] = {
      {"second read refused", {"a.bmp", "b.bmp", "c.bmp"}, {"name=b.bmp"}, false, 0, {"a.bmp", "b.bmp"}, {"a.bmp"}},
      {"empty listing", {}, {}, false, -1, {}, {}},
      {"listing refused", {"a.bmp"}, {"listing"}, false, 0, {}, {}},
      {"label listing refused", {"1.tbl"}, {"listing"}, true, 0, {}, {}},
      {"label read refused", {"1.tbl", "2.tbl"}, {"name=2.tbl"}, true, 0, {"1.tbl", "2.tbl"}, {"1.tbl"}},
      {"listed name not on the scale", {"1.tbl"}, {"listed=9.tbl"}, true, 0, {"1.tbl", "9.tbl"}, {"1.tbl"}},
  };
  auto upload_dir = TOVEM_GET(road_.lib(), _UploadImageDir);
  auto label_back = TOVEM_GET(road_.lib(), _UploadLabelBakMapData);
  ASSERT_TRUE(upload_dir && label_back);
  const TovemHandle h = Device();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A store and a PC folder of the case's own.
    const std::string store = store_.str() + "/" + std::to_string(++n);
    standin_.Prepare(store);
    for (const std::string& rule : c.faults) standin_.FileFault(rule);
    const auto scale_dir = ScaleFolder(store, scale_.address(), c.label ? "Label" : "Image");
    std::filesystem::create_directories(scale_dir);
    for (const std::string& name : c.on_scale) ASSERT_TRUE(WriteWholeFile((scale_dir / name).string(), name));
    const std::string pc = files_.Path("pc" + std::to_string(n));
    std::filesystem::create_directories(pc);

    EXPECT_EQ(Task([&] { return c.label ? label_back(h, 0, (pc + "/").c_str()) : upload_dir(h, (pc + "/").c_str()); }),
              c.result);
    EXPECT_EQ(ReadNames(standin_.FileCalls()), c.reads);
    std::vector<std::string> on_pc;
    for (const auto& entry : std::filesystem::directory_iterator(pc)) on_pc.push_back(entry.path().filename().string());
    std::sort(on_pc.begin(), on_pc.end());
    EXPECT_EQ(on_pc, c.on_pc);
    for (const std::string& name : on_pc) EXPECT_EQ(ReadAll(pc + "/" + name), name);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CloudTasks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Multithread" : "SingleThread"; });

// The port the settings file names reaches the label tasks only until the
// first task of the cloud dispatcher; a file without a whole number there,
// or none at all, gives the default.
TEST(CloudSettings, ListenPortServesTheLabelTasksUntilTheFirstDispatcherTask) {
  struct Case {
    const char* ini;  // null: no file
    int first_port;
  };
  const Case cases[] = {
      {"[HTTPServer]\r\nListenPort=6000\r\n", 6000},
      {"[HTTPServer]\r\nListenPort=60x0\r\n", 5003},
      {"[Other]\r\nListenPort=6000\r\n", 5003},
      {nullptr, 5003},
  };
  CloudScale scale;
  ASSERT_TRUE(scale.ready());
  HostFiles files;
  ASSERT_TRUE(WriteWholeFile(files.Path("label"), "L"));
  const std::string plu = files.Path("plu.txt");
  ASSERT_TRUE(WriteWholeFile(plu, "1\r\n"));
  std::filesystem::create_directories(files.Path("labels"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    ScratchDir store("cloud-port");
    StandinControl standin;
    standin.Prepare(store.str());
    // The file is read once, at load; it goes at once so that no other test
    // program beside us reads it.
    const std::string ini = platform::JoinPath(platform::HostExeDir(), "VIDazIduzured.ini");
    if (c.ini) {
      ASSERT_TRUE(WriteWholeFile(ini, c.ini));
    }
    Road road;
    const bool loaded = road.Load();
    std::filesystem::remove(ini);
    ASSERT_TRUE(loaded);
    auto label_data = TOVEM_GET(road.lib(), _DownloadLabelBakMapData);
    auto label_back = TOVEM_GET(road.lib(), _UploadLabelBakMapData);
    road.multithread(0);
    const TovemHandle h = road.add("1");
    road.config(h, scale.address().c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);

    EXPECT_EQ(label_data(h, 0, files.Path("label.bin").c_str()), -1);
    EXPECT_EQ(road.download_plu(h, plu.c_str()), -1);
    EXPECT_EQ(label_data(h, 0, files.Path("label.bin").c_str()), -1);
    EXPECT_EQ(label_back(h, 0, (files.Path("labels") + "/").c_str()), -1);
    // The label calls (a send, a send, a listing and a read), then the
    // table call that ran between the first two.
    std::vector<std::string> urls;
    auto url_of = [](const std::string& call) {
      const size_t at = call.find("url=");
      return call.substr(at, call.find(" proc=") - at);
    };
    for (const std::string& call : standin.FileCalls()) urls.push_back(url_of(call));
    for (const std::string& call : standin.TableCalls()) urls.push_back(url_of(call));
    const std::string base = "url=http://" + scale.address();
    EXPECT_EQ(urls, (std::vector<std::string>{base + ":" + std::to_string(c.first_port), base + ":5003",
                                              base + ":5003", base + ":5003", base + ":5003"}));
    EXPECT_EQ(standin.LiveStreams(), 0);
    road.Unload();
  }
}

// Our library alone in a folder of its own, or beside one cloud library, or
// beside a file under a cloud library's name that lacks its functions: it
// loads, the cloud tasks that need the missing library are false with no
// call, and everything else works.
TEST(CloudLibrariesMissing, OnlyTheTasksThatNeedThemFail) {
  enum Beside { kAbsent, kPresent, kIncomplete };
  struct Case {
    Beside tables;
    Beside files;
  };
  const Case cases[] = {
      {kAbsent, kAbsent}, {kAbsent, kPresent}, {kPresent, kAbsent}, {kIncomplete, kPresent}, {kPresent, kIncomplete},
  };
  CloudScale scale;
  ASSERT_TRUE(scale.ready());
  namespace fs = std::filesystem;
  const fs::path bin = platform::HostExeDir();
  const std::string tables_file = platform::ModuleFileName(cloud::kTableLibraryName);
  const std::string files_file = platform::ModuleFileName(cloud::kFileLibraryName);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tables " << c.tables << ", files " << c.files);
    ScratchDir dir("cloud-alone");
    ScratchDir store("cloud-alone-store");
    HostFiles files;
    fs::copy_file(bin / TOVEM_LIB_FILE, dir.path() / TOVEM_LIB_FILE);
    // An incomplete library is the other stand-in under its name: it
    // exports none of the functions wanted.
    if (c.tables != kAbsent) fs::copy_file(bin / (c.tables == kPresent ? tables_file : files_file), dir.path() / tables_file);
    if (c.files != kAbsent) fs::copy_file(bin / (c.files == kPresent ? files_file : tables_file), dir.path() / files_file);
    std::unique_ptr<Standin> tables;
    std::unique_ptr<Standin> file_lib;
    if (c.tables == kPresent) tables = std::make_unique<Standin>(cloud::kTableLibraryName, dir.str() + "/");
    if (c.files == kPresent) file_lib = std::make_unique<Standin>(cloud::kFileLibraryName, dir.str() + "/");
    for (Standin* s : {tables.get(), file_lib.get()}) {
      if (!s) continue;
      s->SetStore(store.str());
      s->Reset();
    }

    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.Open((dir.path() / TOVEM_LIB_FILE).string())) << lib.LastError();
    auto add = reinterpret_cast<TOVEM_FN(_AddDevice)>(lib.Symbol("_AddDevice"));
    auto config = reinterpret_cast<TOVEM_FN(_Config)>(lib.Symbol("_Config"));
    auto download_plu = reinterpret_cast<TOVEM_FN(_DownloadPLUData)>(lib.Symbol("_DownloadPLUData"));
    auto upload_plu = reinterpret_cast<TOVEM_FN(_UploadPLUData)>(lib.Symbol("_UploadPLUData"));
    auto clear_plu = reinterpret_cast<TOVEM_FN(_ClearPLUData)>(lib.Symbol("_ClearPLUData"));
    auto download_dir = reinterpret_cast<TOVEM_FN(_DownloadImageDir)>(lib.Symbol("_DownloadImageDir"));
    auto label_data = reinterpret_cast<TOVEM_FN(_DownloadLabelBakMapData)>(lib.Symbol("_DownloadLabelBakMapData"));
    auto group = reinterpret_cast<TOVEM_FN(_DownloadGroup)>(lib.Symbol("_DownloadGroup"));
    auto multithread = reinterpret_cast<TOVEM_FN(_Multithread)>(lib.Symbol("_Multithread"));
    ASSERT_TRUE(add && config && multithread && download_plu && upload_plu && clear_plu && download_dir &&
                label_data && group);
    multithread(0);
    const TovemHandle h = add("1");
    config(h, scale.address().c_str(), "", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    const std::string plu = files.Path("plu.txt");
    ASSERT_TRUE(WriteWholeFile(plu, "1\r\n"));
    ASSERT_TRUE(WriteWholeFile(files.Path("label"), "L"));
    const std::string pc = files.Path("img");
    fs::create_directories(pc);
    ASSERT_TRUE(WriteWholeFile(pc + "/a.bmp", "A"));

    // Twice: a later task tries the binding again and fails the same way.
    const TovemBool tables_ok = c.tables == kPresent ? -1 : 0;
    const TovemBool files_ok = c.files == kPresent ? -1 : 0;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(download_plu(h, plu.c_str()), tables_ok);
      EXPECT_EQ(upload_plu(h, files.Path("back.txt").c_str()), tables_ok);
      EXPECT_EQ(download_dir(h, (pc + "/").c_str()), files_ok);
      EXPECT_EQ(label_data(h, 0, files.Path("label.bin").c_str()), files_ok);
    }
    // Each library took the calls of its own tasks and no other.
    if (tables) {
      EXPECT_EQ(tables->CallCount(), 4);
      EXPECT_EQ(tables->LiveStreams(), 0);
    }
    if (file_lib) {
      EXPECT_EQ(file_lib->CallCount(), 4);
      EXPECT_EQ(file_lib->LiveStreams(), 0);
      EXPECT_EQ(ReadAll((ScaleFolder(store.str(), scale.address(), "Image") / "a.bmp").string()), "A");
      EXPECT_EQ(ReadAll((ScaleFolder(store.str(), scale.address(), "Label") / "1.tbl").string()), "L");
    }
    // What needs no cloud library is unaffected.
    const size_t requests = scale.ViriRequests();
    EXPECT_EQ(group(h, plu.c_str()), -1);
    EXPECT_EQ(clear_plu(h), -1);
    EXPECT_GT(scale.ViriRequests(), requests);
    lib.Close();
  }
}

}  // namespace
}  // namespace tovem::testing
