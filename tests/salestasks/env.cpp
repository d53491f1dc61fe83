// Every test of this program: the library's own UDP endpoints on 127.0.0.110
// (this program's address), simulated scales on 127.0.0.111 to .129 (those
// in processes of their own from .120), and waits at a quarter of their
// length. The library that the export tests load reads the same from its
// environment.
#include <gtest/gtest.h>

#include "platform/tuning.h"

namespace {

class SalesTasksEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    tovem::platform::tuning().set_local_address("127.0.0.110");
    tovem::platform::tuning().set_wait_percent(25);
  }
};

const auto* env = ::testing::AddGlobalTestEnvironment(new SalesTasksEnv);

}  // namespace
