#pragma once
// Small enumerations shared by the links, the device item and the task runner.
#include <cstdint>

namespace tovem {

// Device kind, found by identification every time a device is opened.
enum TScaleOption : uint8_t { soNULL = 0, soOLDKV9 = 1, soQ8KV9 = 2, soQ8NB6 = 3 };

// How a device is reached.
enum TCommunicationMode : uint8_t { cmUDP = 0, cmCOM = 1 };

// Which VIRI frame start byte a link speaks (0xAA or 0xAB).
enum TProtocolOption : uint8_t { poScale = 0, poOpBox = 1 };

// A VIRI command's direction; it decides which reply answers it.
enum TViriLinkStatus : uint8_t { ifDownload = 0, ifUpload = 1, ifConnection = 2, ifNULL = 3 };

// A device is idle or busy.
enum TThreadOption : uint8_t { twNULL = 0, twWork = 1 };

}  // namespace tovem
