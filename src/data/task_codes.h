#pragma once
// The task codes that travel from the exports through the facade and the
// workers to the task runner. A code is an unsigned 16-bit number: the named
// values are what the exports pass; any other value is a raw command code
// that _Download or _DownloadFont hands on.
#include <cstdint>

namespace tovem {

enum TTaskCode : uint16_t {
  tcDownloadPLUData = 0,
  tcDownloadDiscount = 1,
  tcDownloadDepartment = 2,
  tcDownloadGroup = 3,
  tcDownloadCountry = 4,
  tcDownloadLabelAd = 5,
  tcDownloadHead = 6,
  tcDownloadFoot = 7,
  tcDownloadSlaughterHouse = 8,
  tcDownloadCuttinghall = 9,
  tcDownloadOrigin = 10,
  tcDownloadTraceability = 11,
  tcDownloadTaretbl = 12,
  tcDownloadSalemessage = 13,
  tcDownloadTextmessage = 14,
  tcDownloadHotkey = 15,
  tcDownloadIngredients = 16,
  tcDownloadCustomBarcode = 17,
  tcDownloadSystem = 18,
  tcDownloadNutrition = 19,
  tcClearPLUData = 20,
  tcClearMessageData = 21,
  tcDownloadNutritionInfo = 22,
  tcDownloadWeightUnit = 23,
  tcDownloadAdvertising = 24,
  tcDownloadImageDir = 25,
  tcUploadSystem = 26,
  tcUploadCustomBarcode = 27,
  tcUploadIngredients = 28,
  tcUploadHotkey = 29,
  tcUploadTextmessage = 30,
  tcUploadSalemessage = 31,
  tcUploadTaretbl = 32,
  tcUploadTraceability = 33,
  tcUploadOrigin = 34,
  tcUploadCuttinghall = 35,
  tcUploadSlaughterHouse = 36,
  tcUploadCountry = 37,
  tcUploadGroup = 38,
  tcUploadDepartment = 39,
  tcUploadDiscount = 40,
  tcUploadPLUData = 41,
  tcUploadNutrition = 42,
  tcUploadNutritionInfo = 43,
  tcUploadImageDir = 44,
  tcUploadAccount = 45,
  tcUploadLabAd = 46,
  tcUploadHead = 47,
  tcUploadFoot = 48,
  tcDownloadChTrace = 49,
  tcDownloadChOrigin = 50,
  tcDownloadChBusent = 51,
  tcDownloadChMarket = 52,
  tcDeleteChOrigin = 53,
  tcDeleteChTrace = 54,
  tcRX4ScaleUpload = 55,
  tcRX4ScaleCheck = 56,
  tcRX4ScaleDownload = 57,
  tcDownloadLabelFormat = 60,
  tcDownloadLabelBakMap = 61,
  tcDownloadLabelBakMapData = 62,
  tcUploadLabelBakMapData = 63,
  tcBackUp = 254,
  tcDownloadprogramme = 255,
};

// The older scales' dispatcher takes the label-file tasks as these codes
// plus the label number; they have the label slots 0 to 7. They are no task
// codes of the exports, but a host's _Download reaches them all the same.
inline constexpr uint16_t kBusLabelFormatCode = 7000;
inline constexpr uint16_t kBusLabelBakMapCode = 9000;
inline constexpr int32_t kBusLabelSlots = 8;

// Only the low 16 bits of a host's code argument are a task code.
constexpr TTaskCode TaskCodeFromHost(uint32_t raw) { return static_cast<TTaskCode>(raw & 0xFFFFu); }

}  // namespace tovem
