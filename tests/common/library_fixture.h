#pragma once
// Loads the built shared library by name, as a host program does, and looks
// its exports up by name.
#include <gtest/gtest.h>

#include <string>

#include "dynamic_library.h"
#include "platform/paths.h"
#include "recorder.h"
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

// A test of the library as a host program uses it: the host's events
// recorded afresh, the library loaded for the test and unloaded after it,
// with the exports that register and configure devices. A fixture that
// needs more looks its exports up after this SetUp.
class LoadedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    g_inside_completion = nullptr;
    ASSERT_TRUE(lib_.Load());
    add_ = TOVEM_GET(lib_, _AddDevice);
    config_ = TOVEM_GET(lib_, _Config);
    multithread_ = TOVEM_GET(lib_, _Multithread);
  }
  void TearDown() override {
    if (lib_.IsOpen()) lib_.Unload();
    g_inside_completion = nullptr;
  }

  LoadedLibrary lib_;
  TOVEM_FN(_AddDevice) add_ = nullptr;
  TOVEM_FN(_Config) config_ = nullptr;
  TOVEM_FN(_Multithread) multithread_ = nullptr;
};

}  // namespace tovem::testing
