/*
 * Collects text cells in memory and writes them out as a one-sheet workbook inside a compound
 * file. AddText decodes each text, gives it an index in the shared string table and appends a
 * finished cell record to cells_; the disk is not touched until Save. Save builds the records that
 * go before and after those cells, derives the whole sector layout from their sizes, and then
 * writes header, tables, stream and directory in one forward pass. Every position is therefore
 * fixed before the first byte goes out. Save changes no member, so cells may be added and the
 * workbook saved again.
 */
#include "platform/xls_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/file_commit.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <iconv.h>
#endif

namespace tovem::platform {

// ------------------------------------------------------------ code pages

#ifdef _WIN32

struct AnsiDecoder::Impl {
  unsigned codepage;
  bool valid;
};

// Code page 0 is refused because Windows reads it as the system's own ANSI code page, and the
// result would then differ from PC to PC.
AnsiDecoder::AnsiDecoder(unsigned codepage)
    : impl_(new Impl{codepage, codepage != 0 && IsValidCodePage(codepage) != 0}) {}
AnsiDecoder::~AnsiDecoder() = default;

bool AnsiDecoder::Decode(std::string_view text, std::u16string& out) {
  out.clear();
  if (!impl_->valid) return false;
  if (text.empty()) return true;
  // MultiByteToWideChar takes its length as an int.
  if (text.size() > 0x7FFFFFFF) return false;
  // The first call only measures; the second fills a buffer of exactly n units. With flags 0,
  // bytes that do not decode get the system's replacement instead of failing the call.
  int n = MultiByteToWideChar(impl_->codepage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(impl_->codepage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  // wchar_t is a UTF-16 unit on Windows, so surrogate pairs copy over unchanged.
  out.assign(wide.begin(), wide.end());
  return true;
}

#else

namespace {
// Maps a Windows code page number to the name iconv knows, for example 28605 to ISO-8859-15 (28605
// - 28590) and 936 to CP936. A name iconv does not know makes iconv_open fail, and with it every
// Decode.
std::string IconvName(unsigned codepage) {
  switch (codepage) {
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 54936: return "GB18030";
    default: break;
  }
  if (codepage >= 28591 && codepage <= 28606) return "ISO-8859-" + std::to_string(codepage - 28590);
  return "CP" + std::to_string(codepage);
}
}  // namespace

struct AnsiDecoder::Impl {
  // The value iconv_open returns on failure, so a code page of 0 and an unknown one end in the
  // same invalid state.
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

AnsiDecoder::AnsiDecoder(unsigned codepage) : impl_(new Impl) {
  // The byte order is named so that iconv writes no byte order mark, and it matches the LoadLe16
  // at the end of Decode.
  if (codepage != 0) impl_->cd = iconv_open("UTF-16LE", IconvName(codepage).c_str());
}

AnsiDecoder::~AnsiDecoder() {
  if (impl_->valid()) iconv_close(impl_->cd);
}

// Pure ASCII, the empty text included, is copied without iconv. Other text goes through iconv into
// a byte buffer, where a byte that does not decode is put in by hand: a failing 0x81 is stored as
// 81 00, which is U+0081.
bool AnsiDecoder::Decode(std::string_view text, std::u16string& out) {
  out.clear();
  if (!impl_->valid()) return false;
  // Every Windows ANSI code page keeps ASCII as it is.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(text.begin(), text.end());
    return true;
  }
  // The descriptor is kept between calls, so it is put back to its initial state before each text.
  iconv(impl_->cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> buf(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  size_t used = 0;
  // Converts until the input is used up or an error remains that cannot be stepped over. The write
  // position is kept as the offset used, not as a pointer, because a resize may move the buffer.
  auto convert = [&](char** src, size_t* src_left) -> bool {
    for (;;) {
      char* dst = buf.data() + used;
      size_t dst_left = buf.size() - used;
      size_t rc = iconv(impl_->cd, src, src_left, &dst, &dst_left);
      // iconv moves dst even when it reports an error, so what it converted before the stop is
      // kept. It moves src as well, which lets the loop carry on from there.
      used = static_cast<size_t>(dst - buf.data());
      if (rc != static_cast<size_t>(-1)) return true;
      if (errno == E2BIG) {
        buf.resize(buf.size() * 2);
        continue;
      }
      // EILSEQ is an invalid sequence, EINVAL one cut off by the end of the text. Both are stepped
      // over one byte at a time, so the bytes after the bad one get their own chance to decode.
      if (errno != EILSEQ && errno != EINVAL) return false;
      // An undecodable byte keeps its number as a character.
      if (buf.size() - used < 2) buf.resize(buf.size() * 2);
      buf[used++] = **src;
      buf[used++] = 0;
      ++*src;
      --*src_left;
      iconv(impl_->cd, nullptr, nullptr, nullptr, nullptr);
    }
  };
  // The second call, with no input, makes iconv hand over any character it still holds back; it
  // has to follow the text itself.
  if (!convert(&in, &in_left) || !convert(nullptr, nullptr)) return false;
  out.resize(used / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(LoadLe16(reinterpret_cast<const uint8_t*>(buf.data()) + 2 * i));
  return true;
}

#endif

// ------------------------------------------------------------ BIFF8 records

namespace {

// Data bytes one BIFF8 record may hold, its 4-byte header not counted.
constexpr size_t kMaxRecordData = 8224;
constexpr uint16_t kCellXf = 15;  // the default cell format, after 15 style formats

void Put8(std::vector<uint8_t>& s, uint32_t v) { s.push_back(static_cast<uint8_t>(v)); }

void Record(std::vector<uint8_t>& s, uint16_t type, std::initializer_list<uint16_t> words) {
  AppendLe16(s, type);
  AppendLe16(s, static_cast<uint32_t>(words.size() * 2));
  for (uint16_t w : words) AppendLe16(s, w);
}

// Does not split the body, so the caller keeps it within kMaxRecordData; only SharedStrings writes
// data that can outgrow one record.
void RawRecord(std::vector<uint8_t>& s, uint16_t type, const std::vector<uint8_t>& body) {
  AppendLe16(s, type);
  AppendLe16(s, static_cast<uint32_t>(body.size()));
  s.insert(s.end(), body.begin(), body.end());
}

void Bof(std::vector<uint8_t>& s, uint16_t kind) {
  std::vector<uint8_t> b;
  AppendLe16(b, 0x0600);  // BIFF8
  AppendLe16(b, kind);    // 0x0005 workbook globals, 0x0010 worksheet
  AppendLe16(b, 0x0DBB);  // build
  AppendLe16(b, 0x07CC);  // year
  AppendLe32(b, 0);       // file history
  AppendLe32(b, 0x06);    // lowest version that reads it
  RawRecord(s, 0x0809, b);
}

void Font(std::vector<uint8_t>& s) {
  std::vector<uint8_t> b;
  AppendLe16(b, 200);     // 10 pt in twips
  AppendLe16(b, 0);       // attributes
  AppendLe16(b, 0x7FFF);  // automatic colour
  AppendLe16(b, 400);     // normal weight
  AppendLe16(b, 0);       // no escapement
  Put8(b, 0);        // no underline
  Put8(b, 0);        // family
  Put8(b, 0);        // character set
  Put8(b, 0);
  const char name[] = "Arial";
  Put8(b, sizeof name - 1);
  Put8(b, 0);  // 8-bit characters
  b.insert(b.end(), name, name + sizeof name - 1);
  RawRecord(s, 0x0031, b);
}

void Xf(std::vector<uint8_t>& s, uint16_t font, bool style, uint8_t used) {
  std::vector<uint8_t> b;
  AppendLe16(b, font);
  AppendLe16(b, 0);                        // format: General
  // The upper 12 bits are the parent format: 0xFFF means none, 0 is the first style format. The
  // low bits mark a style (4) and a locked cell (1).
  AppendLe16(b, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent
  Put8(b, 0x20);                      // aligned at the bottom
  Put8(b, 0);                         // no rotation
  Put8(b, 0);                         // no indent
  Put8(b, used);
  AppendLe32(b, 0);  // no borders
  AppendLe32(b, 0);
  AppendLe16(b, 0x20C0);  // pattern colours: automatic
  RawRecord(s, 0x00E0, b);
}

// The shared strings, cut into CONTINUE records where a record is full (a
// string's character count and flags never split; its characters may, and
// the continuation repeats the flags), and the index that readers use to
// find every dsst-th string.
void SharedStrings(std::vector<uint8_t>& s, const std::vector<const std::u16string*>& strings,
                   uint32_t references) {
  // Start of the record being filled. begin writes its length as 0 and end patches in the real
  // one, so each begin needs its end before the next begin.
  size_t rec = 0;
  auto begin = [&](uint16_t type) {
    rec = s.size();
    AppendLe16(s, type);
    AppendLe16(s, 0);
  };
  auto end = [&] {
    size_t len = s.size() - rec - 4;
    StoreLe16(&s[rec + 2], static_cast<uint32_t>(len));
  };
  auto room = [&] { return kMaxRecordData - (s.size() - rec - 4); };

  const size_t unique = strings.size();
  // Picks the step so that about 128 index entries are enough, but never below 8: 1000 strings
  // give 8, 10000 give 79 and so 127 entries. The step is stored in 16 bits, hence the cap.
  size_t dsst = std::max<size_t>(8, (unique + 127) / 128);
  dsst = std::min<size_t>(dsst, 0xFFFF);
  // For each indexed string, its position in the stream and its offset from the start of its
  // record, header included. The position is simply s.size(), which is right only because s is the
  // buffer the workbook stream begins with.
  std::vector<std::pair<uint32_t, uint16_t>> buckets;

  begin(0x00FC);
  AppendLe32(s, references);
  AppendLe32(s, static_cast<uint32_t>(unique));
  for (size_t i = 0; i < unique; ++i) {
    const std::u16string& text = *strings[i];
    // One character above 0xFF makes the whole string two bytes per character; otherwise the low
    // bytes are enough.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    const size_t unit = wide ? 2 : 1;
    // Count and flags take 3 bytes, and the first character must fit behind them. With 4 bytes
    // left a narrow string still starts here, while a wide one needs 5 and opens a CONTINUE
    // record.
    if (room() < 3 + (text.empty() ? 0 : unit)) {
      end();
      begin(0x003C);
    }
    // Has to come after the possible change of record, or the entry would point at the end of the
    // old one.
    if (i % dsst == 0)
      buckets.emplace_back(static_cast<uint32_t>(s.size()), static_cast<uint16_t>(s.size() - rec));
    AppendLe16(s, static_cast<uint32_t>(text.size()));
    Put8(s, wide ? 1 : 0);
    size_t k = 0;
    while (k < text.size()) {
      // Whole characters that still fit; an odd byte left over before a wide one stays unused. A
      // narrow first string of 10000 characters puts 8213 in the first record (8224 less 8 for the
      // counts and 3 for its own header) and the other 1787 after the flags byte of a CONTINUE.
      size_t n = room() / unit;
      if (n == 0) {
        end();
        begin(0x003C);
        Put8(s, wide ? 1 : 0);
        continue;
      }
      n = std::min(n, text.size() - k);
      for (size_t j = 0; j < n; ++j) {
        if (wide)
          AppendLe16(s, text[k + j]);
        else
          Put8(s, text[k + j]);
      }
      k += n;
    }
  }
  end();

  std::vector<uint8_t> ext;
  AppendLe16(ext, static_cast<uint32_t>(dsst));
  for (auto [pos, offset] : buckets) {
    AppendLe32(ext, pos);
    AppendLe16(ext, offset);
    AppendLe16(ext, 0);
  }
  RawRecord(s, 0x00FF, ext);
}

// ------------------------------------------------------------ compound file

constexpr uint32_t kSector = 512;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniStreamCutoff = 4096;

// Appends one directory entry of exactly 128 bytes, so four fill a sector. The name field has 32
// units with the closing zero, and its length is counted in bytes with that zero: 18 for
// "Workbook".
void DirEntry(std::vector<uint8_t>& d, const char* name, uint8_t type, uint32_t child, uint32_t start,
              uint32_t size) {
  size_t len = std::strlen(name);
  for (size_t i = 0; i < 32; ++i) AppendLe16(d, i < len ? static_cast<uint8_t>(name[i]) : 0);
  AppendLe16(d, len ? static_cast<uint32_t>((len + 1) * 2) : 0);
  Put8(d, type);                // 0 unused, 2 stream, 5 root
  Put8(d, type ? 1 : 0);        // black
  AppendLe32(d, kNoStream);          // left sibling
  AppendLe32(d, kNoStream);          // right sibling
  AppendLe32(d, child);
  d.resize(d.size() + 16 + 4 + 8 + 8, 0);  // class id, state bits, times
  AppendLe32(d, start);
  AppendLe32(d, size);
  AppendLe32(d, 0);
}

// Empty parts count as written without a call, so the null pointer an empty vector may return
// never reaches fwrite.
bool WriteAll(std::FILE* f, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, f) == n; }
bool WriteAll(std::FILE* f, const std::vector<uint8_t>& b) { return WriteAll(f, b.data(), b.size()); }

}  // namespace

// ------------------------------------------------------------ the writer

XlsWriter::XlsWriter(unsigned codepage) : decoder_(codepage) {}
XlsWriter::~XlsWriter() = default;

// Makes all its checks before it changes anything but scratch_, so a refused cell leaves the sheet
// as it was.
bool XlsWriter::AddText(uint32_t row, uint32_t column, std::string_view text) {
  if (row < 1 || column < 1 || row > kMaxRows || column > kMaxColumns) return false;
  const uint32_t r = row - 1, c = column - 1;
  // After row 2, column 3, the same cell again or row 2, column 1 is refused; row 2, column 4 and
  // row 3, column 1 are taken.
  if (any_cell_ && (r < last_row_ || (r == last_row_ && c <= last_column_))) return false;
  if (!decoder_.Decode(text, scratch_) || scratch_.size() > kMaxTextLength) return false;

  auto [it, added] = string_index_.try_emplace(scratch_, static_cast<uint32_t>(strings_.size()));
  // Points at the map's own key. Keys of an unordered_map stay where they are when it rehashes, so
  // the pointers stay good while the map grows.
  if (added) strings_.push_back(&it->first);
  // Counts cells, not strings: the texts a, b, a give 3 references and 2 shared strings.
  ++references_;

  AppendLe16(cells_, 0x00FD);  // LABELSST
  AppendLe16(cells_, 10);
  AppendLe16(cells_, r);
  AppendLe16(cells_, c);
  AppendLe16(cells_, kCellXf);
  AppendLe32(cells_, it->second);
  // Rows only rise, so the first cell settles first_row_. min_column_ must start from a real
  // column, as its initial 0 would win every std::min.
  if (!any_cell_) first_row_ = r, min_column_ = c;
  min_column_ = std::min(min_column_, c);
  max_column_ = std::max(max_column_, c);
  any_cell_ = true;
  last_row_ = r;
  last_column_ = c;
  return true;
}

bool XlsWriter::Save(const std::string& path) const {
  // Workbook globals.
  std::vector<uint8_t> globals;
  Bof(globals, 0x0005);
  Record(globals, 0x00E1, {1200});  // interface header: UTF-16 code page
  Record(globals, 0x00C1, {0});     // MMS
  Record(globals, 0x00E2, {});      // interface end
  Record(globals, 0x0042, {1200});  // CODEPAGE: strings are Unicode
  Record(globals, 0x0161, {0});     // DSF
  Record(globals, 0x013D, {1});     // TABID: one sheet
  Record(globals, 0x0019, {0});     // WINDOWPROTECT
  Record(globals, 0x0012, {0});     // PROTECT
  Record(globals, 0x0013, {0});     // PASSWORD
  Record(globals, 0x01AF, {0});     // PROT4REV
  Record(globals, 0x01BC, {0});     // PROT4REVPASS
  Record(globals, 0x0040, {0});     // BACKUP
  Record(globals, 0x008D, {0});     // HIDEOBJ
  Record(globals, 0x003D, {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258});  // WINDOW1
  Record(globals, 0x0022, {0});     // DATEMODE: 1900
  Record(globals, 0x000E, {1});     // PRECISION
  Record(globals, 0x01B7, {0});     // REFRESHALL
  Record(globals, 0x00DA, {0});     // BOOKBOOL
  for (int i = 0; i < 5; ++i) Font(globals);  // font index 4 does not exist: five records
  Xf(globals, 0, true, 0x00);
  for (uint16_t font : {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) Xf(globals, font, true, 0xF4);
  Xf(globals, 0, false, 0x00);
  Record(globals, 0x0293, {0x8000, 0xFF00});  // STYLE: built-in Normal on format 0
  // Skips the 4-byte header of the BOUNDSHEET record about to be added and lands on its position
  // field.
  const size_t sheet_pos_at = globals.size() + 4;
  {
    std::vector<uint8_t> b;
    AppendLe32(b, 0);  // stream position of the sheet, set below
    Put8(b, 0);   // visible
    Put8(b, 0);   // worksheet
    const char name[] = "Sheet1";
    Put8(b, sizeof name - 1);
    Put8(b, 0);
    b.insert(b.end(), name, name + sizeof name - 1);
    RawRecord(globals, 0x0085, b);  // BOUNDSHEET
  }
  SharedStrings(globals, strings_, references_);
  Record(globals, 0x000A, {});  // EOF
  // The sheet follows the globals directly, so their final size is its position. Set this only
  // after the last globals record.
  StoreLe32(&globals[sheet_pos_at], static_cast<uint32_t>(globals.size()));

  // The sheet around its cell records.
  std::vector<uint8_t> head, tail;
  Bof(head, 0x0010);
  Record(head, 0x000D, {1});      // CALCMODE: automatic
  Record(head, 0x000C, {100});    // CALCCOUNT
  Record(head, 0x000F, {1});      // REFMODE: A1
  Record(head, 0x0011, {0});      // ITERATION
  Record(head, 0x0010, {0xA9FC, 0xD2F1, 0x624D, 0x3F50});  // DELTA 0.001
  Record(head, 0x005F, {1});      // SAVERECALC
  Record(head, 0x002A, {0});      // PRINTHEADERS
  Record(head, 0x002B, {0});      // PRINTGRIDLINES
  Record(head, 0x0082, {1});      // GRIDSET
  Record(head, 0x0080, {0, 0, 0, 0});  // GUTS
  Record(head, 0x0225, {0, 0x00FF});   // DEFAULTROWHEIGHT
  Record(head, 0x0081, {0x04C1});      // WSBOOL
  Record(head, 0x0083, {0});           // HCENTER
  Record(head, 0x0084, {0});           // VCENTER
  Record(head, 0x0055, {8});           // DEFCOLWIDTH
  {
    std::vector<uint8_t> b;
    // First row and column are inclusive, the last ones exclusive: cells in rows 2 to 5 give 1 and
    // 5. A sheet without cells gives zeros throughout.
    AppendLe32(b, any_cell_ ? first_row_ : 0);
    AppendLe32(b, any_cell_ ? last_row_ + 1 : 0);
    AppendLe16(b, any_cell_ ? min_column_ : 0);
    AppendLe16(b, any_cell_ ? max_column_ + 1 : 0);
    AppendLe16(b, 0);
    RawRecord(head, 0x0200, b);  // DIMENSIONS
  }
  Record(tail, 0x023E, {0x06B6, 0, 0, 0x0040, 0, 0, 0, 0, 0});  // WINDOW2
  Record(tail, 0x000A, {});                                    // EOF

  // Short streams would belong in the mini stream; pad the workbook to the
  // cut-off instead, as other writers do, and keep one kind of sector.
  uint64_t stream_size = globals.size() + head.size() + cells_.size() + tail.size();
  const uint64_t padding = stream_size < kMiniStreamCutoff ? kMiniStreamCutoff - stream_size : 0;
  stream_size += padding;
  // Checked before any file is opened. Below this limit the 32-bit casts of sizes and positions
  // lose nothing.
  if (stream_size > 0x7FFFFFFF) return false;

  // Sectors: FAT, DIFAT, the workbook, one directory sector.
  const uint32_t wb_sectors = static_cast<uint32_t>((stream_size + kSector - 1) / kSector);
  uint32_t fat = 1, difat = 0;
  // The FAT has one entry for each sector, its own and the DIFAT's included, so adding a FAT
  // sector can raise the total again. With 200 workbook sectors one FAT sector covers 128 of 202,
  // two cover 256 of 203.
  for (;;) {
    // The header lists the first 109 FAT sectors; each DIFAT sector lists 127 more and ends in a
    // link. 110 to 236 FAT sectors need one, 237 need two.
    difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
    uint64_t total = uint64_t{fat} + difat + wb_sectors + 1;
    if (uint64_t{fat} * (kSector / 4) >= total) break;
    ++fat;
  }
  // Sector 0 is the one right after the 512-byte header.
  const uint32_t wb_start = fat + difat;
  const uint32_t dir_sector = wb_start + wb_sectors;

  std::vector<uint8_t> header;
  const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  header.insert(header.end(), signature, signature + 8);
  header.resize(24, 0);       // class id
  AppendLe16(header, 0x003E);      // minor version
  AppendLe16(header, 0x0003);      // major version 3: 512-byte sectors
  AppendLe16(header, 0xFFFE);      // little-endian
  AppendLe16(header, 9);           // sector shift
  AppendLe16(header, 6);           // mini sector shift
  header.resize(header.size() + 6, 0);
  AppendLe32(header, 0);           // directory sectors (always 0 in version 3)
  AppendLe32(header, fat);
  AppendLe32(header, dir_sector);
  AppendLe32(header, 0);           // transactions
  AppendLe32(header, kMiniStreamCutoff);
  AppendLe32(header, kEndOfChain);  // no mini FAT
  AppendLe32(header, 0);
  AppendLe32(header, difat ? fat : kEndOfChain);
  AppendLe32(header, difat);
  for (uint32_t i = 0; i < 109; ++i) AppendLe32(header, i < fat ? i : kFreeSect);

  std::vector<uint8_t> tables;  // FAT sectors, then DIFAT sectors
  tables.reserve(size_t{fat + difat} * kSector);
  // Entry i names the sector that follows sector i. For the smallest file, sector 0 is the FAT, 1
  // to 7 each point to the next, 8 ends the workbook, 9 is the directory and the rest are free.
  for (uint32_t i = 0; i < fat * (kSector / 4); ++i) {
    uint32_t v = kFreeSect;
    if (i < fat) v = kFatSect;
    else if (i < wb_start) v = kDifSect;
    else if (i < dir_sector) v = (i + 1 < dir_sector) ? i + 1 : kEndOfChain;
    else if (i == dir_sector) v = kEndOfChain;
    AppendLe32(tables, v);
  }
  for (uint32_t d = 0; d < difat; ++d) {
    for (uint32_t k = 0; k < 127; ++k) {
      uint32_t index = 109 + d * 127 + k;
      AppendLe32(tables, index < fat ? index : kFreeSect);
    }
    AppendLe32(tables, d + 1 < difat ? fat + d + 1 : kEndOfChain);
  }

  std::vector<uint8_t> dir;
  // Child 1 is the index of the Workbook entry below. The root would hold the mini stream; there
  // is none, so it has no start and no size.
  DirEntry(dir, "Root Entry", 5, 1, kEndOfChain, 0);
  DirEntry(dir, "Workbook", 2, kNoStream, wb_start, static_cast<uint32_t>(stream_size));
  // Two unused entries fill the directory up to a full sector.
  DirEntry(dir, "", 0, kNoStream, 0, 0);
  DirEntry(dir, "", 0, kNoStream, 0, 0);

  const std::string temp = TempPathFor(path);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  // Serves both the padding and the filling of the last sector, so it is as long as the larger of
  // the two.
  const std::vector<uint8_t> zeros(std::max<uint64_t>(padding, kSector), 0);
  const size_t sector_tail = static_cast<size_t>(uint64_t{wb_sectors} * kSector - stream_size);
  // The order must match the sector numbers worked out above. A stream of 5000 bytes takes 10
  // sectors and gets 120 zeros before the directory.
  bool ok = WriteAll(f, header) && WriteAll(f, tables) && WriteAll(f, globals) && WriteAll(f, head) &&
            WriteAll(f, cells_) && WriteAll(f, tail) && WriteAll(f, zeros.data(), padding) &&
            WriteAll(f, zeros.data(), sector_tail) && WriteAll(f, dir) && std::fflush(f) == 0;
  // fclose stands first so that the file is closed after a failed write too.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    RemoveFile(temp);
    return false;
  }
  return CommitTempFile(temp, path);
}

}  // namespace tovem::platform
