#include "scale_comm/firmware_file.h"

#include <fstream>
#include <iterator>

#include "platform/byte_order.h"

namespace tovem {
namespace {

constexpr char kUpdateName[] = "UPDATE8K";

// Width bytes from at, zero where the data ends: missing bytes read as zero.
std::vector<uint8_t> Window(const std::vector<uint8_t>& b, size_t at, size_t width) {
  std::vector<uint8_t> w(width, 0);
  for (size_t i = 0; i < width && at + i < b.size(); ++i) w[i] = b[at + i];
  return w;
}

bool IsUpdateName(const std::string& name) {
  if (name.size() != sizeof kUpdateName - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kUpdateName[i]) return false;
  }
  return true;
}

}  // namespace

uint8_t TProgramk517::Analyse() {
  Part1.clear();
  Part2.clear();
  update_file_ = false;

  std::ifstream in(SourceFile, std::ios::binary);
  if (!in) throw FirmwareFileError("cannot open the firmware file " + SourceFile);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FirmwareFileError("cannot read the firmware file " + SourceFile);

  // A file shorter than the header reads as one padded with zeros.
  const std::vector<uint8_t> header = Window(file, 0, kHeaderSize);
  TFieldValue name, length;
  int32_t pos = 0;
  encoder_.DecodeFrom(fcText, header, pos, 16, 0, name);
  if (IsUpdateName(name.Text())) {
    // Part 1's length, 32-bit big-endian at 18. A length with its top bit
    // set reads as negative and never fits.
    pos = 18;
    if (!encoder_.DecodeFrom(fcInteger, header, pos, 4, 0, length) || length.Number() < 0 ||
        file.size() < kHeaderSize || length.Number() > static_cast<double>(file.size() - kHeaderSize))
      throw FirmwareFileError("the firmware file's first part reaches past its end");
    const size_t part1 = static_cast<size_t>(length.Number());
    update_file_ = true;
    Part1.assign(file.begin() + kHeaderSize, file.begin() + kHeaderSize + part1);
    Part2.assign(file.begin() + kHeaderSize + part1, file.end());
  } else {
    Part2 = std::move(file);
  }

  uint8_t result = kFirmwareAnalysed;
  if (!CheckImage(Part2)) result |= kFirmwarePart2Bad;
  if (!CheckImage(Part1)) result |= kFirmwarePart1Bad;
  return result;
}

bool TProgramk517::CheckImage(const std::vector<uint8_t>& part) const {
  // The page count, signed: a negative one ends the image before its
  // checked area and so leaves nothing summed.
  TFieldValue count;
  int32_t pos = 0;
  if (!encoder_.DecodeFrom(fcInteger, Window(part, kUncheckedSize, 2), pos, 2, 0, count)) return false;
  const int64_t pages = static_cast<int64_t>(count.Number());
  const int64_t n = pages * static_cast<int64_t>(kPageSize) - static_cast<int64_t>(kUncheckedSize);

  uint32_t sum = 0;
  size_t stored = kUncheckedSize;
  if (n >= 3) {
    // Never sum past the part: a count larger than the part is no image.
    if (kUncheckedSize + static_cast<uint64_t>(n) > part.size()) return false;
    size_t end = kUncheckedSize + static_cast<size_t>(n) - 2;
    for (size_t i = kUncheckedSize; i < end; ++i) sum += part[i];
    stored = end;
  }
  const std::vector<uint8_t> stored_sum = Window(part, stored, 2);
  return platform::LoadLe16(stored_sum.data()) == (sum & 0xFFFF);
}

void TProgramk517::SaveImage(const std::string& FileName) const {
  if (Part2.empty()) return;
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Part2.data()), static_cast<std::streamsize>(Part2.size()));
  out.close();
  if (!out) throw FirmwareFileError("cannot write the firmware image " + FileName);
}

bool PatchChecksum(std::vector<uint8_t>& image) {
  size_t n = image.size();
  if (n < 2 || image[n - 2] != 0 || image[n - 1] != 0) return false;
  uint32_t sum = ByteSum(image);
  platform::StoreLe16(&image[n - 2], sum);
  return true;
}

uint32_t ByteSum(const std::vector<uint8_t>& image) {
  uint32_t sum = 0;
  for (uint8_t b : image) sum += b;
  return sum;
}

}  // namespace tovem
