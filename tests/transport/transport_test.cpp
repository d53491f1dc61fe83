// The platform transports: deadline waits, cancel, the ICMP refusal that is
// no failure, the shared endpoint's routing and lifetime, and the debug log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "loopback_block.h"
#include "process_environment.h"
#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/serial.h"
#include "platform/tuning.h"
#include "platform/udp.h"
#include "sim_pbus.h"

namespace tovem::platform {
namespace {

using tovem::testing::LocalAddress;
using tovem::testing::ScaleAddress;

using namespace std::chrono_literals;

std::string Local() { return tuning().local_address(); }

TEST(UdpSocket, EchoBetweenTwoSocketsCarriesTheSender) {
  UdpSocket a, b;
  a.Open();
  b.Open();
  a.SetRemote(Local(), b.LocalPort());
  const uint8_t msg[] = {1, 2, 3};
  ASSERT_TRUE(a.Send(msg, 3));
  Chunk c;
  ASSERT_EQ(ReceiveUntil(b, c, DeadlineIn(1s), nullptr), WaitResult::kReady);
  EXPECT_EQ(c.bytes, std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(c.from.address, Local());
  EXPECT_EQ(c.from.port, a.LocalPort());
}

TEST(UdpSocket, APortUnreachableIsNoReplyNotAFailure) {
  UdpSocket closed;
  closed.Open();
  uint16_t port = closed.LocalPort();
  closed.Close();  // nobody listens there now
  UdpSocket a;
  a.Open();
  a.SetRemote(Local(), port);
  const uint8_t msg[] = {9};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NO_THROW(a.Send(msg, 1));
    WaitResult r = WaitResult::kReady;
    EXPECT_NO_THROW(r = a.Wait(DeadlineIn(100ms), nullptr));
    EXPECT_EQ(r, WaitResult::kTimeout);
  }
  // The socket still works afterwards.
  UdpSocket b;
  b.Open();
  a.SetRemote(Local(), b.LocalPort());
  ASSERT_TRUE(a.Send(msg, 1));
  Chunk c;
  EXPECT_EQ(ReceiveUntil(b, c, DeadlineIn(1s), nullptr), WaitResult::kReady);
}

TEST(UdpSocket, DeadlineAndCancelEndTheWait) {
  UdpSocket a;
  a.Open();
  auto start = SteadyClock::now();
  EXPECT_EQ(a.Wait(DeadlineIn(150ms), nullptr), WaitResult::kTimeout);
  EXPECT_GE(SteadyClock::now() - start, 145ms);

  CancelSignal cancel;
  std::thread t([&] {
    std::this_thread::sleep_for(50ms);
    cancel.Set();
  });
  start = SteadyClock::now();
  EXPECT_EQ(a.Wait(DeadlineIn(10s), &cancel), WaitResult::kCancelled);
  t.join();
  EXPECT_LT(SteadyClock::now() - start, 1s);
  // It stays set until cleared.
  EXPECT_EQ(a.Wait(DeadlineIn(10s), &cancel), WaitResult::kCancelled);
  cancel.Clear();
  EXPECT_EQ(a.Wait(DeadlineIn(20ms), &cancel), WaitResult::kTimeout);
}

TEST(UdpSocket, DrainDiscardsWhatArrivedBefore) {
  // What came before: two datagrams, an empty one (which a look at the
  // pending bytes alone takes for none), or nothing at all.
  const std::vector<std::vector<uint8_t>> cases[] = {{{1}, {1}}, {{}}, {{}, {1}}, {}};
  for (const auto& before : cases) {
    SCOPED_TRACE(before.size());
    UdpSocket a, b;
    a.Open();
    b.Open();
    a.SetRemote(Local(), b.LocalPort());
    const uint8_t new_msg[] = {2};
    for (const auto& old_msg : before) a.Send(old_msg.data(), old_msg.size());
    std::this_thread::sleep_for(50ms);
    b.Drain();
    a.Send(new_msg, 1);
    Chunk c;
    ASSERT_EQ(ReceiveUntil(b, c, DeadlineIn(1s), nullptr), WaitResult::kReady);
    EXPECT_EQ(c.bytes, std::vector<uint8_t>({2}));
  }
}

TEST(SharedUdpChannel, TalksFromPort5001AndHearsOnlyItsRemote) {
  UdpSocket scale;
  scale.Open();
  SharedUdpChannel ch;
  ch.SetRemote(Local(), scale.LocalPort());
  ch.Open();
  const uint8_t msg[] = {7, 7};
  ASSERT_TRUE(ch.Send(msg, 2));
  Chunk c;
  ASSERT_EQ(ReceiveUntil(scale, c, DeadlineIn(1s), nullptr), WaitResult::kReady);
  EXPECT_EQ(c.from.port, kPBusPort);
  scale.SetRemote(Local(), kPBusPort);
  scale.Send(msg, 2);
  ASSERT_EQ(ReceiveUntil(ch, c, DeadlineIn(1s), nullptr), WaitResult::kReady);
  EXPECT_EQ(c.from.address, Local());
}

#ifndef _WIN32
// Wine binds every loopback address but 127.0.0.1 as all addresses, so
// these run natively only.
TEST(SharedUdpChannel, RoutesByTheSendersAddress) {
  UdpSocket s11, s12;
  tuning().set_local_address(ScaleAddress(1));
  s11.Open();
  tuning().set_local_address(ScaleAddress(2));
  s12.Open();
  tuning().set_local_address(LocalAddress());
  SharedUdpChannel to11, to12;
  to11.SetRemote(ScaleAddress(1), s11.LocalPort());
  to12.SetRemote(ScaleAddress(2), s12.LocalPort());
  to11.Open();
  to12.Open();
  s11.SetRemote(LocalAddress(), kPBusPort);
  s12.SetRemote(LocalAddress(), kPBusPort);
  const uint8_t from11[] = {11}, from12[] = {12};
  // Both wait at once; each gets only its own scale's datagram.
  Chunk c11, c12;
  WaitResult r11 = WaitResult::kTimeout;
  std::thread t([&] { r11 = ReceiveUntil(to11, c11, DeadlineIn(2s), nullptr); });
  std::this_thread::sleep_for(30ms);
  s12.Send(from12, 1);
  ASSERT_EQ(ReceiveUntil(to12, c12, DeadlineIn(2s), nullptr), WaitResult::kReady);
  s11.Send(from11, 1);
  t.join();
  ASSERT_EQ(r11, WaitResult::kReady);
  EXPECT_EQ(c11.bytes, std::vector<uint8_t>({11}));
  EXPECT_EQ(c12.bytes, std::vector<uint8_t>({12}));
  EXPECT_EQ(to11.Wait(DeadlineIn(50ms), nullptr), WaitResult::kTimeout);  // nothing of .12's

  // The first waiter reads for both; once its own datagram has come and it
  // leaves, the other must take the reading over, not sleep to its
  // deadline while its datagram lies unread.
  t = std::thread([&] { r11 = ReceiveUntil(to11, c11, DeadlineIn(2s), nullptr); });
  std::this_thread::sleep_for(30ms);
  WaitResult r12 = WaitResult::kTimeout;
  std::thread t12([&] { r12 = ReceiveUntil(to12, c12, DeadlineIn(2s), nullptr); });
  std::this_thread::sleep_for(30ms);
  s11.Send(from11, 1);
  t.join();
  ASSERT_EQ(r11, WaitResult::kReady);
  std::this_thread::sleep_for(30ms);
  s12.Send(from12, 1);
  t12.join();
  EXPECT_EQ(r12, WaitResult::kReady);
}

TEST(SharedUdpChannel, ThePortIsHeldOnlyWhileAChannelIsOpen) {
  auto bind5001 = [] {
    scalesim::SimScale other(scalesim::SimOptions{LocalAddress(), ""});
    other.ServeUdp(kPBusPort, std::make_shared<scalesim::PBusResponder>(scalesim::PBusScaleConfig{}));
  };
  {
    SharedUdpChannel a, b;
    a.Open();
    b.Open();
    a.Close();
    EXPECT_THROW(bind5001(), std::runtime_error);  // b still holds it
  }
  EXPECT_NO_THROW(bind5001());
}
#endif

TEST(SharedUdpChannel, CancelWakesEveryWaiter) {
  SharedUdpChannel a, b;
  a.SetRemote(Local(), 9);
  b.SetRemote(Local(), 9);
  a.Open();
  b.Open();
  CancelSignal ca, cb;
  WaitResult ra = WaitResult::kReady, rb = WaitResult::kReady;
  auto start = SteadyClock::now();
  std::thread ta([&] { ra = a.Wait(DeadlineIn(10s), &ca); });
  std::thread tb([&] { rb = b.Wait(DeadlineIn(10s), &cb); });
  std::this_thread::sleep_for(50ms);
  ca.Set();
  ta.join();
  EXPECT_EQ(ra, WaitResult::kCancelled);
  cb.Set();
  tb.join();
  EXPECT_EQ(rb, WaitResult::kCancelled);
  EXPECT_LT(SteadyClock::now() - start, 2s);
}

TEST(SerialPort, WriteAllowanceFollowsTheLineRate) {
  EXPECT_EQ(SerialWriteAllowance(302, 9600).count(), 302 * 10 * 1000 / 9600 + 1 + 500);
  EXPECT_EQ(SerialWriteAllowance(4, 150).count(), 4 * 10 * 1000 / 150 + 1 + 500);
  EXPECT_GT(SerialWriteAllowance(302, 150), 20s);
}

TEST(SerialPort, APortThatDoesNotExistThrowsWithItsName) {
  SerialPort p;
  p.SetName("tovem-no-such-port");
  try {
    p.Open();
    FAIL() << "opened";
  } catch (const TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("tovem-no-such-port"), std::string::npos);
  }
  EXPECT_FALSE(p.IsOpen());
  const uint8_t b[] = {1};
  EXPECT_FALSE(p.Send(b, 1));
  EXPECT_EQ(p.Wait(DeadlineIn(10ms), nullptr), WaitResult::kClosed);
}

std::string ReadLog() {
  EXPECT_TRUE(FlushDebugLog());
  std::ifstream in(DebugLogPath(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines of `tag` and a thread's digit, then 300 copies of one letter: a line
// cut or mixed with another shows as a wrong length or a foreign letter.
void WriteTaggedLines(char tag, int threads, int lines) {
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; ++t)
    ts.emplace_back([=] {
      std::string line(1, tag);
      line += static_cast<char>('0' + t);
      line += ':';
      line.append(300, static_cast<char>('a' + t));
      for (int i = 0; i < lines; ++i) EXPECT_TRUE(AppendDebugLog(line));
    });
  for (auto& t : ts) t.join();
}

TEST(DebugLog, LinesFromManyThreadsNeverInterleave) {
  RemoveFile(DebugLogPath());
  const int threads = 8, lines = 200;
  WriteTaggedLines('T', threads, lines);
  std::string text = ReadLog();
  size_t count = 0, pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    ASSERT_EQ(line.size(), 303u) << line.substr(0, 20);
    char c = line[3];
    EXPECT_EQ(line.find_first_not_of(c, 3), std::string::npos);
    ++count;
    pos = end + 2;
  }
  EXPECT_EQ(count, static_cast<size_t>(threads * lines));
}

constexpr char kWriterFolder[] = "TOVEM_TEST_LOG_WRITER_FOLDER";
constexpr int kWriterThreads = 4, kWriterLines = 2000;

// Another process of WritersInTwoProcessesNeverInterleave; skipped when the
// program runs as itself.
TEST(DebugLog, WriterOfAnotherProcess) {
  const char* folder = std::getenv(kWriterFolder);
  if (!folder || !*folder) GTEST_SKIP() << "only as the other writer of WritersInTwoProcessesNeverInterleave";
  SetHostDirForTests(folder);
  WriteTaggedLines('C', kWriterThreads, kWriterLines);
  EXPECT_TRUE(FlushDebugLog());
}

// Two processes sharing the host folder append at once; each line arrives
// whole, in one piece.
TEST(DebugLog, WritersInTwoProcessesNeverInterleave) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows log is opened for each line without sharing writes";
#else
  RemoveFile(DebugLogPath());
  ASSERT_TRUE(SetProcessEnvironment(kWriterFolder, HostExeDir()));
  ProcessResult child;
  std::thread other([&] {
    child = RunProcess(JoinPath(TOVEM_BIN_DIR, "transport_tests"),
                       {"--gtest_filter=DebugLog.WriterOfAnotherProcess"}, std::chrono::seconds(60));
  });
  // This process keeps writing until the other has ended, so that the two
  // overlap however late the other starts.
  std::atomic<bool> ended{false};
  std::atomic<size_t> written{0};
  std::vector<std::thread> ours;
  for (int t = 0; t < kWriterThreads; ++t)
    ours.emplace_back([&, t] {
      std::string line = "P" + std::to_string(t) + ":" + std::string(300, static_cast<char>('a' + t));
      for (int i = 0; i < 100000 && !ended; ++i)
        if (AppendDebugLog(line)) ++written;
    });
  other.join();
  ended = true;
  for (auto& t : ours) t.join();
  SetProcessEnvironment(kWriterFolder, "");
  ASSERT_TRUE(child.started);
  ASSERT_EQ(child.exit_code, 0);
  const std::string text = ReadLog();
  std::map<char, size_t> per_process;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    ASSERT_EQ(line.size(), 303u) << line.substr(0, 20);
    EXPECT_EQ(line.find_first_not_of(static_cast<char>('a' + (line[1] - '0')), 3), std::string::npos);
    ++per_process[line[0]];
    pos = end + 2;
  }
  EXPECT_EQ(per_process['P'], written.load());
  EXPECT_EQ(per_process['C'], static_cast<size_t>(kWriterThreads * kWriterLines));
#endif
}

