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
 * "libTovemKV9.so") and look the exports up by name, or link it (on Linux
 * through the CMake package, find_package(TovemKV9)).
 *
 * Callbacks: _Config sets three process-wide host callbacks for every
 * device. Progress and error are called in the thread that runs the work
 * (a device's worker for queued tasks, the caller otherwise); completion by
 * the worker after every queued task, by _Connection, and by the firmware
 * download's final status. A null callback is skipped.
 *
 * The names and ordinals of the exports are listed once, in
 * src/host_api/exports.list. */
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

/* ---------------------------------------------------------------- registration and settings */

/* (machine id) the handle of the device with that machine id, registered first when there is none; no callback. */
TOVEM_API TovemHandle TOVEM_CALL _AddDevice(const char* machineid);
/* (device, host, serial port, machine id, baud rate, mode 0 UDP or 1 serial in the low byte, three callbacks) replaces the callbacks, then sets the device; no result. */
TOVEM_API void TOVEM_CALL _Config(TovemHandle device, const char* host, const char* commname,
                                  const char* machineid, int32_t baudrate, int32_t mode,
                                  TProgressCallback progress, TErrorCallback error,
                                  TCompleteCallback complete);
/* (switch in the low 16 bits) multithread mode on when nonzero, which also turns the debug dumps off; off when zero; no result. */
TOVEM_API void TOVEM_CALL _Multithread(int32_t on);
/* (device) asks the device's running task to stop; no result, no callback of its own. */
TOVEM_API void TOVEM_CALL _Cancel(TovemHandle device);
/* (machine id) true when a device with exactly that machine id is registered and busy; no callback. */
TOVEM_API TovemBool TOVEM_CALL _IndexOf(const char* machineid);
/* (device) opens and closes the device's link in the caller's thread: true when it opened; error callbacks, then the completion with the same result. */
TOVEM_API TovemBool TOVEM_CALL _Connection(TovemHandle device);
/* (device) what identification learnt about the scale, or "NULL"; the library's text; no callback. */
TOVEM_API const char* TOVEM_CALL _GetStatusInfo(TovemHandle device);
/* (device) opens the device in the caller's thread: its label-slot map as "1" and "0" ("Q8" for a cloud-served scale), or "NULL"; the library's text; error callbacks only. */
TOVEM_API const char* TOVEM_CALL _UploadLabelMap(TovemHandle device);
/* (value) does nothing. */
TOVEM_API void TOVEM_CALL _DeviceConfig(int32_t value);
/* (value) does nothing. */
TOVEM_API void TOVEM_CALL _Detectenable(int32_t value);
/* (text file) writes a .xls beside the file and then deletes the text file: true when saved; no device, no callback. */
TOVEM_API TovemBool TOVEM_CALL _ExportFileToXls(const char* file);

/* ---------------------------------------------------------------- tasks
 *
 * Every task export takes the device first. In multithread mode (the
 * default) it hands the task to the device's worker and returns false at
 * once; progress and error callbacks come from the worker while the task
 * runs, and a completion callback with the task's result when it ends. In
 * single-thread mode it runs the task in the caller's thread with the same
 * progress and error callbacks and returns the task's result, without a
 * completion callback. An unknown handle gives false and no callback. */

/* Tasks with a host file: (device, file). */
/* PLU items from the host file to the scale. Code 0. */
TOVEM_API TovemBool TOVEM_CALL _DownloadPLUData(TovemHandle device, const char* file);
/* Time discounts from the host file to the scale. Code 1. */
TOVEM_API TovemBool TOVEM_CALL _DownloadDiscount(TovemHandle device, const char* file);
/* Departments from the host file to the scale. Code 2. */
TOVEM_API TovemBool TOVEM_CALL _DownloadDepartment(TovemHandle device, const char* file);
/* Groups from the host file to the scale. Code 3. */
TOVEM_API TovemBool TOVEM_CALL _DownloadGroup(TovemHandle device, const char* file);
/* Countries from the host file to the scale. Code 4. */
TOVEM_API TovemBool TOVEM_CALL _DownloadCountry(TovemHandle device, const char* file);
/* Label advertisements from the host file to the scale. Code 5. */
TOVEM_API TovemBool TOVEM_CALL _DownloadLabelAd(TovemHandle device, const char* file);
/* The receipt head text from the host file to the scale. Code 6. */
TOVEM_API TovemBool TOVEM_CALL _DownloadHead(TovemHandle device, const char* file);
/* The receipt foot text from the host file to the scale. Code 7. */
TOVEM_API TovemBool TOVEM_CALL _DownloadFoot(TovemHandle device, const char* file);
/* Slaughterhouses from the host file to the scale. Code 8. */
TOVEM_API TovemBool TOVEM_CALL _DownloadSlaughterHouse(TovemHandle device, const char* file);
/* Cutting halls from the host file to the scale. Code 9. */
TOVEM_API TovemBool TOVEM_CALL _DownloadCuttinghall(TovemHandle device, const char* file);
/* Origins from the host file to the scale. Code 10. */
TOVEM_API TovemBool TOVEM_CALL _DownloadOrigin(TovemHandle device, const char* file);
/* Traceability records and their index from the host file to the scale. Code 11. */
TOVEM_API TovemBool TOVEM_CALL _DownloadTraceability(TovemHandle device, const char* file);
/* Tares from the host file to the scale. Code 12. */
TOVEM_API TovemBool TOVEM_CALL _DownloadTaretbl(TovemHandle device, const char* file);
/* Sale messages from the host file to the scale. Code 13. */
TOVEM_API TovemBool TOVEM_CALL _DownloadSalemessage(TovemHandle device, const char* file);
/* Text messages from the host file to the scale. Code 14. */
TOVEM_API TovemBool TOVEM_CALL _DownloadTextmessage(TovemHandle device, const char* file);
/* Hotkeys and key events from the host file to the scale. Code 15. */
TOVEM_API TovemBool TOVEM_CALL _DownloadHotkey(TovemHandle device, const char* file);
/* Ingredients from the host file to the scale. Code 16. */
TOVEM_API TovemBool TOVEM_CALL _DownloadIngredients(TovemHandle device, const char* file);
/* Custom barcode layouts from the host file to the scale. Code 17. */
TOVEM_API TovemBool TOVEM_CALL _DownloadCustomBarcode(TovemHandle device, const char* file);
/* System parameters from the host file to the scale. Code 18. */
TOVEM_API TovemBool TOVEM_CALL _DownloadSystem(TovemHandle device, const char* file);
/* Nutrition tables from the host file to the scale. Code 19. */
TOVEM_API TovemBool TOVEM_CALL _DownloadNutrition(TovemHandle device, const char* file);
/* Nutrition elements from the host file to the scale. Code 22. */
TOVEM_API TovemBool TOVEM_CALL _DownloadNutritionInfo(TovemHandle device, const char* file);
/* Weight unit names from the host file to the scale. Code 23. */
TOVEM_API TovemBool TOVEM_CALL _DownloadWeightUnit(TovemHandle device, const char* file);
/* Advertising lines from the host file to the scale. Code 24. */
TOVEM_API TovemBool TOVEM_CALL _DownloadAdvertising(TovemHandle device, const char* file);
/* Sends the image files of a folder to the scale. Code 25. */
TOVEM_API TovemBool TOVEM_CALL _DownloadImageDir(TovemHandle device, const char* file);
/* System parameters from the scale into the host file. Code 26. */
TOVEM_API TovemBool TOVEM_CALL _UploadSystem(TovemHandle device, const char* file);
/* Custom barcode layouts from the scale into the host file. Code 27. */
TOVEM_API TovemBool TOVEM_CALL _UploadCustomBarcode(TovemHandle device, const char* file);
/* Ingredients from the scale into the host file. Code 28. */
TOVEM_API TovemBool TOVEM_CALL _UploadIngredients(TovemHandle device, const char* file);
/* Hotkeys from the scale into the host file. Code 29. */
TOVEM_API TovemBool TOVEM_CALL _UploadHotkey(TovemHandle device, const char* file);
/* Text messages from the scale into the host file. Code 30. */
TOVEM_API TovemBool TOVEM_CALL _UploadTextmessage(TovemHandle device, const char* file);
/* Sale messages from the scale into the host file. Code 31. */
TOVEM_API TovemBool TOVEM_CALL _UploadSalemessage(TovemHandle device, const char* file);
/* Tares from the scale into the host file. Code 32. */
TOVEM_API TovemBool TOVEM_CALL _UploadTaretbl(TovemHandle device, const char* file);
/* Traceability records from the scale into the host file. Code 33. */
TOVEM_API TovemBool TOVEM_CALL _UploadTraceability(TovemHandle device, const char* file);
/* Origins from the scale into the host file. Code 34. */
TOVEM_API TovemBool TOVEM_CALL _UploadOrigin(TovemHandle device, const char* file);
/* Cutting halls from the scale into the host file. Code 35. */
TOVEM_API TovemBool TOVEM_CALL _UploadCuttinghall(TovemHandle device, const char* file);
/* Slaughterhouses from the scale into the host file. Code 36. */
TOVEM_API TovemBool TOVEM_CALL _UploadSlaughterHouse(TovemHandle device, const char* file);
/* Countries from the scale into the host file. Code 37. */
TOVEM_API TovemBool TOVEM_CALL _UploadCountry(TovemHandle device, const char* file);
/* Groups from the scale into the host file. Code 38. */
TOVEM_API TovemBool TOVEM_CALL _UploadGroup(TovemHandle device, const char* file);
/* Departments from the scale into the host file. Code 39. */
TOVEM_API TovemBool TOVEM_CALL _UploadDepartment(TovemHandle device, const char* file);
/* Time discounts from the scale into the host file. Code 40. */
TOVEM_API TovemBool TOVEM_CALL _UploadDiscount(TovemHandle device, const char* file);
/* PLU items from the scale into the host file. Code 41. */
TOVEM_API TovemBool TOVEM_CALL _UploadPLUData(TovemHandle device, const char* file);
/* Nutrition tables from the scale into the host file. Code 42. */
TOVEM_API TovemBool TOVEM_CALL _UploadNutrition(TovemHandle device, const char* file);
/* Nutrition elements from the scale into the host file. Code 43. */
TOVEM_API TovemBool TOVEM_CALL _UploadNutritionInfo(TovemHandle device, const char* file);
/* Writes the scale's image files into the folder. Code 44. */
TOVEM_API TovemBool TOVEM_CALL _UploadImageDir(TovemHandle device, const char* file);
/* Label advertisements from the scale into the host file. Code 46. */
TOVEM_API TovemBool TOVEM_CALL _UploadLabAd(TovemHandle device, const char* file);
/* The receipt head text from the scale into the host file. Code 47. */
TOVEM_API TovemBool TOVEM_CALL _UploadHead(TovemHandle device, const char* file);
/* The receipt foot text from the scale into the host file. Code 48. */
TOVEM_API TovemBool TOVEM_CALL _UploadFoot(TovemHandle device, const char* file);
/* The China traceability database and its map from the host file to the scale. Code 49. */
TOVEM_API TovemBool TOVEM_CALL _Download_Ch_Trace(TovemHandle device, const char* file);
/* The China trace-site names from the host file to the scale. Code 50. */
TOVEM_API TovemBool TOVEM_CALL _Download_Ch_Origin(TovemHandle device, const char* file);
/* The China business entities from the host file to the scale. Code 51. */
TOVEM_API TovemBool TOVEM_CALL _Download_Ch_Busent(TovemHandle device, const char* file);
/* The China markets from the host file to the scale. Code 52. */
TOVEM_API TovemBool TOVEM_CALL _Download_Ch_Market(TovemHandle device, const char* file);
/* The model configuration's scale list from the scale into the host file. Code 55. */
TOVEM_API TovemBool TOVEM_CALL _RX4_SCALE_UPLOAD(TovemHandle device, const char* file);
/* Names no task: false, and a completion with false in multithread mode. Code 56. */
TOVEM_API TovemBool TOVEM_CALL _RX4_SCALE_CHECK(TovemHandle device, const char* file);
/* Sends the model configuration, with its conflict check, from a scale-list file. Code 57. */
TOVEM_API TovemBool TOVEM_CALL _RX4_SCALE_DOWNLOAD(TovemHandle device, const char* file);

/* Tasks without a file: (device). */
/* Clears the scale's PLU table. Code 20. */
TOVEM_API TovemBool TOVEM_CALL _ClearPLUData(TovemHandle device);
/* Clears the scale's messages. Code 21. */
TOVEM_API TovemBool TOVEM_CALL _ClearMessageData(TovemHandle device);
/* Deletes the scale's China trace-site names. Code 53. */
TOVEM_API TovemBool TOVEM_CALL _Delete_Ch_Origin(TovemHandle device);
/* Clears the scale's China traceability database. Code 54. */
TOVEM_API TovemBool TOVEM_CALL _Delete_Ch_Trace(TovemHandle device);

/* Raw task codes: (device, code, file); only the low 16 bits of the code are read. */
/* Runs the task of that code, or sends the file as that VIRI command where the scale kind takes it. */
TOVEM_API TovemBool TOVEM_CALL _Download(TovemHandle device, int32_t code, const char* file);
/* The same as _Download. */
TOVEM_API TovemBool TOVEM_CALL _DownloadFont(TovemHandle device, int32_t code, const char* file);

/* Label-file tasks: (device, label number, file). */
/* The label format of the label from the file to the scale. Code 60. */
TOVEM_API TovemBool TOVEM_CALL _DownloadLabelFormat(TovemHandle device, int32_t labelno, const char* file);
/* The background map of the label from the file to the scale. Code 61. */
TOVEM_API TovemBool TOVEM_CALL _DownloadLabelBakMap(TovemHandle device, int32_t labelno, const char* file);
/* The background and element data of the label from the file to the scale. Code 62. */
TOVEM_API TovemBool TOVEM_CALL _DownloadLabelBakMapData(TovemHandle device, int32_t labelno, const char* file);
/* The background and element data of the label from the scale into the file. Code 63. */
TOVEM_API TovemBool TOVEM_CALL _UploadLabelBakMapData(TovemHandle device, int32_t labelno, const char* file);

/* (device, totals file, sale-lines file, payments file) the sales log from the scale into the three files. Code 45. */
TOVEM_API TovemBool TOVEM_CALL _UploadAccount(TovemHandle device, const char* totals, const char* lines,
                                              const char* payments);
/* (device, firmware file) the firmware image to the scale; progress from its status records and a completion with its final status, then in multithread mode the worker's. Code 255. */
TOVEM_API TovemBool TOVEM_CALL _Downloadprogramme(TovemHandle device, const char* file);
/* (device, zip file) a full backup of the scale's data into one zip archive. Code 254. */
TOVEM_API TovemBool TOVEM_CALL _BackUp(TovemHandle device, const char* file);

#ifdef __cplusplus
/* Pointer type of an export looked up at run time: TOVEM_FN(_AddDevice). */
#define TOVEM_FN(name) decltype(&name)
#endif

#endif /* TOVEM_API_H */
