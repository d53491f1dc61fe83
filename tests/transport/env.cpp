// The library's endpoint on 127.0.0.10 natively; under wine on 127.0.0.1,
// the one loopback address wine binds as asked.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/tuning.h"

namespace {

class TransportEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = std::filesystem::temp_directory_path() / "tovem-transport-tests";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    tovem::platform::SetHostDirForTests(dir.string());
#ifdef _WIN32
    tovem::platform::tuning().set_local_address("127.0.0.1");
#else
    tovem::platform::tuning().set_local_address("127.0.0.10");
#endif
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new TransportEnv);

}  // namespace
