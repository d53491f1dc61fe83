#pragma once
// The library's one start-up and shut-down routine, called by the load and
// unload hooks (host_api/library_hooks.h) and by tests that run the whole
// library inside a test program. Start-up creates the global objects in their fixed
// order; shut-down frees them in reverse. Nothing else in the library is a
// global object with a constructor that runs at load time.
#include <string>

namespace tovem {

class TDevicefile;
class TDebug;

enum class TShutdownKind {
  // dlclose or FreeLibrary: workers still run and are ended before their
  // objects are freed.
  Unload,
  // The process is exiting and the system has already ended our threads:
  // nothing is touched or freed.
  ProcessExit,
};

// False when the global objects could not be created; the exports then do
// nothing.
bool StartLibrary();
void StopLibrary(TShutdownKind kind);

// The facade and the dump switch between start-up and shut-down, else null.
TDevicefile* Devicefile();

// _Multithread: the facade's mode; switching it on also switches the debug
// dumps off until the library is loaded again.
void SetMultithreadMode(bool on);

// Keeps a result text for the calling thread and returns it as the host
// sees it: valid until the same thread calls the same export again, or the
// library is unloaded. One store per text export.
enum class TResultText { StatusInfo, LabelMap };
const char* KeepResultText(TResultText which, std::string text);

}  // namespace tovem
