#include "platform/module_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tovem::platform {

namespace {

// Any address inside this module: the platform maps it back to the file.
void OwnModuleAnchor() {}

#ifdef _WIN32

constexpr const char* kPathSeparators = "\\/";
constexpr const char* kModuleExtension = ".dll";

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string OwnModulePath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&OwnModuleAnchor), &self)) {
    return {};
  }
  char path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(self, path, sizeof(path));
  if (n == 0 || n >= sizeof(path)) return {};
  return std::string(path, n);
}

void* OpenModuleFile(const std::string& path, std::string& error) {
  // The altered search order makes the library's own dependencies come from
  // its folder too; the file itself is named by its full path.
  void* handle = reinterpret_cast<void*>(LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!handle) error = "cannot load " + path + " (" + std::to_string(GetLastError()) + ")";
  return handle;
}

void CloseModuleFile(void* handle) { FreeLibrary(reinterpret_cast<HMODULE>(handle)); }

void* ModuleSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

#else

constexpr const char* kPathSeparators = "/";
constexpr const char* kModuleExtension = ".so";

std::string OwnModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnModuleAnchor), &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

void* OpenModuleFile(const std::string& path, std::string& error) {
  // A path with a slash is never looked up along the search path.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    error = e ? e : "cannot load " + path;
  }
  return handle;
}

void CloseModuleFile(void* handle) { dlclose(handle); }

void* ModuleSymbol(void* handle, const char* name) { return dlsym(handle, name); }

#endif

}  // namespace

std::string OwnModuleDir() {
  const std::string path = OwnModulePath();
  const size_t cut = path.find_last_of(kPathSeparators);
  if (cut == std::string::npos) return {};
  return path.substr(0, cut + 1);
}

std::string ModuleFileName(const std::string& baseName) { return baseName + kModuleExtension; }

bool ModuleLibrary::OpenBeside(const std::string& baseName) {
  Close();
  const std::string dir = OwnModuleDir();
  if (dir.empty()) {
    error_ = "the library's own folder is unknown";
    return false;
  }
  path_ = dir + ModuleFileName(baseName);
  handle_ = OpenModuleFile(path_, error_);
  return handle_ != nullptr;
}

void ModuleLibrary::Close() {
  if (handle_) CloseModuleFile(handle_);
  handle_ = nullptr;
  ForgetTexts();
}

void* ModuleLibrary::Symbol(const char* name) const { return handle_ ? ModuleSymbol(handle_, name) : nullptr; }

void ModuleLibrary::ForgetTexts() {
  // Their heap goes with them: an owner that is never destroyed (it must
  // outlive process exit) leaves nothing behind when our module unloads.
  std::string().swap(path_);
  std::string().swap(error_);
}

}  // namespace tovem::platform
