/*
 * Moves tables and files between the host and a cloud-served scale through two libraries, one for
 * tables and one for files. Table traffic passes through CallTableProc, which fills the library's
 * call structure; ReadTable adds a stream for the answer and copies it out. File traffic reads a
 * PC file and hands its bytes over, or lists a remote folder and fetches it name by name. Each
 * operation first asks for its library and fails if there is none. Streams are owned by small
 * guard objects, so bytes taken from one must be used or copied before the guard goes.
 */
#include "cloud/proc_nbarm.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "cloud/cloud_libraries.h"
#include "cloud/cloud_records.h"
#include "cloud/cloud_table_exchange.h"
#include "data/filemanager.h"
#include "data/regional.h"
#include "platform/folder_list.h"

namespace tovem::cloud {

namespace {

// A stream of the table library, destroyed on every path.
class TableStream {
 public:
  // Creation may yield a null handle, so callers must test handle() before use. The guard keeps a
  // reference to the library, which must outlive it.
  explicit TableStream(const TTableLibrary& lib) : lib_(lib), handle_(lib.CreateStream()) {}
  ~TableStream() {
    if (handle_) lib_.DestroyStream(handle_);
  }
  // A copy would destroy the same handle a second time.
  TableStream(const TableStream&) = delete;
  TableStream& operator=(const TableStream&) = delete;
  TCloudStream handle() const { return handle_; }

 private:
  const TTableLibrary& lib_;
  TCloudStream handle_;
};

// The same guard for the file library. The two are separate so that a handle goes back to the
// library that created it.
class FileStream {
 public:
  explicit FileStream(const TFileLibrary& lib) : lib_(lib), handle_(lib.CreateStream()) {}
  ~FileStream() {
    if (handle_) lib_.DestroyStream(handle_);
  }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  TCloudStream handle() const { return handle_; }

