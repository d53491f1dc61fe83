// Every test of this program: the library's P-Bus endpoint on 127.0.0.20
// (this program's own address), simulated scales on 127.0.0.21 to .29,
// waits at a fifth of their length, and a private host folder.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv("127.0.0.20", 20, "identify"));

}  // namespace
