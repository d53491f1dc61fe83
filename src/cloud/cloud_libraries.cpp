#include "cloud/cloud_libraries.h"

#include <string>

#include "platform/debug_log.h"
#include "platform/immortal.h"

namespace tovem::cloud {

namespace {

// Looks up the functions of one module, noting each name that does not
// resolve; every name is tried so that the log names all that is missing.
class TResolver {
 public:
  explicit TResolver(const platform::ModuleLibrary& module) : module_(module) {}

  template <class F>
  void operator()(const char* name, F& slot) {
    slot = reinterpret_cast<F>(module_.Symbol(name));
    if (slot) return;
    if (!missing_.empty()) missing_ += ", ";
    missing_ += name;
  }
  const std::string& missing() const { return missing_; }

 private:
  const platform::ModuleLibrary& module_;
  std::string missing_;
};

// The library bound from `module`, binding it now if it is not yet: `fill`
// resolves each of its functions. On any failure the module is released,
// one log line says why, and the next call tries again.
template <class Lib, class Fill>
const Lib* BindOnce(platform::ModuleLibrary& module, const char* baseName, bool& bound, Lib& lib, Fill fill) {
  if (bound) return &lib;
  if (!module.OpenBeside(baseName)) {
    platform::AppendDebugLog(std::string("Cloud library not loaded: ") + module.Error());
    return nullptr;
  }
  Lib fresh;
  TResolver resolve(module);
  fill(resolve, fresh);
  if (!resolve.missing().empty()) {
    platform::AppendDebugLog("Cloud library " + module.Path() + " lacks " + resolve.missing());
    module.Close();
    return nullptr;
  }
  lib = fresh;
  bound = true;
  return &lib;
}

}  // namespace

const TTableLibrary* TCloudLibraries::Tables() {
  std::lock_guard<std::mutex> lock(mutex_);
  return BindOnce(table_module_, kTableLibraryName, tables_bound_, tables_, [](TResolver& resolve, TTableLibrary& lib) {
    resolve("JQCPAPI_CreateStream", lib.CreateStream);
    resolve("JQCPAPI_GetStreamSize", lib.GetStreamSize);
    resolve("JQCPAPI_GetStreamData", lib.GetStreamData);
    resolve("JQCPAPI_DestroyStream", lib.DestroyStream);
    resolve("JQCPAPI_ProcData", lib.ProcData);
  });
}

const TFileLibrary* TCloudLibraries::Files() {
  std::lock_guard<std::mutex> lock(mutex_);
  return BindOnce(file_module_, kFileLibraryName, files_bound_, files_, [](TResolver& resolve, TFileLibrary& lib) {
    resolve("RUVivozUrerir_CreateStream", lib.CreateStream);
    resolve("RUVivozUrerir_GetStreamSize", lib.GetStreamSize);
    resolve("RUVivozUrerir_GetStreamData", lib.GetStreamData);
    resolve("RUVivozUrerir_DestroyStream", lib.DestroyStream);
    resolve("RUVivozUrerir_ClearStream", lib.ClearStream);
    resolve("RUVivozUrerir_FileProc", lib.FileProc);
  });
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
