// Every test of this program loads the built library as a host program
// does. Its own UDP endpoint goes on 127.0.0.95 (under wine on 127.0.0.1,
// the one address wine binds as it is), simulated scales on 127.0.0.96 and
// .98, nothing on .99 (under wine native scale-sim processes on .102 to
// .104 and .108, nothing on .109), and the waits run at a fifth of their
// length. The library reads these knobs from
// the process environment when it is loaded.
#include <gtest/gtest.h>

#include "platform/tuning.h"
#include "process_environment.h"

namespace {

class MainRoadEnv : public ::testing::Environment {
 public:
  void SetUp() override {
#ifdef _WIN32
    const char* local = "127.0.0.1";
#else
    const char* local = "127.0.0.95";
#endif
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_LOCAL_ADDRESS", local);
    tovem::platform::SetProcessEnvironment("TOVEM_TEST_WAIT_PERCENT", "20");
    tovem::platform::tuning().set_local_address(local);
    tovem::platform::tuning().set_wait_percent(20);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new MainRoadEnv);

}  // namespace
