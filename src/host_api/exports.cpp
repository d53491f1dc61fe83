// The library's exported functions. Each is a thin adapter inside one
// exception barrier: it copies its string arguments (null reads as empty),
// masks its numeric arguments as the host interface defines them, calls one
// facade operation and turns the result into a 32-bit BOOL (-1 or 0) or a
// per-thread text. Nothing thrown inside ever reaches the host.
#define TOVEM_BUILDING_LIBRARY
#include "host_api/public/tovem_api.h"

#include <string>

#include "data/task_codes.h"
#include "host_api/device_file.h"
#include "host_api/library.h"
#include "host_api/library_hooks.h"
#include "host_api/xls_export.h"
#include "scale_comm/device_item.h"

namespace {

using tovem::TDevicefile;

// Keeps the load and unload hooks in the shared library.
[[maybe_unused]] __attribute__((used)) void (*const kKeepHooks)() = &tovem::KeepLibraryHooks;

// Building a std::string from a null pointer is undefined, hence the test. The copy also lets a
// queued task keep the text after the host has released its buffer.
std::string Text(const char* p) { return p ? std::string(p) : std::string(); }

// The condition groups as (facade && body) ? -1 : 0, so without a facade the body is not run and
// the host gets 0. The catch must take everything, because an exception leaving a noexcept
// function ends the process.
template <class Body>
TovemBool BoolExport(Body&& body) noexcept {
  try {
    TDevicefile* facade = tovem::Devicefile();
    return facade && body(*facade) ? -1 : 0;
  } catch (...) {
    return 0;
  }
}

// Without a facade the call does nothing, and the host is not told, as there is no result to carry
// it.
template <class Body>
void VoidExport(Body&& body) noexcept {
  try {
    if (TDevicefile* facade = tovem::Devicefile()) body(*facade);
  } catch (...) {
  }
}

// The body's string is a temporary, so KeepResultText has to hold the text for the pointer to stay
// usable after the return. The "NULL" literal lives as long as the library and needs no keeping.
template <class Body>
const char* TextExport(tovem::TResultText which, Body&& body) noexcept {
  try {
    TDevicefile* facade = tovem::Devicefile();
    if (!facade) return "NULL";
    return tovem::KeepResultText(which, body(*facade));
  } catch (...) {
    return "NULL";
  }
}

}  // namespace

// ---------------------------------------------------------------- registration and settings

TovemHandle TOVEM_CALL _AddDevice(const char* machineid) {
  // Has its own barrier because it returns a handle; 0 means that no device was registered.
  // Calling it again with the same current machine id yields the same handle.
  try {
    TDevicefile* facade = tovem::Devicefile();
    return facade ? facade->AddDevice(Text(machineid)).AppHandle() : 0;
  } catch (...) {
    return 0;
  }
}

void TOVEM_CALL _Config(TovemHandle device, const char* host, const char* commname, const char* machineid,
                        int32_t baudrate, int32_t mode, TProgressCallback progress, TErrorCallback error,
                        TCompleteCallback complete) {
  VoidExport([&](TDevicefile& f) {
    // The callbacks are replaced first, whether or not the handle is known.
    f.SetCallbacks(progress, error, complete);
    // Only the low 8 bits of the mode count: 0x0103 is taken as 3, and -1 as 255. Nothing here
    // checks that the result is a known mode.
    f.Config(device, Text(host), Text(commname), Text(machineid), baudrate,
             static_cast<tovem::TCommunicationMode>(static_cast<uint32_t>(mode) & 0xFFu));
  });
}

// Only the low 16 bits decide: 1 and -1 switch the mode on, while 0 and 0x10000 switch it off. The
// facade is not used in the body, but the call has no effect unless one exists.
void TOVEM_CALL _Multithread(int32_t on) {
  VoidExport([&](TDevicefile&) { tovem::SetMultithreadMode((static_cast<uint32_t>(on) & 0xFFFFu) != 0); });
}

// An unknown handle is ignored. The call does not wait for a single-thread task, so another thread
// can use it to cancel one.
void TOVEM_CALL _Cancel(TovemHandle device) {
  VoidExport([&](TDevicefile& f) { f.Cancel(device); });
}

// Returns a flag and not a position: -1 when the device is known and its work option is twWork.
// The answer 0 covers both an unknown id and a device that is not working.
TovemBool TOVEM_CALL _IndexOf(const char* machineid) {
  return BoolExport([&](TDevicefile& f) {
    tovem::TDeviceItem* device = f.FindDevice(Text(machineid));
    return device && device->workoption() == tovem::twWork;
  });
}

// Blocks until the test is over, even in multithread mode. For a known device the outcome also
// arrives through the completion callback, before this function returns.
TovemBool TOVEM_CALL _Connection(TovemHandle device) {
  return BoolExport([&](TDevicefile& f) { return f.Connection(device); });
}

// An unknown handle gives the text "NULL" and not a null pointer, so the host must compare the
// text.
const char* TOVEM_CALL _GetStatusInfo(TovemHandle device) {
  return TextExport(tovem::TResultText::StatusInfo, [&](TDevicefile& f) { return f.GetStatusInfo(device); });
}

