// Every test of this program: the library's own UDP endpoints on 127.0.0.30
// (this program's address), simulated scales on 127.0.0.31 to .49, waits at
// a fifth of their length, and a private host folder for "Debug.log".
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv("127.0.0.30", 20, "viri-link"));

}  // namespace
