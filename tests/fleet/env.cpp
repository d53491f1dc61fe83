// The fleet's library is loaded as a host program loads it and reads the
// program's knobs from the process environment: its own endpoint on the
// program's first loopback address (under wine 127.0.0.1), the scales on
// the others. Every wait keeps its full length: the fault rules hold
// answers back longer than a try, and a loaded machine must not make a
// clean scale miss one.
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv(100, {}, {}, tovem::testing::KnobsFor::kLoadedLibraryToo));

}  // namespace