// Works in the caller's thread and waits for the run lock, so it can block behind a single-thread
// task of another device. It gives "NULL" at once when called from a callback of such a task on
// the same thread.
const char* TOVEM_CALL _UploadLabelMap(TovemHandle device) {
  return TextExport(tovem::TResultText::LabelMap, [&](TDevicefile& f) { return f.UploadLabelMap(device); });
}

void TOVEM_CALL _DeviceConfig(int32_t) {}

void TOVEM_CALL _Detectenable(int32_t) {}

// Needs no device, but still returns 0 when the library has no facade.
TovemBool TOVEM_CALL _ExportFileToXls(const char* file) {
  return BoolExport([&](TDevicefile&) { return tovem::ExportFileToXls(Text(file)); });
}

// ---------------------------------------------------------------- tasks

#define TOVEM_FILE_TASK(name, code)                                                            \
  TovemBool TOVEM_CALL name(TovemHandle device, const char* file) {                            \
    return BoolExport([&](TDevicefile& f) { return f.RunTask(device, tovem::code, Text(file)); }); \
  }

// These functions differ only in their task code. In single-thread mode the return value is the
// task's result. In multithread mode, the facade's initial setting, it is 0 even when the task was
// queued, so the host must take the outcome from its callbacks.
TOVEM_FILE_TASK(_DownloadPLUData, tcDownloadPLUData)
TOVEM_FILE_TASK(_DownloadDiscount, tcDownloadDiscount)
TOVEM_FILE_TASK(_DownloadDepartment, tcDownloadDepartment)
TOVEM_FILE_TASK(_DownloadGroup, tcDownloadGroup)
TOVEM_FILE_TASK(_DownloadCountry, tcDownloadCountry)
TOVEM_FILE_TASK(_DownloadLabelAd, tcDownloadLabelAd)
TOVEM_FILE_TASK(_DownloadHead, tcDownloadHead)
TOVEM_FILE_TASK(_DownloadFoot, tcDownloadFoot)
TOVEM_FILE_TASK(_DownloadSlaughterHouse, tcDownloadSlaughterHouse)
TOVEM_FILE_TASK(_DownloadCuttinghall, tcDownloadCuttinghall)
TOVEM_FILE_TASK(_DownloadOrigin, tcDownloadOrigin)
TOVEM_FILE_TASK(_DownloadTraceability, tcDownloadTraceability)
TOVEM_FILE_TASK(_DownloadTaretbl, tcDownloadTaretbl)
TOVEM_FILE_TASK(_DownloadSalemessage, tcDownloadSalemessage)
TOVEM_FILE_TASK(_DownloadTextmessage, tcDownloadTextmessage)
TOVEM_FILE_TASK(_DownloadHotkey, tcDownloadHotkey)
TOVEM_FILE_TASK(_DownloadIngredients, tcDownloadIngredients)
TOVEM_FILE_TASK(_DownloadCustomBarcode, tcDownloadCustomBarcode)
TOVEM_FILE_TASK(_DownloadSystem, tcDownloadSystem)
TOVEM_FILE_TASK(_DownloadNutrition, tcDownloadNutrition)
TOVEM_FILE_TASK(_DownloadNutritionInfo, tcDownloadNutritionInfo)
TOVEM_FILE_TASK(_DownloadWeightUnit, tcDownloadWeightUnit)
TOVEM_FILE_TASK(_DownloadAdvertising, tcDownloadAdvertising)
TOVEM_FILE_TASK(_DownloadImageDir, tcDownloadImageDir)
TOVEM_FILE_TASK(_UploadSystem, tcUploadSystem)
TOVEM_FILE_TASK(_UploadCustomBarcode, tcUploadCustomBarcode)
TOVEM_FILE_TASK(_UploadIngredients, tcUploadIngredients)
TOVEM_FILE_TASK(_UploadHotkey, tcUploadHotkey)
TOVEM_FILE_TASK(_UploadTextmessage, tcUploadTextmessage)
TOVEM_FILE_TASK(_UploadSalemessage, tcUploadSalemessage)
TOVEM_FILE_TASK(_UploadTaretbl, tcUploadTaretbl)
TOVEM_FILE_TASK(_UploadTraceability, tcUploadTraceability)
TOVEM_FILE_TASK(_UploadOrigin, tcUploadOrigin)
TOVEM_FILE_TASK(_UploadCuttinghall, tcUploadCuttinghall)
TOVEM_FILE_TASK(_UploadSlaughterHouse, tcUploadSlaughterHouse)
TOVEM_FILE_TASK(_UploadCountry, tcUploadCountry)
TOVEM_FILE_TASK(_UploadGroup, tcUploadGroup)
TOVEM_FILE_TASK(_UploadDepartment, tcUploadDepartment)
TOVEM_FILE_TASK(_UploadDiscount, tcUploadDiscount)
TOVEM_FILE_TASK(_UploadPLUData, tcUploadPLUData)
TOVEM_FILE_TASK(_UploadNutrition, tcUploadNutrition)
TOVEM_FILE_TASK(_UploadNutritionInfo, tcUploadNutritionInfo)
TOVEM_FILE_TASK(_UploadImageDir, tcUploadImageDir)
TOVEM_FILE_TASK(_UploadLabAd, tcUploadLabAd)
TOVEM_FILE_TASK(_UploadHead, tcUploadHead)
TOVEM_FILE_TASK(_UploadFoot, tcUploadFoot)
TOVEM_FILE_TASK(_Download_Ch_Trace, tcDownloadChTrace)
TOVEM_FILE_TASK(_Download_Ch_Origin, tcDownloadChOrigin)
TOVEM_FILE_TASK(_Download_Ch_Busent, tcDownloadChBusent)
TOVEM_FILE_TASK(_Download_Ch_Market, tcDownloadChMarket)
TOVEM_FILE_TASK(_RX4_SCALE_UPLOAD, tcRX4ScaleUpload)
TOVEM_FILE_TASK(_RX4_SCALE_CHECK, tcRX4ScaleCheck)
TOVEM_FILE_TASK(_RX4_SCALE_DOWNLOAD, tcRX4ScaleDownload)

