#include "platform/module_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tovem::platform {

void ModuleLibrary::ForgetTexts() {
  // Their heap goes with them: an owner that is never destroyed (it must
  // outlive process exit) leaves nothing behind when our module unloads.
  std::string().swap(path_);
  std::string().swap(error_);
}

namespace {
// Any address inside this module: the platform maps it back to the file.
void OwnModuleAnchor() {}
}  // namespace

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

std::string OwnModuleDir() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&OwnModuleAnchor), &self)) {
    return {};
  }
  char path[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameA(self, path, sizeof(path));
  if (n == 0 || n >= sizeof(path)) return {};
  std::string dir(path, n);
  const size_t cut = dir.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  return dir.substr(0, cut + 1);
}

std::string ModuleFileName(const std::string& baseName) { return baseName + ".dll"; }

bool ModuleLibrary::OpenBeside(const std::string& baseName) {
  Close();
  const std::string dir = OwnModuleDir();
  if (dir.empty()) {
    error_ = "the library's own folder is unknown";
    return false;
  }
  path_ = dir + ModuleFileName(baseName);
  // The altered search order makes the library's own dependencies come from
  // its folder too; the file itself is named by its full path.
  handle_ = reinterpret_cast<void*>(LoadLibraryExW(Widen(path_).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!handle_) error_ = "cannot load " + path_ + " (" + std::to_string(GetLastError()) + ")";
  return handle_ != nullptr;
}

void ModuleLibrary::Close() {
  if (handle_) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
  handle_ = nullptr;
  ForgetTexts();
}

void* ModuleLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

#else

std::string OwnModuleDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnModuleAnchor), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  return path.substr(0, cut + 1);
}

std::string ModuleFileName(const std::string& baseName) { return baseName + ".so"; }

bool ModuleLibrary::OpenBeside(const std::string& baseName) {
  Close();
  const std::string dir = OwnModuleDir();
  if (dir.empty()) {
    error_ = "the library's own folder is unknown";
    return false;
  }
  // A path with a slash is never looked up along the search path.
  path_ = dir + ModuleFileName(baseName);
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "cannot load " + path_;
  }
  return handle_ != nullptr;
}

void ModuleLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  ForgetTexts();
}

void* ModuleLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

#endif

}  // namespace tovem::platform