 private:
  const TFileLibrary& lib_;
  TCloudStream handle_;
};

// A stream's bytes as the library reports them; false for a size the
// library cannot mean (negative, beyond what a 32-bit host could hold, or
// bytes announced behind a null address).
bool StreamBytes(const void* data, int64_t size, std::span<const uint8_t>& bytes) {
  // Size 0 passes even with a null address and gives an empty span. The span points into the
  // library's own memory and copies nothing, so it must not be used after the stream is cleared or
  // destroyed.
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return false;
  if (size > 0 && !data) return false;
  bytes = std::span<const uint8_t>(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  return true;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The file name with its extension removed: the last path component loses
// everything from its last dot on; a component without a dot stays whole.
std::string WithoutExtension(const std::string& path) {
  // Both separators count. "C:\out.d\label" stays whole because its last dot lies before the last
  // separator; "C:\out\label.tbl" becomes "C:\out\label".
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// No filter hook: this table is not shared with other kinds.
const TTableKind<TPLUItem> kPLUTable{kTablePLU, kPLURecordSize, WritePLURecord, ReadPLURecord};

// Unescaped, each mark has one backslash before Debug and two after it, so a path with a single
// backslash before the file name does not match. The lengths are used as numbers below and must
// follow any change of the texts.
constexpr const char* kPLUDownloadMark = "\\Debug\\\\downPlu.txt";     // 19 characters
constexpr const char* kPLUUploadMark = "\\Debug\\\\U_UploadPLUData.txt";  // 27 characters

}  // namespace

// ---------------------------------------------------------------- table calls

bool TProcNBarm::WriteTable(const std::string& Url, uint8_t TableCode, int32_t Count, const void* Data) {
  // The cast is needed because the call structure has one non-const pointer for all ops. A count
  // of 0 or less replaces the address with null but is itself passed on unchanged.
  return CallTableProc(Url, TableCode, kOpWrite, Count > 0 ? const_cast<void*>(Data) : nullptr, Count);
}

bool TProcNBarm::CallTableProc(const std::string& Url, uint8_t TableCode, uint8_t Op, void* Data, int32_t Count) {
  const TTableLibrary* lib = CloudLibraries().Tables();
  if (!lib) return false;
  // Zeroed first, so the fields an op does not set below reach the library as zero or null.
  TJQCPAPIProcData proc{};
  proc.Url = Url.c_str();
  proc.ProcName = kTableProcName;
  proc.TableCode = TableCode;
  proc.Op = Op;
  if (Op <= 2) {
    proc.Count = Count;
    proc.Data = Data;
  } else if (Op == kOpRead) {
    // For a read, Data is the stream that receives the answer; the count stays 0, whatever the
    // caller passed.
    proc.Data = Data;
  }
  return lib->ProcData(proc) == 0;
}

bool TProcNBarm::ReadTable(const std::string& Url, uint8_t TableCode, size_t recordSize,
                           std::vector<uint8_t>& records) {
  const TTableLibrary* lib = CloudLibraries().Tables();
  if (!lib) return false;
  TableStream stream(*lib);
  // The stream has to exist before the call, since its handle is the read's destination.
  if (!stream.handle()) return false;
  if (!CallTableProc(Url, TableCode, kOpRead, stream.handle(), 0)) return false;
  std::span<const uint8_t> bytes;
  if (!StreamBytes(lib->GetStreamData(stream.handle()), lib->GetStreamSize(stream.handle()), bytes)) return false;
  // Cuts the answer to whole records: 1000 bytes at 264 per record leave 208 over, so 792 bytes,
  // or 3 records, remain. recordSize must not be 0.
  const size_t whole = bytes.size() - bytes.size() % recordSize;
  // A copy is required because the stream and its bytes are gone on return. Assigning last is what
  // leaves the caller's vector alone on failure.
  records.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole));
  return true;
}

// ---------------------------------------------------------------- PLU

bool TProcNBarm::DownloadPLUData(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  if (!DownloadTable(FileManager.PLUItems, FileName, Url, kPLUTable)) return false;
  // A host that keeps its pictures beside its debug folder sends them along.
  if (Contains(FileName, kPLUDownloadMark)) {
    // With "C:\App\Debug\\downPlu.txt", dropping 19 characters leaves "C:\App", and the pictures
    // come from "C:\App\Image\". The table is already written by now, so a false from here does
    // not mean that the PLUs were not sent.
    return DownloadImageDir(FileName.substr(0, FileName.size() - 19) + "\\Image\\", Url);
  }
  return true;
}

bool TProcNBarm::UploadPLUData(TFilemanager& FileManager, const std::string& FileName, const std::string& Url) {
  // The pictures are fetched only after the table upload has succeeded.
  if (!UploadTable(FileManager.PLUItems, FileName, Url, kPLUTable)) return false;
  if (Contains(FileName, kPLUUploadMark)) {
    // The pictures are a courtesy: their fetch does not decide the upload.
    UploadImageDir(FileName.substr(0, FileName.size() - 27) + "\\Image\\", Url);
  }
  return true;
}

// ---------------------------------------------------------------- folders

bool TProcNBarm::DownloadImageDir(const std::string& Folder, const std::string& Url) {
  const TFileLibrary* lib = CloudLibraries().Files();
  if (!lib) return false;
  std::vector<std::string> names;
  // A folder that cannot be listed is a failure, but one without files succeeds with nothing sent.
  if (!platform::ListFolder(platform::LocalPath(Folder), names)) return false;
  FileStream stream(*lib);
  if (!stream.handle()) return false;
  std::string bytes;
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == "..") continue;
    const std::string path = platform::LocalPath(Folder + name);
    // A subfolder cannot be sent as a file: the run ends there.
    if (platform::IsFolder(path) || !ReadWholeFile(path, bytes)) return false;
    // The first refused file ends the run; the files sent before it are not taken back.
    if (lib->FileProc(Url.c_str(), kFileProcName, "Image", name.c_str(), kModeWrite, bytes.data(),
                      static_cast<int32_t>(bytes.size()), stream.handle()) != 0) {
      return false;
    }
  }
  return true;
}

bool TProcNBarm::UploadImageDir(const std::string& Folder, const std::string& Url) {
  return FetchFolder(Folder, Url, kFileProcName, "Image");
}

bool TProcNBarm::SendFile(const std::string& LocalFile, const std::string& Url, const std::string& ProcName,
                          const std::string& Folder, const std::string& RemoteName) {
  const TFileLibrary* lib = CloudLibraries().Files();
  if (!lib) return false;
  std::string bytes;
  // The file is read whole before a stream is created, so an unreadable file fails without any
  // call to the scale.
  if (!ReadWholeFile(platform::LocalPath(LocalFile), bytes)) return false;
  FileStream stream(*lib);
  if (!stream.handle()) return false;
  return lib->FileProc(Url.c_str(), ProcName.c_str(), Folder.c_str(), RemoteName.c_str(), kModeWrite, bytes.data(),
                       static_cast<int32_t>(bytes.size()), stream.handle()) == 0;
}

