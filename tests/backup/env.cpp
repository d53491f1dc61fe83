// Every test of this program: the library's own UDP endpoints on
// 127.0.0.130 (this program's address), simulated scales on 127.0.0.131 to
// .149, waits at a fifth of their length, and a private host folder with the
// "temp" staging folder the host provides.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv("127.0.0.130", 20, "backup", "temp"));

}  // namespace
