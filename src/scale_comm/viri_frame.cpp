#include "scale_comm/viri_frame.h"

namespace tovem {

THecrprotocol::THecrprotocol() : RevBuffer(kViriSplitBuffer, 0) {}

int32_t THecrprotocol::Pack(std::span<const uint8_t>, std::span<const uint8_t>, std::vector<uint8_t>& bytes) {
  bytes.clear();
  return 0;
}

bool THecrprotocol::Unpack(std::span<const uint8_t>) { return false; }

void THecrprotocol::LoadRaw(std::span<const uint8_t>) {}

void THecrprotocol::Assign(const THecrprotocol&) {}

THecrprotocol& THecrprotocols::Add() {
  items_.push_back(std::make_unique<THecrprotocol>());
  return *items_.back();
}

THecrprotocol& THecrprotocols::AddFrame(std::span<const uint8_t>) { return Add(); }

THecrprotocol& THecrprotocols::AddRaw(std::span<const uint8_t>) { return Add(); }

int THecrprotocols::SplitStream(std::span<const uint8_t>, size_t* position) {
  if (position) *position = 0;
  return 2;
}

std::string HexLogText(std::string_view prefix, std::span<const uint8_t>) { return std::string(prefix); }

}  // namespace tovem
