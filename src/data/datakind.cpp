/*
 * Carries rows between host text files, items and the scale's record image for every kind. A text
 * load splits the file into Lines and has convertdata add an item per line, and BuildRecords then
 * encodes the items into Stream. The way back decodes records into items and writes them out
 * through FillLines. The collection owns its items, and each load frees the earlier ones first.
 * The file helpers at the end report failure by returning false.
 */
#include "data/datakind.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace tovem {

// ---------------------------------------------------------------- item

void TBaseobject::BindDevice(const TDeviceInformation& Info) {
  // Only the address is kept, so Info must outlive the item. The decimal places are copied, and a
  // later change to Info reaches them only through another binding.
  info_ = &Info;
  AmtRP = Info.AmtRP;
  QtyRP = Info.QtyRP;
  RateRP = Info.RateRP;
}

// ---------------------------------------------------------------- collection

TOwnedCollectionbase::TOwnedCollectionbase(TItemFactory factory) : factory_(factory) {}

TOwnedCollectionbase::~TOwnedCollectionbase() = default;

// The reference stays good while the collection grows, because the vector holds pointers; it ends
// when the item is removed.
TBaseobject& TOwnedCollectionbase::Add() {
  items_.push_back(factory_());
  // The count wraps rather than overflows on a collection kept for ever.
  items_.back()->RunningID = nextRunningID_;
  // After 2147483647 comes -2147483648.
  nextRunningID_ = static_cast<int32_t>(static_cast<uint32_t>(nextRunningID_) + 1u);
  return *items_.back();
}

// Asks a throwaway item that never joins the collection, so no running number is used.
int32_t TOwnedCollectionbase::RecordSize() const { return factory_()->BufferLength; }

// The number taken is not given back: in a new collection the probe uses 0 and the first record
// loaded gets 1.
int32_t TOwnedCollectionbase::ProbeRecordSize() {
  const int32_t size = Add().BufferLength;
  items_.pop_back();
  return size;
}

bool TOwnedCollectionbase::LoadFromText(const std::string& FileName, const TRegionalFormat& fmt) {
  // Dropped before the read, so an unreadable file leaves no old rows behind.
  Clear();
  Lines.clear();
  std::string text;
  if (!ReadWholeFile(FileName, text)) return false;
  LoadFromString(text, fmt);
  return true;
}

// Text must not point into Lines, which is overwritten while Text is being split.
void TOwnedCollectionbase::LoadFromString(std::string_view Text, const TRegionalFormat& fmt) {
  Clear();
  SplitHostLines(Text, Lines);
  items_.reserve(Lines.size());
  for (const std::string& line : Lines) {
    // A line that fails is dropped where it failed; the next one follows.
    try {
      if (Splitter.Split(line)) convertdata(fmt);
    } catch (const std::exception&) {
    }
  }
}

bool TOwnedCollectionbase::BuildRecords(const TDeviceInformation& Info) {
  Stream.clear();
  if (!items_.empty()) {
    // Sized from the first item alone; this is only a reservation, and a negative length counts as
    // 0.
    Stream.reserve(items_.size() * static_cast<size_t>(std::max<int32_t>(items_.front()->BufferLength, 0)));
  }
  std::vector<uint8_t> scratch;
  for (auto& item : items_) {
    item->BindDevice(Info);
    // A refused item leaves no gap, so a record's place in Stream can differ from its item's
    // index.
    if (!item->EncodeRecord(scratch)) continue;
    const size_t n = static_cast<size_t>(std::max<int32_t>(item->BufferLength, 0));
    // An encoder that left its buffer short still contributes a whole
    // record: the bytes it did not write are zero.
    if (scratch.size() < n) scratch.resize(n, 0);
    Stream.insert(Stream.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // True even when every item was refused and Stream is empty.
  return true;
}

bool TOwnedCollectionbase::LoadRecords(std::span<const uint8_t> Source) {
  // Source may be Stream: nothing here changes Stream.
  const std::span<const uint8_t> source = Source;
  Clear();
  const int32_t size = ProbeRecordSize();
  if (size <= 0) return true;
  const size_t record = static_cast<size_t>(size);
  // Whole records only: 100 bytes with 16-byte records give 6, and the last 4 bytes are ignored.
  const size_t count = source.size() / record;
  items_.reserve(count);
  std::vector<uint8_t> scratch(record);
  for (size_t k = 0; k < count; ++k) {
    // Decoding works on a copy because the decoder may change its buffer, and source may be
    // Stream.
    std::copy_n(source.data() + k * record, record, scratch.begin());
    TBaseobject& item = Add();
    // The dropped item's running number stays used, so the numbers can have gaps.
    if (!item.DecodeRecord(scratch)) items_.pop_back();
  }
  return true;
}

bool TOwnedCollectionbase::LoadRecordsFromFile(const std::string& FileName) {
  Stream.clear();
  std::string bytes;
  if (!ReadWholeFile(FileName, bytes)) {
    Clear();
    return false;
  }
  Stream.assign(bytes.begin(), bytes.end());
  return LoadRecords(Stream);
}

bool TOwnedCollectionbase::SaveToText(const std::string& FileName, const TRegionalFormat& fmt) {
  FillLines(fmt);
  return WriteWholeFile(FileName, JoinHostLines(Lines));
}

// ---------------------------------------------------------------- host text

void SplitHostLines(std::string_view text, std::vector<std::string>& lines) {
  // The strings of the last file's lines are filled again, not freed and
  // allocated anew: a worker reads a file of the same kind task after task.
  size_t n = 0;
  auto put = [&](std::string_view line) { FillSlot(lines, n, line); };
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      put(text.substr(start, i - start));
      ++i;
      // CR LF is one break, while two LF in a row give an empty line between them.
      if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) put(text.substr(start));
  // Cuts off what a longer earlier text left in the list.
  lines.resize(n);
}

std::string JoinHostLines(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 2;
  std::string out;
  out.reserve(total);
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void AppendCleanHostText(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.append(text);
  // Starts behind the text already in out, so TABs placed there as column separators survive.
  for (size_t i = at; i < out.size(); ++i) {
    char& c = out[i];
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
}

std::string CleanHostText(std::string_view text) {
  std::string out;
  AppendCleanHostText(out, text);
  return out;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  char buf[65536];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f.get());
    bytes.append(buf, n);
    // A short read means the end or an error, told apart below. A file of exactly 65536 bytes
    // takes a second read that returns 0.
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) {
    bytes.clear();
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (!raw) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may show only here. The file is closed even
  // after a failed write.
  const bool closed = std::fclose(raw) == 0;
  return written && closed;
}

}  // namespace tovem
