#pragma once
// Reader of a firmware file: a plain image, or a two-part update file that
// starts with a 256-byte header named "UPDATE8K". It splits the file into
// its parts and checks each part's image sum.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/tovemencode.h"

namespace tovem {

// Bits of the analysis result.
constexpr uint8_t kFirmwareAnalysed = 0x80;
constexpr uint8_t kFirmwarePart2Bad = 0x01;
constexpr uint8_t kFirmwarePart1Bad = 0x02;

// A firmware file that cannot be read, or whose header gives a part 1
// reaching past the end of the file.
class FirmwareFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TProgramk517 {
 public:
  static constexpr size_t kHeaderSize = 256;
  static constexpr size_t kUncheckedSize = 8192;  // an image's checked area starts here
  static constexpr size_t kPageSize = 256;

  TProgramk517() = default;
  virtual ~TProgramk517() = default;

  std::string SourceFile;
  std::vector<uint8_t> Part1;
  std::vector<uint8_t> Part2;

  // Reads SourceFile and fills the parts; 0x80 plus 0x01 when part 2 fails
  // its check and 0x02 when part 1 does. Throws FirmwareFileError.
  virtual uint8_t Analyse();

  // True when the last analysed file carried the "UPDATE8K" header. A
  // downloader needs it to tell a two-part file that failed its check (never
  // to be sent whole) from a plain image.
  bool IsUpdateFile() const { return update_file_; }

  // The image check of one part. The page count at 8192 (16-bit big-endian,
  // signed) says where the image ends, at pages * 256; its last two bytes
  // hold the 16-bit sum of the bytes from 8192 up to them, low byte first.
  // A part of at most 8192 bytes passes; a page count reaching past the end
  // of the part fails.
  bool CheckImage(const std::vector<uint8_t>& part) const;

  // Writes Part2 to the file when it is not empty; nothing otherwise.
  // Throws FirmwareFileError when the file cannot be written.
  void SaveImage(const std::string& FileName) const;

 private:
  bool update_file_ = false;
  TTovemencode encoder_;
};

// The 16-bit sum of all bytes, written over the image's last two bytes (low
// byte first) when both are zero. True when it patched them.
bool PatchChecksum(std::vector<uint8_t>& image);

// The sum of all bytes, 32-bit.
uint32_t ByteSum(const std::vector<uint8_t>& image);

}  // namespace tovem
