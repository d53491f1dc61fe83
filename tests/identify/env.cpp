// Every test of this program: the library's own endpoints on its first
// loopback address, simulated scales on the others, waits at a fifth of
// their length, and a private host folder for "Debug.log".
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv(20, "identify"));

}  // namespace
