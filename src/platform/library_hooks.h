#pragma once
// The system's load and unload notifications of the shared library (DllMain
// on Windows, an ELF constructor and destructor on Linux) call the library's
// one start-up and shut-down routine (host_api/library.h).

namespace tovem::platform {

// Referenced by the exports so that the linker keeps the hooks in the shared
// library; test programs that link the core statically never pull them in.
void KeepLibraryHooks();

}  // namespace tovem::platform