bool TProcNBarm::FetchFolder(const std::string& PCFolder, const std::string& Url, const std::string& ProcName,
                             const std::string& Folder) {
  const TFileLibrary* lib = CloudLibraries().Files();
  if (!lib) return false;
  FileStream stream(*lib);
  if (!stream.handle()) return false;
  // List mode passes a null name and no data; the folder's listing arrives in the stream.
  if (lib->FileProc(Url.c_str(), ProcName.c_str(), Folder.c_str(), nullptr, kModeList, nullptr, 0,
                    stream.handle()) != 0) {
    return false;
  }
  std::span<const uint8_t> listing;
  if (!StreamBytes(lib->GetStreamData(stream.handle()), lib->GetStreamSize(stream.handle()), listing)) return false;
  // The names are copied into strings here, which matters because the loop clears the stream
  // holding the listing.
  const std::vector<std::string> names = SplitListing(listing);
  bool result = true;
  for (const std::string& name : names) {
    // A scale's name must not steer where the PC writes.
    if (!IsPlainFileName(name)) {
      result = false;
      continue;
    }
    // One stream serves the listing and then each file in turn; without clearing, the previous
    // content would still be in it.
    lib->ClearStream(stream.handle());
    if (lib->FileProc(Url.c_str(), ProcName.c_str(), Folder.c_str(), name.c_str(), kModeRead, nullptr, 0,
                      stream.handle()) != 0) {
      // A refused read ends the whole fetch, whereas a rejected name, an impossible size or a
      // failed local write only turns the result false and lets the rest go on. Files already
      // written stay.
      return false;
    }
    std::span<const uint8_t> bytes;
    if (!StreamBytes(lib->GetStreamData(stream.handle()), lib->GetStreamSize(stream.handle()), bytes)) {
      result = false;
      continue;
    }
    // A file that cannot be written is passed over; the fetch goes on but
    // does not report success.
    if (!WriteWholeFile(platform::LocalPath(PCFolder + name),
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
      result = false;
    }
  }
  return result;
}

bool TProcNBarm::DownloadLabelBakMapData(int32_t LabelNo, const std::string& FileName, const std::string& Url) {
  // Label n is stored as "n+1.tbl"; the sum wraps as a 32-bit number.
  const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(LabelNo) + 1u);
  // The local file is the one named without the extension: for "C:\out\label.tbl" the bytes come
  // from "C:\out\label".
  return SendFile(WithoutExtension(FileName), Url, kFileProcName, "Label", std::to_string(stored) + ".tbl");
}

bool TProcNBarm::UploadLabelBakMapData(const std::string& Folder, const std::string& Url) {
  // Files keep the scale's names, so label 5 arrives as "6.tbl"; the added 1 is not taken off.
  return FetchFolder(Folder, Url, kFileProcName, "Label");
}

// ---------------------------------------------------------------- names

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Unsigned, so that bytes from 0x80 up are not taken for negative values and rejected as
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  // Windows opens a device for these names, with or without an extension.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // The stem ends at the first dot and loses trailing spaces, so "nul.tar.gz" is compared as "NUL"
  // and "com3 .log" as "COM3". The cast is needed because toupper is undefined for negative char
  // values.
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices) {
    if (stem == device) return false;
  }
  // Only the digits 1 to 9 make a device: "LPT1" is rejected, while "COM0" and "COM10" pass.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
      stem[3] <= '9') {
    return false;
  }
  return true;
}

std::vector<std::string> SplitListing(std::span<const uint8_t> listing) {
  // Without a zero byte, find returns the end and the whole listing is used; a zero at the start
  // gives an empty text.
  const auto zero = std::find(listing.begin(), listing.end(), uint8_t{0});
  const std::string_view text(reinterpret_cast<const char*>(listing.data()),
                              static_cast<size_t>(zero - listing.begin()));
  std::vector<std::string> names;
  SplitHostLines(text, names);
  return names;
}

}  // namespace tovem::cloud
