// Every test of this program: the library's own endpoints on its first
// loopback address, simulated scales on the others, waits at half their
// length, and a private host folder.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv(50, "transfers"));

}  // namespace
