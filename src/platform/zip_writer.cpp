/*
 * Packs a list of files into a classic zip archive, without zip64. Zip settles paths and entry
 * names before it creates anything, then WriteArchive takes the files one by one. PackFile
 * deflates each file completely in memory, so checksum and sizes are known when the local header
 * is written and the output never has to seek back. Each Entry is kept until the end, when the
 * central directory repeats it with the offset of its local header. The archive grows in a
 * temporary file that is committed only after a clean close.
 */
#include "platform/zip_writer.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <set>

#include "platform/byte_order.h"
#include "platform/file_commit.h"
#include "platform/paths.h"
#include "platform/scope_exit.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace tovem::platform {
namespace {

// Compared with >=, because a classic size or offset field holding 0xFFFFFFFF itself refers the
// reader to zip64 data.
constexpr uint64_t kZipLimit = 0xFFFFFFFFull;  // beyond it an archive needs zip64
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

struct DosStamp {
  uint16_t time = 0;
  uint16_t date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
};

#ifndef _WIN32
// Seven bits hold the year from 1980, hence the clamp at 2107, and seconds are halved. 2024-05-17
// 13:45:31 gives the date 0x58B1 and the time 0x6DAF, which reads back as 13:45:30.
DosStamp StampOf(int year, int month, int day, int hour, int minute, int second) {
  DosStamp s;
  if (year < 1980) return s;
  if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  s.date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  s.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return s;
}
#endif

// The file's last write time in local time, as DOS stores it.
DosStamp ModificationStamp(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  WORD date = 0, time = 0;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
      FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) &&
      FileTimeToDosDateTime(&local, &date, &time)) {
    DosStamp s;
    s.date = date;
    s.time = time;
    return s;
  }
  return DosStamp{};
#else
  struct stat st;
  struct tm tm;
  // A time that cannot be read does not stop the packing; the entry gets 1980-01-01.
  if (stat(path.c_str(), &st) != 0 || localtime_r(&st.st_mtime, &tm) == nullptr) return DosStamp{};
  return StampOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
#endif
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One packed entry: everything the central directory repeats.
struct Entry {
  std::string name;
  DosStamp stamp;
  uint16_t method = kMethodDeflate;
  uint32_t crc = 0;
  uint32_t packed = 0;
  uint32_t size = 0;
  // Start of the local header in the archive; WriteArchive sets it after PackFile.
  uint32_t offset = 0;
};

// Reads the whole file and deflates it (raw deflate, no zlib header). False
// when the file cannot be read or outgrows the classic limits.
bool PackFile(const std::string& path, Entry& entry, std::vector<uint8_t>& data) {
  File in(std::fopen(path.c_str(), "rb"));
  if (!in) return false;

  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // Declared only after deflateInit2 succeeded, so each return from here on frees the deflate
  // state.
  struct Ender {
    z_stream* z;
    ~Ender() { deflateEnd(z); }
  } ender{&z};

  std::vector<uint8_t> chunk(64 * 1024);
  std::vector<uint8_t> buf(64 * 1024);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  data.clear();
  for (;;) {
    size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
    if (got < chunk.size() && std::ferror(in.get())) return false;
    // A short read without an error is the end. A file that fills its last chunk exactly needs one
    // more read, of 0 bytes, to get here and finish the stream.
    bool last = got < chunk.size();
    total += got;
    if (total >= kZipLimit) return false;
    crc = crc32(crc, chunk.data(), static_cast<uInt>(got));
    z.next_in = chunk.data();
    z.avail_in = static_cast<uInt>(got);
    int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    // A completely filled buffer may mean more output is waiting, so deflate runs until it leaves
    // room. If nothing was waiting after all, it returns Z_BUF_ERROR, which is harmless and let
    // through.
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return false;
      data.insert(data.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
      if (data.size() >= kZipLimit) return false;
    } while (z.avail_out == 0);
    if (last) {
      if (rc != Z_STREAM_END) return false;
      break;
    }
  }
  entry.crc = static_cast<uint32_t>(crc);
  entry.size = static_cast<uint32_t>(total);
  if (total == 0) {
    // An empty file is an empty stored entry, as zip tools write it.
    entry.method = kMethodStored;
    // Deflate writes a few bytes even for no input; a stored entry must not carry them.
    data.clear();
  }
  entry.packed = static_cast<uint32_t>(data.size());
  return true;
}

// 30 fixed bytes and the name. CentralHeader repeats method, stamp, checksum, sizes and name, so a
// change to one of these fields belongs in both.
std::vector<uint8_t> LocalHeader(const Entry& e) {
  std::vector<uint8_t> h;
  AppendLe32(h, 0x04034b50);
  AppendLe16(h, e.method == kMethodDeflate ? 20 : 10);  // version needed
  AppendLe16(h, 0);                                     // flags: sizes known, 8-bit names
  AppendLe16(h, e.method);
  AppendLe16(h, e.stamp.time);
  AppendLe16(h, e.stamp.date);
  AppendLe32(h, e.crc);
  AppendLe32(h, e.packed);
  AppendLe32(h, e.size);
  AppendLe16(h, static_cast<uint32_t>(e.name.size()));
  AppendLe16(h, 0);  // no extra field
  h.insert(h.end(), e.name.begin(), e.name.end());
  return h;
}

