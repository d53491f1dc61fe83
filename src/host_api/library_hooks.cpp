/*
 * Passes the platform's load and unload notifications on to StartLibrary and StopLibrary.
 */
#include "host_api/library_hooks.h"

#include "host_api/library.h"
#include "platform/library_entry.h"

namespace tovem {

void KeepLibraryHooks() { platform::KeepLibraryEntry(); }

}  // namespace tovem

namespace tovem::platform {

bool OnLibraryLoad() { return StartLibrary(); }

void OnLibraryUnload(UnloadKind kind) {
  // Any kind other than ProcessExit takes the full teardown, which frees the library's state.
  StopLibrary(kind == UnloadKind::ProcessExit ? TShutdownKind::ProcessExit : TShutdownKind::Unload);
}

}  // namespace tovem::platform
