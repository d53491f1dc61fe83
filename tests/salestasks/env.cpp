// Every test of this program: the library's own UDP endpoints on 127.0.0.110
// (this program's address), simulated scales on 127.0.0.111 to .129 (those
// in processes of their own from .120), and waits at a quarter of their
// length. The library that the export tests load reads the same from its
// environment.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv("127.0.0.110", 25));

}  // namespace
