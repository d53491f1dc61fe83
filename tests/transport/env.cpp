// Every test of this program: the library's endpoint on its first loopback
// address, waits at their full length, and a private host folder.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv(100, "transport"));

}  // namespace
