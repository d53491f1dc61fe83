// The sales-log upload, the clears and the raw font and file commands
// through the exports of the built library, loaded as a host loads it,
// against a simulated scale in a process of its own over UDP. The same
// tests run natively and, in the Windows build, under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library_fixture.h"
#include "loopback_block.h"
#include "process_environment.h"
#include "recorder.h"
#include "data/regional.h"
#include "data/salefile.h"
#include "sale_log.h"
#include "scratch_dir.h"
#include "sim_files.h"
#include "sim_process.h"
#include "sim_viri.h"
#include "wait_for.h"

namespace tovem::testing {
namespace {

using namespace std::chrono_literals;

struct Request {
  uint16_t command = 0;
  uint16_t block = 0;
  size_t length = 0;
  std::string data;  // hexadecimal pairs
  bool operator==(const Request&) const = default;
};

class Exports : public LoadedLibraryTest {
 protected:
  void SetUp() override {
    // The library keeps knobs of its own, read from the environment when it
    // first needs them.
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", LoadedLibraryAddress());
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "25");
    LoadedLibraryTest::SetUp();
    cancel_ = TOVEM_GET(lib_, _Cancel);
    upload_account_ = TOVEM_GET(lib_, _UploadAccount);
    clear_messages_ = TOVEM_GET(lib_, _ClearMessageData);
    delete_origin_ = TOVEM_GET(lib_, _Delete_Ch_Origin);
    delete_trace_ = TOVEM_GET(lib_, _Delete_Ch_Trace);
    download_ = TOVEM_GET(lib_, _Download);
    download_font_ = TOVEM_GET(lib_, _DownloadFont);
    const std::vector<uint8_t> log = salestasks::ComposedLog();
    WriteBytes(shared_.Local("log.bin"), std::string(log.begin(), log.end()));
  }

  // Starts the scale on its own address, serving the composed sales log,
  // with the extra options given; it lives for `lifetime`.
  bool StartScale(const std::string& address, std::vector<std::string> extra,
                  std::chrono::milliseconds lifetime) {
    std::vector<std::string> args = {"--address", address, "--requests", shared_.Native("requests.txt"),
                                     "--upload", "6027:" + shared_.Native("log.bin") + ":" +
                                                     std::to_string(salestasks::kLogBlock),
                                     "--lifetime-ms", std::to_string(lifetime.count())};
    args.insert(args.end(), extra.begin(), extra.end());
    scale_.reset();  // a scale before writes the same file
    seen_ = 0;
    scale_ = std::make_unique<scalesim::SimProcess>(TOVEM_SALESTASKS_SIM, args);
    return scale_->ready();
  }
  // A device of the scale on `address`, in single-thread mode.
  TovemHandle Device(const std::string& address) {
    multithread_(0);
    TovemHandle h = add_("1");
    config_(h, address.c_str(), "COM1", "1", 9600, 0, RecordProgress, RecordError, RecordComplete);
    return h;
  }
  // The VIRI requests the scale has seen since the last ClearRequests.
  std::vector<Request> Requests() const {
    std::vector<Request> out;
    for (const LoggedRequest& r : ReadRequestLog(shared_.Local("requests.txt"), seen_))
      out.push_back({r.command, r.block, r.data.size(), HexOf(r.data)});
    return out;
  }
  std::vector<uint16_t> Commands() const {
    std::vector<uint16_t> out;
    for (const Request& r : Requests()) out.push_back(r.command);
    return out;
  }
  void ClearRequests() { seen_ = LineCount(shared_.Local("requests.txt")); }

  // What the decoder makes of the composed log under this system's regional
  // format; natively that is the ISO text.
  struct Texts {
    std::string totals, lines, payments;
  };
  static Texts Expected() {
    ScratchDir dir("salestasks-expected");
    TSalefile file;
    EXPECT_TRUE(file.SaveStreamToFiles(salestasks::ComposedLog(), dir / "t", dir / "l", dir / "p",
                                       TRegionalFormat::SystemDefault()));
    Texts t{ReadBytes(dir / "t"), ReadBytes(dir / "l"), ReadBytes(dir / "p")};
#ifndef _WIN32
    EXPECT_EQ(t.totals, salestasks::kIsoTotals);
    EXPECT_EQ(t.lines, salestasks::kIsoLines);
    EXPECT_EQ(t.payments, salestasks::kIsoPayments);
#endif
    return t;
  }

