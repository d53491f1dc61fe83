/* TovemKV9: the library's exported interface, for host programs.
 *
 * Every export and every host callback uses the stdcall convention on 32-bit
 * Windows. Strings are 8-bit zero-terminated texts in the system's ANSI code
 * page; a null string pointer reads as the empty text. BOOL results are -1
 * for true and 0 for false. A device handle is the value _AddDevice returned;
 * the library only compares it. Texts returned by _GetStatusInfo and
 * _UploadLabelMap belong to the library and stay valid until the same thread
 * calls the same export again, or until the library is unloaded.
 *
 * Host programs load the library at run time ("TovemKV9.dll",
 * "libTovemKV9.so") and look the exports up by name. */
#ifndef TOVEM_API_H
#define TOVEM_API_H

#include <stdint.h>

#if defined(_WIN32)
#define TOVEM_CALL __stdcall
#else
#define TOVEM_CALL
#endif

#if defined(TOVEM_BUILDING_LIBRARY) && !defined(_WIN32)
#define TOVEM_VISIBLE __attribute__((visibility("default")))
#else
/* On Windows the module definition file exports the names and ordinals. */
#define TOVEM_VISIBLE
#endif

#ifdef __cplusplus
#define TOVEM_API extern "C" TOVEM_VISIBLE
#else
#define TOVEM_API extern TOVEM_VISIBLE
#endif

typedef uintptr_t TovemHandle;
typedef int32_t TovemBool;

typedef void(TOVEM_CALL* TProgressCallback)(TovemHandle sender, int32_t position, int32_t max);
typedef void(TOVEM_CALL* TErrorCallback)(TovemHandle sender, int32_t errid);
typedef void(TOVEM_CALL* TCompleteCallback)(TovemHandle sender, TovemBool result);

/* Registration and settings. */
TOVEM_API TovemHandle TOVEM_CALL _AddDevice(const char* machineid);
TOVEM_API void TOVEM_CALL _Config(TovemHandle device, const char* host, const char* commname,
                                  const char* machineid, int32_t baudrate, int32_t mode,
                                  TProgressCallback progress, TErrorCallback error,
                                  TCompleteCallback complete);
TOVEM_API void TOVEM_CALL _Multithread(int32_t on);
TOVEM_API void TOVEM_CALL _Cancel(TovemHandle device);
TOVEM_API TovemBool TOVEM_CALL _IndexOf(const char* machineid);
TOVEM_API TovemBool TOVEM_CALL _Connection(TovemHandle device);
TOVEM_API const char* TOVEM_CALL _GetStatusInfo(TovemHandle device);
TOVEM_API const char* TOVEM_CALL _UploadLabelMap(TovemHandle device);
TOVEM_API void TOVEM_CALL _DeviceConfig(int32_t value);
TOVEM_API void TOVEM_CALL _Detectenable(int32_t value);
TOVEM_API TovemBool TOVEM_CALL _ExportFileToXls(const char* file);

/* Tasks with a host file. */
#define TOVEM_FILE_TASKS(X)                                                                      \
  X(_DownloadPLUData) X(_DownloadDiscount) X(_DownloadDepartment) X(_DownloadGroup)               \
  X(_DownloadCountry) X(_DownloadLabelAd) X(_DownloadHead) X(_DownloadFoot)                      \
  X(_DownloadSlaughterHouse) X(_DownloadCuttinghall) X(_DownloadOrigin) X(_DownloadTraceability) \
  X(_DownloadTaretbl) X(_DownloadSalemessage) X(_DownloadTextmessage) X(_DownloadHotkey)         \
  X(_DownloadIngredients) X(_DownloadCustomBarcode) X(_DownloadSystem) X(_DownloadNutrition)     \
  X(_DownloadNutritionInfo) X(_DownloadWeightUnit) X(_DownloadAdvertising) X(_DownloadImageDir)  \
  X(_UploadSystem) X(_UploadCustomBarcode) X(_UploadIngredients) X(_UploadHotkey)                \
  X(_UploadTextmessage) X(_UploadSalemessage) X(_UploadTaretbl) X(_UploadTraceability)           \
  X(_UploadOrigin) X(_UploadCuttinghall) X(_UploadSlaughterHouse) X(_UploadCountry)              \
  X(_UploadGroup) X(_UploadDepartment) X(_UploadDiscount) X(_UploadPLUData) X(_UploadNutrition)  \
  X(_UploadNutritionInfo) X(_UploadImageDir) X(_UploadLabAd) X(_UploadHead) X(_UploadFoot)       \
  X(_Download_Ch_Trace) X(_Download_Ch_Origin) X(_Download_Ch_Busent) X(_Download_Ch_Market)     \
  X(_RX4_SCALE_UPLOAD) X(_RX4_SCALE_CHECK) X(_RX4_SCALE_DOWNLOAD)

/* Tasks without a file. */
#define TOVEM_PLAIN_TASKS(X) X(_ClearPLUData) X(_ClearMessageData) X(_Delete_Ch_Origin) X(_Delete_Ch_Trace)

/* Label-file tasks: (device, label number, file). */
#define TOVEM_LABEL_TASKS(X) \
  X(_DownloadLabelFormat) X(_DownloadLabelBakMap) X(_DownloadLabelBakMapData) X(_UploadLabelBakMapData)

#define TOVEM_DECLARE_FILE_TASK(name) TOVEM_API TovemBool TOVEM_CALL name(TovemHandle device, const char* file);
#define TOVEM_DECLARE_PLAIN_TASK(name) TOVEM_API TovemBool TOVEM_CALL name(TovemHandle device);
#define TOVEM_DECLARE_LABEL_TASK(name) \
  TOVEM_API TovemBool TOVEM_CALL name(TovemHandle device, int32_t labelno, const char* file);
TOVEM_FILE_TASKS(TOVEM_DECLARE_FILE_TASK)
TOVEM_PLAIN_TASKS(TOVEM_DECLARE_PLAIN_TASK)
TOVEM_LABEL_TASKS(TOVEM_DECLARE_LABEL_TASK)

/* Raw task codes: only the low 16 bits of the code are read. */
TOVEM_API TovemBool TOVEM_CALL _Download(TovemHandle device, int32_t code, const char* file);
TOVEM_API TovemBool TOVEM_CALL _DownloadFont(TovemHandle device, int32_t code, const char* file);

TOVEM_API TovemBool TOVEM_CALL _UploadAccount(TovemHandle device, const char* totals, const char* lines,
                                              const char* payments);
TOVEM_API TovemBool TOVEM_CALL _Downloadprogramme(TovemHandle device, const char* file);
TOVEM_API TovemBool TOVEM_CALL _BackUp(TovemHandle device, const char* file);

#ifdef __cplusplus
/* Pointer type of an export looked up at run time: TOVEM_FN(_AddDevice). */
#define TOVEM_FN(name) decltype(&name)
#endif

#endif /* TOVEM_API_H */
