#pragma once
// The fixed-size records the cloud table library takes and gives back, one
// layout per table. They cross to a component outside the system, so every
// field is written and read at its byte offset (little-endian integers and
// doubles, length-prefixed texts), never by copying a struct.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovem {
class TPLUItem;
}

namespace tovem::cloud {

// Record sizes by table code.
constexpr int32_t kPLURecordSize = 1980;

// Table codes.
constexpr uint8_t kTablePLU = 0;

// Writes the fields of one record into a zero-filled span.
class TRecordWriter {
 public:
  explicit TRecordWriter(std::span<uint8_t> record) : record_(record) {}
  void Int32(size_t offset, int32_t value);
  void Int16(size_t offset, int16_t value);
  void Double(size_t offset, double value);
  // A length byte, then at most 255 bytes of the text as they stand.
  void Text(size_t offset, std::string_view text);
  // An integer as its decimal text.
  void DecimalText(size_t offset, int64_t value);

 private:
  std::span<uint8_t> record_;
};

// Reads the fields of one record.
class TRecordReader {
 public:
  explicit TRecordReader(std::span<const uint8_t> record) : record_(record) {}
  int32_t Int32(size_t offset) const;
  int16_t Int16(size_t offset) const;
  double Double(size_t offset) const;
  std::string Text(size_t offset) const;
  // The whole number a text field spells; 0 when it spells none.
  int32_t DecimalText(size_t offset) const;

 private:
  std::span<const uint8_t> record_;
};

// The PLU table's record.
void WritePLURecord(const TPLUItem& item, std::span<uint8_t> record);
void ReadPLURecord(std::span<const uint8_t> record, TPLUItem& item);

}  // namespace tovem::cloud
