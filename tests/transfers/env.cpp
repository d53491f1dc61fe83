// Every test of this program: the library's own UDP endpoints on 127.0.0.90
// (this program's address), simulated scales on 127.0.0.91 to .94, waits at
// half their length, and a private host folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/tuning.h"

namespace {

class TransfersEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = std::filesystem::temp_directory_path() /
               ("tovem-transfers-tests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    tovem::platform::SetHostDirForTests(dir.string());
    tovem::platform::tuning().set_local_address("127.0.0.90");
    tovem::platform::tuning().set_wait_percent(50);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new TransfersEnv);

}  // namespace
