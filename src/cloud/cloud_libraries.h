#pragma once
// The process's binding of the two cloud libraries. A library is bound the
// first time a task needs it, never when our library loads, so hosts that
// serve no cloud-served scale never need the files. It is taken only from
// our own module's folder, and it counts only when every function we call
// resolves; otherwise the task that needed it fails without a call, one
// "Debug.log" line says why, and the next such task tries again.
#include <mutex>

#include "cloud/cloud_api.h"
#include "platform/module_library.h"

namespace tovem::cloud {

struct TTableLibrary {
  JQCPAPI_CreateStream_t CreateStream = nullptr;
  JQCPAPI_GetStreamSize_t GetStreamSize = nullptr;
  JQCPAPI_GetStreamData_t GetStreamData = nullptr;
  JQCPAPI_DestroyStream_t DestroyStream = nullptr;
  JQCPAPI_ProcData_t ProcData = nullptr;
};

struct TFileLibrary {
  RUVivozUrerir_CreateStream_t CreateStream = nullptr;
  RUVivozUrerir_GetStreamSize_t GetStreamSize = nullptr;
  RUVivozUrerir_GetStreamData_t GetStreamData = nullptr;
  RUVivozUrerir_DestroyStream_t DestroyStream = nullptr;
  RUVivozUrerir_ClearStream_t ClearStream = nullptr;
  RUVivozUrerir_FileProc_t FileProc = nullptr;
};

// Base names of the files, without the platform's extension.
constexpr const char* kTableLibraryName = "JQCloudPosAPI";
constexpr const char* kFileLibraryName = "RUVivozUrerir";

class TCloudLibraries {
 public:
  TCloudLibraries() = default;
  TCloudLibraries(const TCloudLibraries&) = delete;
  TCloudLibraries& operator=(const TCloudLibraries&) = delete;

  // The bound table or file library, binding it now if it is not yet;
  // null when it cannot be bound. The functions stay valid until Unbind.
  const TTableLibrary* Tables();
  const TFileLibrary* Files();

  // Releases both libraries. Only once no task can be calling them (the
  // workers have ended).
  void Unbind();

 private:
  std::mutex mutex_;
  platform::ModuleLibrary table_module_;
  platform::ModuleLibrary file_module_;
  TTableLibrary tables_;
  TFileLibrary files_;
  bool tables_bound_ = false;
  bool files_bound_ = false;
};

// The library's one binding (created with the library, unbound at unload).
TCloudLibraries& CloudLibraries();

}  // namespace tovem::cloud
