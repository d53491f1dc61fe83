#include "cloud/cloud_libraries.h"

#include <string>

#include "platform/debug_log.h"
#include "platform/immortal.h"

namespace tovem::cloud {

namespace {

template <class F>
bool Resolve(const platform::ModuleLibrary& module, const char* name, F& slot, std::string& missing) {
  slot = reinterpret_cast<F>(module.Symbol(name));
  if (!slot) {
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  return slot != nullptr;
}

// Opens the module and resolves every function through `resolve`; on any
// failure the module is released and one log line says what was missing.
template <class Fill>
bool Bind(platform::ModuleLibrary& module, const char* baseName, Fill resolve) {
  if (!module.OpenBeside(baseName)) {
    platform::AppendDebugLog(std::string("Cloud library not loaded: ") + module.Error());
    return false;
  }
  std::string missing;
  if (!resolve(module, missing)) {
    platform::AppendDebugLog("Cloud library " + module.Path() + " lacks " + missing);
    module.Close();
    return false;
  }
  return true;
}

}  // namespace

const TTableLibrary* TCloudLibraries::Tables() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!tables_bound_) {
    TTableLibrary lib;
    tables_bound_ = Bind(table_module_, kTableLibraryName, [&](const platform::ModuleLibrary& m, std::string& missing) {
      // Every name is tried so that the log names all that is missing.
      bool ok = Resolve(m, "JQCPAPI_CreateStream", lib.CreateStream, missing);
      ok &= Resolve(m, "JQCPAPI_GetStreamSize", lib.GetStreamSize, missing);
      ok &= Resolve(m, "JQCPAPI_GetStreamData", lib.GetStreamData, missing);
      ok &= Resolve(m, "JQCPAPI_DestroyStream", lib.DestroyStream, missing);
      ok &= Resolve(m, "JQCPAPI_ProcData", lib.ProcData, missing);
      return ok;
    });
    if (tables_bound_) tables_ = lib;
  }
  return tables_bound_ ? &tables_ : nullptr;
}

const TFileLibrary* TCloudLibraries::Files() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!files_bound_) {
    TFileLibrary lib;
    files_bound_ = Bind(file_module_, kFileLibraryName, [&](const platform::ModuleLibrary& m, std::string& missing) {
      bool ok = Resolve(m, "RUVivozUrerir_CreateStream", lib.CreateStream, missing);
      ok &= Resolve(m, "RUVivozUrerir_GetStreamSize", lib.GetStreamSize, missing);
      ok &= Resolve(m, "RUVivozUrerir_GetStreamData", lib.GetStreamData, missing);
      ok &= Resolve(m, "RUVivozUrerir_DestroyStream", lib.DestroyStream, missing);
      ok &= Resolve(m, "RUVivozUrerir_ClearStream", lib.ClearStream, missing);
      ok &= Resolve(m, "RUVivozUrerir_FileProc", lib.FileProc, missing);
      return ok;
    });
    if (files_bound_) files_ = lib;
  }
  return files_bound_ ? &files_ : nullptr;
}

void TCloudLibraries::Unbind() {
  std::lock_guard<std::mutex> lock(mutex_);
  tables_bound_ = false;
  files_bound_ = false;
  tables_ = {};
  files_ = {};
  table_module_.Close();
  file_module_.Close();
}

TCloudLibraries& CloudLibraries() {
  // A worker still inside a cloud call at process exit must not find the
  // binding gone. Unloading unbinds it first where that is allowed.
  static platform::Immortal<TCloudLibraries> libraries;
  return *libraries;
}

}  // namespace tovem::cloud
