/*
 * Turns the list of scales a device reports into items, and turns items back into the small file
 * sent to the device. ParseScaleList fills the collection from raw bytes; BuildTransfer reads only
 * the items' names and leaves header and body in Stream. The two meet only in the items, which may
 * equally come from host lines through the table. Stream is emptied before each build, so a failed
 * build never leaves an earlier transfer behind.
 */
#include "data/scale_list.h"
#include "platform/immortal.h"

#include <algorithm>
#include <vector>

#include "data/datakind_route.h"
#include "platform/text.h"

namespace tovem {

namespace {

// Null marks an unknown mode, which BuildTransfer turns into false before it builds anything.
const char* TargetOf(int32_t mode) {
  switch (mode) {
    case 1: return "/scale_conflict.dat";
    case 2: return "/scale_conflict.log";
    case 3: return "/scale_config.dat";
    default: return nullptr;
  }
}

}  // namespace

const TKindTable<TRX4_Item>& TRX4_Item::Table() {
  using namespace kind;
  using T = TRX4_Item;
  // Only the names come from the host; the scale's list brings the rest.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>("scale list", 0,
                                {
                                    {"ScaleName", Prop<&T::ScaleName>(), NoRecord(), In(0).Trimmed(), Out(0)},
                                    {"Baudrate", Prop<&T::Baudrate>(), NoRecord(), NoIn(), Out(1)},
                                    {"ScaleType", Prop<&T::ScaleType>(), NoRecord(), NoIn(), Out(2)},
                                }); });
  return *table;
}

void TRX4_Items::ParseScaleList(std::span<const uint8_t> Source) {
  // The bytes are copied before Clear, so the parse does not depend on memory that emptying the
  // collection might touch.
  std::string text(Source.begin(), Source.end());
  Clear();
  size_t start = 0;
  // With <= a text ending in ';' gives one last empty entry, skipped below as blank; start then
  // passes the size and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    const size_t nul = entry.find('\0');
    if (nul != std::string::npos) entry.resize(nul);
    std::replace(entry.begin(), entry.end(), '\x01', ' ');
    if (platform::Trim(entry).empty()) continue;
    TSplitterTab fields;
    fields.Separator = ",";
    // Fields past the third are ignored, and the three kept are stored untrimmed.
    if (!fields.Split(entry) || fields.Fields.size() < 3) continue;
    TRX4_Item& item = Add();
    item.ScaleName = fields.Fields[0];
    item.Baudrate = fields.Fields[1];
    item.ScaleType = fields.Fields[2];
  }
}

bool TRX4_Items::BuildTransfer(int32_t Mode) {
  Stream.clear();
  const char* target = TargetOf(Mode);
  if (target == nullptr) return false;
  std::vector<uint8_t> header(static_cast<size_t>(kHeaderSize), 0);
  std::vector<uint8_t> body;
  if (Mode != 2) {
    if (Count() == 0) return false;
    for (int32_t i = 0; i < Count(); ++i) {
      const std::string& name = GetItem(i).ScaleName;
      body.insert(body.end(), name.begin(), name.end());
      body.push_back(0x0D);
      body.push_back(0x0A);
    }
    // The scale takes the list into a buffer of this size.
    if (body.size() > static_cast<size_t>(kBodySize)) return false;
    // The length goes high byte first: names AB and CDE with their line ends make 4 + 5 = 9 bytes,
    // so the header starts 00 00 00 09.
    const uint32_t length = static_cast<uint32_t>(body.size());
    header[0] = static_cast<uint8_t>(length >> 24);
    header[1] = static_cast<uint8_t>(length >> 16);
    header[2] = static_cast<uint8_t>(length >> 8);
    header[3] = static_cast<uint8_t>(length);
    header[4] = TTovemencode::Sum8(body);
  }
  // The target name follows the four length bytes and the sum, and its 64 bytes end the header at
  // 5 + 64 = 69. In mode 2 the first five bytes stay zero.
  int32_t pos = 5;
  TTovemencode codec;
  if (!codec.Encode(fcText, TFieldValue(target), header, pos, 64)) return false;
  Stream = std::move(header);
  Stream.insert(Stream.end(), body.begin(), body.end());
  return true;
}

TOVEM_DATA_KIND(ScaleList) {
  // The model-configuration tasks exchange their lists in steps of their
  // own (task_trace_viri.cpp), not by a routing row; the table holds host
  // columns only, no record, so it is not among the record tables.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "scale list",
      .Collection = kind::Holds<TRX4_Items>(),
  }; });
  return *entry;
}

}  // namespace tovem