  SharedDir shared_{"salestasks"};
  std::unique_ptr<scalesim::SimProcess> scale_;
  size_t seen_ = 0;
  TOVEM_FN(_Cancel) cancel_ = nullptr;
  TOVEM_FN(_UploadAccount) upload_account_ = nullptr;
  TOVEM_FN(_ClearMessageData) clear_messages_ = nullptr;
  TOVEM_FN(_Delete_Ch_Origin) delete_origin_ = nullptr;
  TOVEM_FN(_Delete_Ch_Trace) delete_trace_ = nullptr;
  TOVEM_FN(_Download) download_ = nullptr;
  TOVEM_FN(_DownloadFont) download_font_ = nullptr;
};

// The log arrives block by block until the empty reply, and the three files
// at the three paths, in argument order, are exactly the decoded log; in
// multithread mode the worker does the same and reports it.
TEST_F(Exports, UploadAccountWritesTheExactThreeFiles) {
  ASSERT_TRUE(StartScale(ScaleAddress(10), {}, 6s));
  const Texts want = Expected();
  TovemHandle h = Device(ScaleAddress(10));
  ScratchDir dir("salestasks");

  EXPECT_EQ(upload_account_(h, (dir / "totals.txt").c_str(), (dir / "lines.txt").c_str(),
                            (dir / "pays.txt").c_str()),
            -1);
  EXPECT_EQ(ReadBytes(dir / "totals.txt"), want.totals);
  EXPECT_EQ(ReadBytes(dir / "lines.txt"), want.lines);
  EXPECT_EQ(ReadBytes(dir / "pays.txt"), want.payments);
  // 768 bytes in blocks of 200: four replies, then the empty one.
  std::vector<Request> asked;
  for (uint16_t k = 0; k <= 4; ++k) asked.push_back({0x6027, k, 0, ""});
  EXPECT_EQ(Requests(), asked);
  EXPECT_EQ(Recorder::Get().Count('e'), 0u);

  ClearRequests();
  multithread_(1);
  EXPECT_EQ(upload_account_(h, (dir / "t2.txt").c_str(), (dir / "l2.txt").c_str(), (dir / "p2.txt").c_str()), 0);
  ASSERT_TRUE(WaitFor([] { return Recorder::Get().Count('c') > 0; }));
  EXPECT_EQ(Recorder::Get().Of('c')[0].a, -1);
  EXPECT_EQ(ReadBytes(dir / "t2.txt"), want.totals);
  EXPECT_EQ(ReadBytes(dir / "l2.txt"), want.lines);
  EXPECT_EQ(ReadBytes(dir / "p2.txt"), want.payments);
  EXPECT_EQ(Requests(), asked);
}

// A log that breaks off, or an upload the host cancels, writes none of the
// three files and leaves those there as they were.
TEST_F(Exports, AFailedOrCancelledUploadWritesNoFile) {
  // Block 2 is lost for good on the first scale; on the second it comes
  // late enough for the host to cancel while it waits.
  struct Case {
    const char* what;
    std::string address;
    std::vector<std::string> options;
    bool cancel;
  } cases[] = {
      {"block 2 never answered", ScaleAddress(11), {"--drop", "6027:2"}, false},
      {"cancelled while block 2 is on its way", ScaleAddress(12), {"--delay", "6027:500:2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StartScale(c.address, c.options, 5s));
    TovemHandle h = Device(c.address);
    ScratchDir dir("salestasks");
    WriteBytes(dir / "t.txt", "old totals\r\n");
    WriteBytes(dir / "l.txt", "old lines\r\n");
    std::thread canceller;
    if (c.cancel) {
      canceller = std::thread([&] {
        WaitFor([&] {
          for (const Request& r : Requests())
            if (r.command == 0x6027 && r.block == 2) return true;
          return false;
        });
        cancel_(h);
      });
    }
    EXPECT_EQ(upload_account_(h, (dir / "t.txt").c_str(), (dir / "l.txt").c_str(), (dir / "p.txt").c_str()), 0);
    if (canceller.joinable()) canceller.join();
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "old totals\r\n");
    EXPECT_EQ(ReadBytes(dir / "l.txt"), "old lines\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "p.txt"));
    for (const Request& r : Requests()) {
      EXPECT_EQ(r.command, 0x6027);
      EXPECT_LE(r.block, 2);
    }
    scale_.reset();
  }
}

// Each clear is one command that passes although the scale answers it later
// than the normal time-out allows, and afterwards the normal time-out is in
// force again: a font block answered as late is given up after three tries.
TEST_F(Exports, TheClearsRaiseTheTimeoutForTheirCommandAndPutItBack) {
  ASSERT_TRUE(StartScale(ScaleAddress(13),
                         {"--delay", "9831:1500", "--delay", "9836:1500", "--delay", "9839:1500", "--delay",
                          "9905:1500"},
                         12s));
  TovemHandle h = Device(ScaleAddress(13));
  ScratchDir dir("salestasks");
  WriteBytes(dir / "font.bin", "FONT");
  EXPECT_EQ(clear_messages_(h), -1);
  EXPECT_EQ(delete_origin_(h), -1);
  EXPECT_EQ(delete_trace_(h), -1);
  EXPECT_EQ(download_font_(h, 0x9905, (dir / "font.bin").c_str()), 0);
  // The font block: the first try and the link's three more.
  const std::vector<uint16_t> order = {0x9831, 0x9836, 0x9839, 0x9905, 0x9905, 0x9905, 0x9905};
  EXPECT_EQ(Commands(), order);
  for (const Request& r : Requests()) {
    if (r.command != 0x9905) {
      EXPECT_EQ(r.length, 0u);
    }
  }
}

// The raw codes through both exports: every edge of every range, inside
// and just outside, and a code of the catalogue between two ranges. Inside,
// the file goes out unchanged in 256-byte blocks with the code as the
// command; outside, the result is false and nothing is sent.
TEST_F(Exports, RawCodesAreSentOnlyInsideTheirRanges) {
  ASSERT_TRUE(StartScale(ScaleAddress(14), {}, 20s));
  TovemHandle h = Device(ScaleAddress(14));
  ScratchDir dir("salestasks");
  const std::vector<uint8_t> file = scalesim::PatternImage(600);
  WriteBytes(dir / "font.bin", std::string(file.begin(), file.end()));
  const std::string hex = HexOf(file);
  struct Case {
    uint16_t code;
    bool sent;
  } cases[] = {
      {0x9900, false}, {0x9901, true}, {0x9913, true}, {0x9914, false}, {0x9917, false},
      {0x9919, false}, {0x991A, true}, {0x991F, true}, {0x9920, false}, {0x9921, true},
      {0x9928, true},  {0x9929, false}, {0x992A, true}, {0x9932, true}, {0x9933, false},
  };
  bool font = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.code);
    ClearRequests();
    Recorder::Get().Clear();
    font = !font;  // the two exports take turns
    const TovemBool result = font ? download_font_(h, c.code, (dir / "font.bin").c_str())
                                  : download_(h, c.code, (dir / "font.bin").c_str());
    EXPECT_EQ(result, c.sent ? -1 : 0);
    if (!c.sent) {
      EXPECT_TRUE(Requests().empty());
      EXPECT_EQ(Recorder::Get().Count('e'), 0u);
      continue;
    }
    const std::vector<Request> want = {{c.code, 0, 256, hex.substr(0, 512)},
                                       {c.code, 1, 256, hex.substr(512, 512)},
                                       {c.code, 2, 88, hex.substr(1024)}};
    EXPECT_EQ(Requests(), want);
  }
  // Only the low 16 bits of the host's code name the command.
  ClearRequests();
  EXPECT_EQ(download_(h, 0x10000 + 0x9901, (dir / "font.bin").c_str()), -1);
  ASSERT_EQ(Requests().size(), 3u);
  EXPECT_EQ(Requests()[0].command, 0x9901);
}

}  // namespace
}  // namespace tovem::testing
