// Every test of this program loads the built library as a host program
// does, which reads the program's knobs from the process environment when
// it is loaded: its own endpoint on the program's first loopback address,
// simulated scales on the others, and waits at a fifth of their length.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv(20, {}, {}, tovem::testing::KnobsFor::kLoadedLibraryToo));

}  // namespace