#define TOVEM_PLAIN_TASK(name, code)                                                              \
  TovemBool TOVEM_CALL name(TovemHandle device) {                                                 \
    return BoolExport([&](TDevicefile& f) { return f.RunTask(device, tovem::code, std::string()); }); \
  }

TOVEM_PLAIN_TASK(_ClearPLUData, tcClearPLUData)
TOVEM_PLAIN_TASK(_ClearMessageData, tcClearMessageData)
TOVEM_PLAIN_TASK(_Delete_Ch_Origin, tcDeleteChOrigin)
TOVEM_PLAIN_TASK(_Delete_Ch_Trace, tcDeleteChTrace)

TovemBool TOVEM_CALL _Download(TovemHandle device, int32_t code, const char* file) {
  // The host names the task by number. The cast turns a negative number into a large unsigned one,
  // -1 into 0xFFFFFFFF, before TaskCodeFromHost maps it to a task code.
  return BoolExport([&](TDevicefile& f) {
    return f.RunTask(device, tovem::TaskCodeFromHost(static_cast<uint32_t>(code)), Text(file));
  });
}

// Takes the same path as _Download: the number passed in decides which task runs, and nothing here
// limits it to fonts.
TovemBool TOVEM_CALL _DownloadFont(TovemHandle device, int32_t code, const char* file) {
  return BoolExport([&](TDevicefile& f) {
    return f.RunTask(device, tovem::TaskCodeFromHost(static_cast<uint32_t>(code)), Text(file));
  });
}

// The label number is handed on unmasked, unlike the mode arguments above. As with the file tasks,
// 0 in multithread mode does not mean that the task was refused.
TovemBool TOVEM_CALL _DownloadLabelFormat(TovemHandle device, int32_t labelno, const char* file) {
  return BoolExport([&](TDevicefile& f) { return f.DownloadLabelFormat(device, labelno, Text(file)); });
}

TovemBool TOVEM_CALL _DownloadLabelBakMap(TovemHandle device, int32_t labelno, const char* file) {
  return BoolExport([&](TDevicefile& f) { return f.DownloadLabelBakMap(device, labelno, Text(file)); });
}

TovemBool TOVEM_CALL _DownloadLabelBakMapData(TovemHandle device, int32_t labelno, const char* file) {
  return BoolExport([&](TDevicefile& f) { return f.DownloadLabelBakMapData(device, labelno, Text(file)); });
}

// Follows the same route as the three label downloads and differs from them in the operation and
// task code that the facade chooses.
TovemBool TOVEM_CALL _UploadLabelBakMapData(TovemHandle device, int32_t labelno, const char* file) {
  return BoolExport([&](TDevicefile& f) { return f.UploadLabelBakMapData(device, labelno, Text(file)); });
}

// The order of the three paths matters, as they are stored on the device by position. A null path
// becomes an empty text and does not stop the task.
TovemBool TOVEM_CALL _UploadAccount(TovemHandle device, const char* totals, const char* lines,
                                    const char* payments) {
  return BoolExport(
      [&](TDevicefile& f) { return f.UploadAccount(device, Text(totals), Text(lines), Text(payments)); });
}

// A queued firmware task does not mark the device busy in advance, so _IndexOf can still answer 0
// while it waits for its turn.
TovemBool TOVEM_CALL _Downloadprogramme(TovemHandle device, const char* file) {
  return BoolExport([&](TDevicefile& f) { return f.Downloadprogramme(device, Text(file)); });
}

// An ordinary file task under the facade's own name for it; the result follows the same rules as
// for the functions made by the macros.
TovemBool TOVEM_CALL _BackUp(TovemHandle device, const char* file) {
  return BoolExport([&](TDevicefile& f) { return f.BackUp(device, Text(file)); });
}
