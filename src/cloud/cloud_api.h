#pragma once
// The calls of the two cloud point-of-sale libraries a cloud-served scale's
// maker ships: JQCloudPosAPI for the scale's database tables, RUVivozUrerir
// for the files of its "Image" and "Label" folders. Both are bound at run
// time (cloud_libraries.h); nothing here is linked against them.
//
// Their calling convention is not documented. 32-bit Windows libraries of
// this kind export stdcall functions, so that is what the product assumes;
// the native build's libraries are our own stand-ins and use the platform's
// one convention.
#include <array>
#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define TOVEM_CLOUD_CALL __stdcall
#else
#define TOVEM_CLOUD_CALL
#endif

namespace tovem::cloud {

// A stream of either library: a handle to a byte buffer the library owns.
using TCloudStream = void*;

// The one record every table call takes, by value. On 32-bit Windows it is
// the libraries' 18 packed bytes; the native build keeps the fields in the
// same order at pointer width, which only our stand-ins read.
#pragma pack(push, 1)
struct TJQCPAPIProcData {
  const char* Url;       // the scale's address text
  const char* ProcName;  // always "SQLITEPROC"
  uint8_t TableCode;
  uint8_t Op;            // 0 writes records, 3 reads the whole table
  int32_t Count;         // records written (0 for a read)
  void* Data;            // first record (write) or a stream handle (read)
};
#pragma pack(pop)
#if defined(_WIN32) && defined(__i386__)
static_assert(sizeof(TJQCPAPIProcData) == 18, "the table library takes 18 packed bytes");
#endif

// The 18 bytes of a table call as the 32-bit libraries receive them, from
// the fields' values (addresses as 32-bit numbers), little-endian.
inline std::array<uint8_t, 18> PackProcData(uint32_t url, uint32_t procName, uint8_t tableCode, uint8_t op,
                                            int32_t count, uint32_t data) {
  std::array<uint8_t, 18> bytes{};
  const auto put = [&bytes](size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0, url);
  put(4, procName);
  bytes[8] = tableCode;
  bytes[9] = op;
  put(10, static_cast<uint32_t>(count));
  put(14, data);
  return bytes;
}

// The same for a record at hand (addresses cut to their low 32 bits).
inline std::array<uint8_t, 18> PackProcData(const TJQCPAPIProcData& proc) {
  const auto low = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  return PackProcData(low(proc.Url), low(proc.ProcName), proc.TableCode, proc.Op, proc.Count, low(proc.Data));
}

constexpr const char* kTableProcName = "SQLITEPROC";
constexpr const char* kFileProcName = "FileProc";
constexpr uint8_t kOpWrite = 0;
constexpr uint8_t kOpRead = 3;
constexpr int32_t kModeList = 0;
constexpr int32_t kModeRead = 4;
constexpr int32_t kModeWrite = 6;

extern "C" {
using JQCPAPI_CreateStream_t = TCloudStream(TOVEM_CLOUD_CALL*)();
using JQCPAPI_GetStreamSize_t = int64_t(TOVEM_CLOUD_CALL*)(TCloudStream stream);
using JQCPAPI_GetStreamData_t = void*(TOVEM_CLOUD_CALL*)(TCloudStream stream);
using JQCPAPI_DestroyStream_t = void(TOVEM_CLOUD_CALL*)(TCloudStream stream);
using JQCPAPI_ProcData_t = uint8_t(TOVEM_CLOUD_CALL*)(TJQCPAPIProcData proc);

using RUVivozUrerir_CreateStream_t = TCloudStream(TOVEM_CLOUD_CALL*)();
using RUVivozUrerir_GetStreamSize_t = int32_t(TOVEM_CLOUD_CALL*)(TCloudStream stream);
using RUVivozUrerir_GetStreamData_t = void*(TOVEM_CLOUD_CALL*)(TCloudStream stream);
using RUVivozUrerir_DestroyStream_t = void(TOVEM_CLOUD_CALL*)(TCloudStream stream);
using RUVivozUrerir_ClearStream_t = void(TOVEM_CLOUD_CALL*)(TCloudStream stream);
using RUVivozUrerir_FileProc_t = uint8_t(TOVEM_CLOUD_CALL*)(const char* url, const char* procName,
                                                            const char* folder, const char* fileName,
                                                            int32_t mode, const void* data, int32_t size,
                                                            TCloudStream stream);
}

}  // namespace tovem::cloud
