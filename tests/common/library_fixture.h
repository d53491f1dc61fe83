#pragma once
// Loads the built shared library by name, as a host program does, and looks
// its exports up by name.
#include <gtest/gtest.h>

#include <string>

#include "dynamic_library.h"
#include "platform/paths.h"
#include "tovem_api.h"

namespace tovem::testing {

// The library file beside the test program.
inline std::string LibraryPath() { return platform::JoinPath(platform::HostExeDir(), TOVEM_LIB_FILE); }

class LoadedLibrary {
 public:
  bool Load() {
    if (!lib_.Open(LibraryPath())) {
      ADD_FAILURE() << lib_.LastError();
      return false;
    }
    return true;
  }
  void Unload() { lib_.Close(); }
  bool IsOpen() const { return lib_.IsOpen(); }
  void* Raw(const char* name) const { return lib_.Symbol(name); }
  void* RawByOrdinal(uint16_t ordinal) const { return lib_.SymbolByOrdinal(ordinal); }

  template <class Fn>
  Fn Get(const char* name) const {
    void* p = lib_.Symbol(name);
    if (!p) ADD_FAILURE() << "export missing: " << name;
    return reinterpret_cast<Fn>(p);
  }

 private:
  platform::DynamicLibrary lib_;
};

#define TOVEM_GET(lib, name) (lib).Get<TOVEM_FN(name)>(#name)

}  // namespace tovem::testing
