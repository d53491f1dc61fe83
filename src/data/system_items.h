#pragma once
// The scale's system parameters: one 256-byte image in which each parameter
// has a fixed address and a width of one byte (a binary value) or two (four
// decimal digits). The host gives lines of number, address, value and
// width; an uploaded image becomes lines of address and value.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/datakind_table.h"

namespace tovem {

class TSystemitem : public TKindItem<TSystemitem> {
 public:
  static const TKindTable<TSystemitem>& Table();

  // Len bytes: a 1-byte binary value, or 4 decimal digits in 2 bytes;
  // nothing for any other width. The download offsets are the image's.
  bool EncodeRecord(std::vector<uint8_t>& Buffer) override;

  int32_t Id = 0;  // from the host file, not in the image
  int32_t Adr = 0;
  int32_t Val = 0;
  int32_t Len = 0;
};

class TSystemitems : public TKindCollection<TSystemitem> {
 public:
  static constexpr int32_t kImageSize = 256;
  // An uploaded image must reach the last parameter read (address 253).
  static constexpr int32_t kShortestUpload = 254;

  // The image from the parameters in file order (also BuildRecords, which
  // needs no device information), a later one at the same
  // address overwriting an earlier one; no parameters give 256 zero bytes.
  // False, with an empty image, when a parameter does not fit: a value that
  // would wrap in its bytes (1 byte 0-255 after the address's offset, 2
  // bytes 0-9999) or an address outside the image. Widths other than 1
  // and 2 are ignored.
  bool BuildSystemImage();
  // The 241 parameters of an uploaded image (also LoadRecords), addresses 7 to 253. False when
  // the image is shorter than 254 bytes (nothing is read) or a two-byte
  // parameter holds other than decimal digits (the ones before it stay).
  bool ParseSystemImage(std::span<const uint8_t> Source);
};

}  // namespace tovem
