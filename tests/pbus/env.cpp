// Every test of this program: the library's P-Bus endpoint on 127.0.0.13
// (this program's own address, so that test programs running at the same
// time never share it), simulated scales on 127.0.0.14 to .19, waits at a
// fifth of their length, and a private host folder for "Debug.log".
#include "program_env.h"

namespace {

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv("127.0.0.13", 20, "pbus"));

}  // namespace
