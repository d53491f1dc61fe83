#pragma once
// Byte vectors written the way layouts are read: "04 D2".
#include "hex_bytes.h"

namespace testhex {

inline std::vector<uint8_t> Bytes(std::string_view hex) { return tovem::testing::HexBytes(hex); }

inline std::string Hex(const std::vector<uint8_t>& bytes) { return tovem::testing::HexText(bytes); }

}  // namespace testhex