// The user may move the log aside or delete it while devices keep logging:
// the next line must start a new file at the path, and a moved file must not
// grow behind the user's back.
TEST(DebugLog, ALogMovedOrDeletedIsStartedAfresh) {
  enum Change { kMoved, kDeleted, kFolderMoved };
  for (Change change : {kMoved, kDeleted, kFolderMoved}) {
    SCOPED_TRACE(change == kMoved ? "moved" : change == kDeleted ? "deleted" : "folder moved");
    const std::string path = DebugLogPath();
    const std::string folder_aside = DebugDir() + ".old";
    const std::string aside = change == kFolderMoved ? JoinPath(folder_aside, "Debug.log") : path + ".old";
    RemoveFile(path);
    RemoveFile(aside);
    ASSERT_TRUE(AppendDebugLog("Before"));
    ASSERT_TRUE(FlushDebugLog());
    switch (change) {
      case kMoved: ASSERT_EQ(std::rename(path.c_str(), aside.c_str()), 0); break;
      case kDeleted: ASSERT_TRUE(RemoveFile(path)); break;
      case kFolderMoved: ASSERT_EQ(std::rename(DebugDir().c_str(), folder_aside.c_str()), 0); break;
    }
    ASSERT_TRUE(AppendDebugLog("After"));
    EXPECT_EQ(ReadLog(), "After\r\n");
    if (change != kDeleted) {
      std::ifstream in(aside, std::ios::binary);
      std::stringstream old;
      old << in.rdbuf();
      EXPECT_EQ(old.str(), "Before\r\n");
    }
    RemoveFile(aside);
    std::error_code ec;
    std::filesystem::remove_all(folder_aside, ec);
  }
}

