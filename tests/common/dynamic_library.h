#pragma once
// Loading a shared library by name at run time and finding its exports
// (used by the tests of the exported interface).
#include <cstdint>
#include <string>

namespace tovem::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  void* Symbol(const std::string& name) const;
  // Windows only: the export with this ordinal (null elsewhere).
  void* SymbolByOrdinal(uint16_t ordinal) const;
  // Whether a library of this file name is still mapped in the process.
  static bool IsLoaded(const std::string& path);
  std::string LastError() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace tovem::platform
