// Every test of this program: the library's own UDP endpoints on
// 127.0.0.130 (this program's address), simulated scales on 127.0.0.131 to
// .149, waits at a fifth of their length, and a private host folder with the
// "temp" staging folder the host provides.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/tuning.h"

namespace {

class BackupEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = std::filesystem::temp_directory_path() /
               ("tovem-backup-tests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "temp");
    tovem::platform::SetHostDirForTests(dir.string());
    tovem::platform::tuning().set_local_address("127.0.0.130");
    tovem::platform::tuning().set_wait_percent(20);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new BackupEnv);

}  // namespace
