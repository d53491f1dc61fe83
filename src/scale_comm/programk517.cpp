#include "scale_comm/programk517.h"

#include <fstream>
#include <iterator>

namespace tovem {
namespace {

constexpr char kUpdateName[] = "UPDATE8K";

uint8_t ByteAt(const std::vector<uint8_t>& b, size_t at) { return at < b.size() ? b[at] : 0; }

// The header's name field as text: it ends at the first zero byte, and a
// byte 0x01 reads as a blank.
std::string HeaderName(const std::vector<uint8_t>& file) {
  std::string name;
  for (size_t i = 0; i < 16; ++i) {
    uint8_t c = ByteAt(file, i);
    if (c == 0) break;
    name.push_back(c == 0x01 ? ' ' : static_cast<char>(c));
  }
  return name;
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

  if (IsUpdateName(HeaderName(file))) {
    // Part 1's length, 32-bit big-endian at 18. A length with its top bit
    // set is negative as the header's integers are read, and so never fits.
    uint32_t length = static_cast<uint32_t>(ByteAt(file, 18)) << 24 |
                      static_cast<uint32_t>(ByteAt(file, 19)) << 16 |
                      static_cast<uint32_t>(ByteAt(file, 20)) << 8 | ByteAt(file, 21);
    if ((length & 0x80000000u) != 0 || file.size() < kHeaderSize ||
        length > file.size() - kHeaderSize)
      throw FirmwareFileError("the firmware file's first part reaches past its end");
    update_file_ = true;
    Part1.assign(file.begin() + kHeaderSize, file.begin() + kHeaderSize + length);
    Part2.assign(file.begin() + kHeaderSize + length, file.end());
  } else {
    Part2 = std::move(file);
  }

  uint8_t result = kFirmwareAnalysed;
  if (!CheckImage(Part2)) result |= kFirmwarePart2Bad;
  if (!CheckImage(Part1)) result |= kFirmwarePart1Bad;
  return result;
}

bool TProgramk517::CheckImage(const std::vector<uint8_t>& part) {
  uint8_t high = ByteAt(part, kUncheckedSize);
  uint8_t low = ByteAt(part, kUncheckedSize + 1);
  // Signed page count: any count with the top bit set is negative, ends the
  // image before its checked area and so leaves nothing summed.
  int64_t pages = (high & 0x80) ? -1 : (high << 8 | low);
  int64_t n = pages * static_cast<int64_t>(kPageSize) - static_cast<int64_t>(kUncheckedSize);

  uint32_t sum = 0;
  size_t stored = kUncheckedSize;
  if (n >= 3) {
    // Never sum past the part: a count larger than the part is no image.
    if (kUncheckedSize + static_cast<uint64_t>(n) > part.size()) return false;
    size_t end = kUncheckedSize + static_cast<size_t>(n) - 2;
    for (size_t i = kUncheckedSize; i < end; ++i) sum += part[i];
    stored = end;
  }
  return ByteAt(part, stored) == (sum & 0xFF) && ByteAt(part, stored + 1) == ((sum >> 8) & 0xFF);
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
  image[n - 2] = static_cast<uint8_t>(sum);
  image[n - 1] = static_cast<uint8_t>(sum >> 8);
  return true;
}

uint32_t ByteSum(const std::vector<uint8_t>& image) {
  uint32_t sum = 0;
  for (uint8_t b : image) sum += b;
  return sum;
}

}  // namespace tovem
