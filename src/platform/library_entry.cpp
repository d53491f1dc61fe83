#include "platform/library_entry.h"

#include "platform/immortal.h"
#include "platform/thread.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovem::platform {

void KeepLibraryEntry() {}

}  // namespace tovem::platform

#ifdef _WIN32

// COM is never touched here: the loader lock is held, and the spreadsheet
// export initialises COM in the thread that uses it.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return tovem::platform::OnLibraryLoad() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      if (reserved != nullptr) {
        // Process exit: the system has already ended every other thread,
        // possibly inside our code. Touch none of them and free nothing.
        tovem::platform::OnLibraryUnload(tovem::platform::UnloadKind::ProcessExit);
      } else {
        // FreeLibrary: our threads are alive and this thread holds the
        // loader lock, so they must not leave through the normal thread exit.
        tovem::platform::BeginLoaderLockShutdown();
        tovem::platform::OnLibraryUnload(tovem::platform::UnloadKind::Unload);
      }
      return TRUE;
    default:
      return TRUE;
  }
}

#else

__attribute__((constructor)) static void TovemLibraryLoaded() { tovem::platform::OnLibraryLoad(); }

// Runs at dlclose, and at process exit while the threads still run: then
// after the runtime's static destructors, which is why everything a worker
// uses is an Immortal. Once the workers have ended those go too, so that an
// unloaded module leaves no heap behind. (On Windows they stay: freeing the
// cloud binding is not allowed under the loader lock.)
__attribute__((destructor)) static void TovemLibraryUnloading() {
  tovem::platform::OnLibraryUnload(tovem::platform::UnloadKind::Unload);
  tovem::platform::ReleaseImmortals();
}

#endif
