// Every test of this program: the P-Bus endpoint on 127.0.0.80
// (this program's own address), simulated scales on 127.0.0.81 to .89,
// waits at a fifth of their length, and a private host folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/tuning.h"

namespace {

class OldScaleEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = std::filesystem::temp_directory_path() /
               ("tovem-oldscale-tests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    tovem::platform::SetHostDirForTests(dir.string());
    tovem::platform::tuning().set_local_address("127.0.0.80");
    tovem::platform::tuning().set_wait_percent(20);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new OldScaleEnv);

}  // namespace
