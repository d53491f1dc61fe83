// Every test of this program: the library's UDP endpoints on 127.0.0.56
// (this program's own address), simulated scales on 127.0.0.57 to .62,
// waits at a fifth of their length, and a private host folder.
#include "program_env.h"

namespace {

// Wine binds every UDP address but 127.0.0.1 as all addresses, so under it
// the library's endpoint stays on 127.0.0.1.
#ifdef _WIN32
constexpr const char* kLocalAddress = "127.0.0.1";
#else
constexpr const char* kLocalAddress = "127.0.0.56";
#endif

const auto* env = ::testing::AddGlobalTestEnvironment(
    new tovem::testing::ProgramEnv(kLocalAddress, 20, "engines"));

}  // namespace
