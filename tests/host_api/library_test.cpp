/*
 * Starts and stops the whole library, checking that a stop ends its threads and drops the facade,
 * and that result texts do not overwrite one another.
 */
#include <gtest/gtest.h>

#include "child_process.h"
#include "host_api/device_file.h"
#include "host_api/library.h"
#include "scale_comm/device_item.h"
#include "support.h"

namespace tovem::testing {
namespace {

TEST(Library, ShutDownEndsIdleAndNeverStartedWorkersAndFreesEverything) {
  PrivateHost host;
  platform::tuning().reset();
  // Taken before StartLibrary, so every thread the library adds shows up as a difference.
  int threads_before = platform::ThreadCount();
  ASSERT_GT(threads_before, 0);
  ASSERT_TRUE(StartLibrary());
  TDevicefile* facade = Devicefile();
  ASSERT_NE(facade, nullptr);
  TDeviceItem& idle = facade->AddDevice("1");
  // Never given a task, so its worker has no thread: the count below rises by two, not three.
  facade->AddDevice("2");
  std::atomic<bool> done{false};
  idle.Oncomplete.Set([&](TDeviceItem&, bool) { done = true; });
  facade->RunTask(idle.AppHandle(), tcDownloadPLUData, "p.txt");
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  if (threads_before > 0) {
    // The worker, and the log's writer: the task's identification logged.
    EXPECT_EQ(platform::ThreadCount(), threads_before + 2);
  }
  auto start = std::chrono::steady_clock::now();
  StopLibrary(TShutdownKind::Unload);
  // An idle worker has to end promptly when told to stop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(Devicefile(), nullptr);
  if (threads_before > 0) {
    EXPECT_EQ(platform::ThreadCount(), threads_before);
  }
  // After the stop the given text is ignored and "NULL" comes back instead.
  EXPECT_STREQ(KeepResultText(TResultText::StatusInfo, "x"), "NULL");
  StopLibrary(TShutdownKind::Unload);  // a second stop does nothing
}

TEST(Library, ResultTextsArePerThreadAndPerExport) {
  PrivateHost host;
  ASSERT_TRUE(StartLibrary());
  // The pointers are kept uncopied, so if the later calls reused this buffer, the check on status
  // would show their text.
  const char* status = KeepResultText(TResultText::StatusInfo, "0,,0,0,,0,0,AA");
  const char* map = KeepResultText(TResultText::LabelMap, "1001");
  const char* other = nullptr;
  std::thread([&] { other = KeepResultText(TResultText::StatusInfo, "NULL"); }).join();
  EXPECT_STREQ(status, "0,,0,0,,0,0,AA");  // untouched by the other export and thread
  EXPECT_STREQ(map, "1001");
  EXPECT_STREQ(other, "NULL");
  StopLibrary(TShutdownKind::Unload);
}

}  // namespace
}  // namespace tovem::testing
