// Every test of this program: the library's own endpoint on 127.0.0.200,
// cloud-served scales on .201 and .202, the waits at a fifth of their
// length. The library reads these knobs from the process environment when
// it is loaded.
#include <gtest/gtest.h>

#include "process_environment.h"
#include "platform/tuning.h"

namespace {

class CloudEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* local = "127.0.0.200";
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", local);
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "20");
    tovem::platform::tuning().set_local_address(local);
    tovem::platform::tuning().set_wait_percent(20);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new CloudEnv);

}  // namespace
