#pragma once
// Run-time binding of a library that ships beside our own module. The file
// is named by its full path in the folder our module was loaded from, so
// neither the system's search path, the host's working folder nor any
// settings file can put another library in its place.
#include <string>

namespace tovem::platform {

// The folder of the module that holds this code (the DLL or shared object
// the host loaded), with a trailing separator; empty when it cannot be told.
std::string OwnModuleDir();

// The file name a library with this base name has on this platform
// ("name.dll" on Windows, "name.so" elsewhere).
std::string ModuleFileName(const std::string& baseName);

// Whether our unload may release libraries we bound. Windows runs the
// unload under the loader lock, where freeing another library is not safe:
// there they stay loaded until the process ends.
#ifdef _WIN32
constexpr bool kMayReleaseAtUnload = false;
#else
constexpr bool kMayReleaseAtUnload = true;
#endif

class ModuleLibrary {
 public:
  ModuleLibrary() = default;
  ~ModuleLibrary() { Close(); }
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // Loads OwnModuleDir() + ModuleFileName(baseName). False with Error()
  // saying why when the file is missing or does not load.
  bool OpenBeside(const std::string& baseName);
  // Unloads the library and forgets its path and error.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // The export of that name, null when the library lacks it.
  void* Symbol(const char* name) const;
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  void ForgetTexts();

  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace tovem::platform
