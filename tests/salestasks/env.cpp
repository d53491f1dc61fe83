// Every test of this program: the library's own endpoints on its first
// loopback address, simulated scales on the others (those in processes of
// their own from the tenth), and waits at a quarter of their length. The
// library that the export tests load reads the same from its environment.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(new tovem::testing::ProgramEnv(25));

}  // namespace
