// Every test of this program: the library's UDP endpoints on 127.0.0.56
// (this program's own address), simulated scales on 127.0.0.57 to .62,
// waits at a fifth of their length, and a private host folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/tuning.h"

namespace {

class EnginesEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = std::filesystem::temp_directory_path() /
               ("tovem-engines-tests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    tovem::platform::SetHostDirForTests(dir.string());
#ifdef _WIN32
    tovem::platform::tuning().set_local_address("127.0.0.1");
#else
    tovem::platform::tuning().set_local_address("127.0.0.56");
#endif
    tovem::platform::tuning().set_wait_percent(20);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new EnginesEnv);

}  // namespace