TEST(DebugLog, CreatesItsFolderAndAFailedWriteOnlyReportsFalse) {
  std::string base = HostExeDir();
  std::string fresh = JoinPath(base, "fresh-host");
  EnsureDir(fresh);
  SetHostDirForTests(fresh);
  EXPECT_TRUE(AppendDebugLog("Package:AA "));
  EXPECT_TRUE(FlushDebugLog());
  EXPECT_TRUE(FileExists(JoinPath(JoinPath(fresh, "Debug"), "Debug.log")));
  // A host folder that is a file: no "Debug" folder can exist there.
  std::string file = JoinPath(base, "not-a-folder");
  std::ofstream(file) << "x";
  SetHostDirForTests(file);
  EXPECT_NO_THROW(AppendDebugLog("Retry:3"));
  bool ok = true;
  EXPECT_NO_THROW(ok = FlushDebugLog());
  EXPECT_FALSE(ok);
  SetHostDirForTests(base);
  // The failed line is gone, not held for the next write.
  RemoveFile(DebugLogPath());
  EXPECT_TRUE(AppendDebugLog("Retry:1"));
  EXPECT_EQ(ReadLog(), "Retry:1\r\n");
}

// A line is not written alone: it waits for more until it is 20 ms old or
// much has gathered, and then goes out with the others in one write; a
// flush writes whatever waits. Lines of several paths keep their order.
TEST(DebugLog, LinesWaitAndGoOutTogether) {
  ASSERT_TRUE(FlushDebugLog());
  RemoveFile(DebugLogPath());
  ASSERT_TRUE(AppendDebugLog("first"));
  EXPECT_FALSE(FileExists(DebugLogPath()));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(AppendDebugLog("second"));
  {
    // The second line found the first old enough: both are in. (Closed
    // before the file is removed below: Windows keeps an open file.)
    std::ifstream in(DebugLogPath(), std::ios::binary);
    std::stringstream both;
    both << in.rdbuf();
    EXPECT_EQ(both.str(), "first\r\nsecond\r\n");
  }
  ASSERT_TRUE(AppendDebugLog("third"));
  EXPECT_EQ(ReadLog(), "first\r\nsecond\r\nthird\r\n");
  // 300 KB of lines at once: written without waiting for a flush.
  ASSERT_TRUE(RemoveFile(DebugLogPath()));
  const std::string line(1000, 'x');
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(AppendDebugLog(line));
  EXPECT_TRUE(FileExists(DebugLogPath()));
  EXPECT_EQ(ReadLog().size(), 300u * 1002u);
}

// Inside the library a thread of the log's own writes lines that nobody
// follows: the last line before a wait that never ends reaches the file.
TEST(DebugLog, ALineLeftAloneIsWrittenByTheLogsOwnThread) {
  ASSERT_TRUE(FlushDebugLog());
  RemoveFile(DebugLogPath());
  EnableDebugLogFlusher();
  ASSERT_TRUE(AppendDebugLog("Package:AA "));
  const auto deadline = SteadyClock::now() + 5s;
  while (!FileExists(DebugLogPath()) && SteadyClock::now() < deadline) std::this_thread::sleep_for(10ms);
  StopDebugLogFlusher();
  std::ifstream in(DebugLogPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Package:AA \r\n");
  in.close();
  // Stopped, it writes nothing more: the next line waits for a flush.
  ASSERT_TRUE(RemoveFile(DebugLogPath()));
  ASSERT_TRUE(AppendDebugLog("Retry:1"));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(FileExists(DebugLogPath()));
  EXPECT_EQ(ReadLog(), "Retry:1\r\n");
}

}  // namespace
}  // namespace tovem::platform
