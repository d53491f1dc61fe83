// Every test of this program: the library's own UDP endpoints on 127.0.0.200
// (this program's address), simulated scales in processes of their own on
// 127.0.0.201 to .239, and waits at a quarter of their length. The library
// that the tests load reads the same from its environment.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(new tovem::testing::ProgramEnv("127.0.0.200", 25));

}  // namespace
