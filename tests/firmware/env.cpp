// Every test of this program: the firmware client sockets on 127.0.0.70
// (this program's own address), simulated scales on 127.0.0.71 to .79,
// waits at a fifth of their length, and a private host folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/tuning.h"
#include "firmware_files.h"

namespace {

class FirmwareEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = std::filesystem::temp_directory_path() /
               ("tovem-firmware-tests-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFF));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    tovem::platform::SetHostDirForTests(dir.string());
    tovem::platform::tuning().set_local_address(tovem::fwtest::kLocal);
    tovem::platform::tuning().set_wait_percent(20);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new FirmwareEnv);

}  // namespace
