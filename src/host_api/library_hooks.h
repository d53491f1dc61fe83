#pragma once
// What the shared library's load and unload notifications do: the library's
// one start-up and shut-down routine (host_api/library.h).

namespace tovem {

// Referenced by the exports so that the linker keeps the hooks, and the
// platform's entry points that call them, in the shared library.
void KeepLibraryHooks();

}  // namespace tovem
