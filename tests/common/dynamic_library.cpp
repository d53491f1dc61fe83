/*
 * Wraps the system loader, LoadLibrary on Windows and dlopen elsewhere, around one owned handle.
 * Open fills handle_, the symbol lookups return null without it, and Close releases it and may be
 * repeated. Pointers from a lookup must not be used after Close. A successful Open leaves an
 * earlier error_ in place.
 */
#include "dynamic_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tovem::platform {

#ifdef _WIN32

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (!handle_) error_ = "LoadLibrary failed: " + std::to_string(GetLastError());
  return handle_ != nullptr;
}

void DynamicLibrary::Close() {
  if (handle_) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const std::string& name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name.c_str()));
}

void* DynamicLibrary::SymbolByOrdinal(uint16_t ordinal) const {
  if (!handle_) return nullptr;
  // GetProcAddress takes an ordinal in place of the name pointer: ordinal 5 is passed as the
  // pointer value 5.
  return reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(handle_), reinterpret_cast<LPCSTR>(uintptr_t(ordinal))));
}

bool DynamicLibrary::IsLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

#else

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the exports out of symbol lookup for libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "dlopen failed";
  }
  return handle_ != nullptr;
}

void DynamicLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const std::string& name) const {
  return handle_ ? dlsym(handle_, name.c_str()) : nullptr;
}

void* DynamicLibrary::SymbolByOrdinal(uint16_t) const { return nullptr; }

bool DynamicLibrary::IsLoaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing but adds a reference when the library is present. Without the
  // dlclose below, this check itself would keep it mapped.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

#endif

}  // namespace tovem::platform
