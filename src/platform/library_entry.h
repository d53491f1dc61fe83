#pragma once
// The system's load and unload notifications of the shared library (DllMain
// on Windows, an ELF constructor and destructor on Linux). Only this layer
// may see the system's headers, so the entry points live here; what a load
// or an unload does belongs to the library's top layer, which defines the two
// handlers below, much as a program defines the main its C runtime calls.

namespace tovem::platform {

enum class UnloadKind {
  // dlclose or FreeLibrary: our threads still run.
  Unload,
  // The process is exiting and the system has already ended our threads.
  ProcessExit,
};

// Defined by the top layer. A false result fails the load.
bool OnLibraryLoad();
void OnLibraryUnload(UnloadKind kind);

// Referenced by the top layer so that the linker keeps the entry points in
// the shared library; test programs that link the layers statically never
// pull them in, and need not define the handlers.
void KeepLibraryEntry();

}  // namespace tovem::platform
