// Every test of this program: the library's P-Bus endpoint on 127.0.0.13
// (this program's own address, so that test programs running at the same
// time never share it), simulated scales on 127.0.0.14 to .19, waits at a
// fifth of their length, and a private host folder for "Debug.log".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/paths.h"
#include "platform/tuning.h"

namespace {

class PBusEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = std::filesystem::temp_directory_path() / ("tovem-pbus-tests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF));
    std::filesystem::create_directories(dir);
    tovem::platform::SetHostDirForTests(dir.string());
    tovem::platform::tuning().set_local_address("127.0.0.13");
    tovem::platform::tuning().set_wait_percent(20);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new PBusEnv);

}  // namespace