void CentralHeader(std::vector<uint8_t>& h, const Entry& e) {
  AppendLe32(h, 0x02014b50);
  AppendLe16(h, 20);  // made by: MS-DOS attributes, zip 2.0
  AppendLe16(h, e.method == kMethodDeflate ? 20 : 10);
  AppendLe16(h, 0);
  AppendLe16(h, e.method);
  AppendLe16(h, e.stamp.time);
  AppendLe16(h, e.stamp.date);
  AppendLe32(h, e.crc);
  AppendLe32(h, e.packed);
  AppendLe32(h, e.size);
  AppendLe16(h, static_cast<uint32_t>(e.name.size()));
  AppendLe16(h, 0);  // extra
  AppendLe16(h, 0);  // comment
  AppendLe16(h, 0);  // disk
  AppendLe16(h, 0);  // internal attributes
  AppendLe32(h, 0);  // external attributes
  AppendLe32(h, e.offset);
  h.insert(h.end(), e.name.begin(), e.name.end());
}

bool WriteAll(std::FILE* f, const std::vector<uint8_t>& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

bool WriteArchive(std::FILE* out, const std::vector<std::string>& paths,
                  const std::vector<std::string>& names) {
  std::vector<Entry> entries;
  std::vector<uint8_t> data;
  uint64_t offset = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    Entry e;
    e.name = names[i];
    e.stamp = ModificationStamp(paths[i]);
    if (!PackFile(paths[i], e, data)) return false;
    // Taken before offset moves past this entry. With the name a.txt and 100 packed bytes, the
    // first entry starts at 0 and the next at 135 (30 + 5 + 100).
    e.offset = static_cast<uint32_t>(offset);
    std::vector<uint8_t> header = LocalHeader(e);
    offset += header.size() + data.size();
    if (offset >= kZipLimit) return false;
    if (!WriteAll(out, header) || !WriteAll(out, data)) return false;
    entries.push_back(std::move(e));
  }

  std::vector<uint8_t> central;
  for (const Entry& e : entries) CentralHeader(central, e);
  if (offset + central.size() >= kZipLimit) return false;
  std::vector<uint8_t> end;
  AppendLe32(end, 0x06054b50);
  AppendLe16(end, 0);  // this disk
  AppendLe16(end, 0);  // disk of the central directory
  // Entries on this disk, then in total. Zip allows at most 0xFFFF paths, so the 16 bits are
  // enough.
  AppendLe16(end, static_cast<uint32_t>(entries.size()));
  AppendLe16(end, static_cast<uint32_t>(entries.size()));
  AppendLe32(end, static_cast<uint32_t>(central.size()));
  // After the last entry, offset is where the central directory starts.
  AppendLe32(end, static_cast<uint32_t>(offset));
  AppendLe16(end, 0);  // no comment
  return WriteAll(out, central) && WriteAll(out, end) && std::fflush(out) == 0;
}

}  // namespace

// Cuts at either kind of slash on every platform. A path that ends in one gives an empty name,
// which Zip refuses.
std::string ZipWriter::EntryName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool ZipWriter::Zip() {
  if (files_.empty() || zip_name_.empty()) return false;
  std::vector<std::string> paths, names;
  std::set<std::string> seen_paths, seen_names;
  for (const std::string& path : files_) {
    // The same path text listed twice is packed once. a.txt and ./a.txt count as two paths and
    // fail on their common entry name.
    if (!seen_paths.insert(path).second) continue;
    std::string name = EntryName(path);
    // Two different files under one entry name: either would hide the other.
    if (name.empty() || !seen_names.insert(name).second) return false;
    paths.push_back(path);
    names.push_back(name);
  }
  if (paths.size() > 0xFFFF) return false;

  const std::string temp = TempPathFor(zip_name_);
  File file(std::fopen(temp.c_str(), "wb"));
  if (!file) return false;
  bool finished = false;
  // A half-written archive never stays behind, whatever ends the writing.
  TScopeExit discard([&] {
    if (finished) return;
    // Closed before it is removed, since Windows does not delete a file that is still open this
    // way.
    file.reset();
    RemoveFile(temp);
  });
  const bool written = WriteArchive(file.get(), paths, names);
  // release keeps file from closing the handle a second time, and fclose comes first so that it
  // runs after a failed write too.
  if (std::fclose(file.release()) != 0 || !written) return false;
  // Set before the commit, so that discard leaves the temporary file to CommitTempFile.
  finished = true;
  return CommitTempFile(temp, zip_name_);
}

}  // namespace tovem::platform
