// A stand-in for the two cloud point-of-sale libraries, so that the cloud
// bridge runs end to end without the maker's files. One source builds both:
// with CLOUD_STANDIN_TABLES it is JQCloudPosAPI (database tables), with
// CLOUD_STANDIN_FILES it is RUVivozUrerir (the "Image" and "Label" folders).
// Each exports exactly its library's functions plus the Standin_* control
// functions that tests use.
//
// What it keeps: below a store folder that a test names
// (Standin_SetStore), one folder per scale address text, the text taken as
// a name (never parsed, never connected to). A table is one file of records
// back to back; the scale folders are real folders.
// - Table writes (op 0) replace the table with the given records; table 3,
//   shared by four dictionaries, replaces only the entries of the dictionary
//   types the written records carry. A read (op 3) puts the whole table into
//   the stream. Other ops and unknown table codes fail.
// - File calls: mode 0 lists a folder (names ended by CR LF), mode 4 reads a
//   file into the stream, mode 6 writes one; other folders and modes fail.
// Results: 0 success, 1 failure. Streams are handles of this library only;
// any other handle is refused.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cloud/cloud_api.h"

#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
#define STANDIN_API TOVEM_CLOUD_CALL

namespace fs = std::filesystem;
using tovem::cloud::TCloudStream;
using tovem::cloud::TJQCPAPIProcData;

namespace {

struct Stream {
  std::vector<uint8_t> bytes;
};

struct Faults {
  int fail_call = 0;        // the n-th call (from 1) fails; 0 none
  int fail_table = -1;      // calls for this table code fail
  std::string fail_name;    // file calls for this name fail
  bool fail_listing = false;
  int remainder = 0;        // bytes added after a table read's records
  std::vector<std::string> listed;  // names a listing adds after the real ones
  bool null_data = false;   // a stream's address is null, whatever it holds
  bool size_set = false;    // a stream reports `size`, whatever it holds
  int64_t size = 0;
};

struct State {
  std::mutex mutex;
  fs::path store;
  std::set<Stream*> streams;
  std::vector<std::string> log;
  int calls = 0;
  Faults faults;
};

// Destroyed with the module: a test that loads a copy of the stand-in and
// lets it go leaves nothing behind.
State& S() {
  static State state;
  return state;
}

std::string Hex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

std::string Text(const char* s) { return s ? s : ""; }

// The scale's folder in the store: the address text as one folder name.
fs::path ScaleDir(const char* url) {
  std::string name;
  for (const char c : Text(url)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    name.push_back(plain ? c : '_');
  }
  if (name.empty()) name = "_";
  return S().store / name;
}

// Counts the call; true when a fault rule makes it fail.
bool CountCall() {
  ++S().calls;
  return S().faults.fail_call != 0 && S().calls == S().faults.fail_call;
}

Stream* Live(TCloudStream handle) {
  auto* stream = static_cast<Stream*>(handle);
  return S().streams.count(stream) ? stream : nullptr;
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  if (size) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

TCloudStream CreateStream() {
  std::lock_guard<std::mutex> lock(S().mutex);
  auto* stream = new Stream();
  S().streams.insert(stream);
  return stream;
}

int64_t StreamSize(TCloudStream handle) {
  std::lock_guard<std::mutex> lock(S().mutex);
  Stream* stream = Live(handle);
  if (S().faults.size_set) return S().faults.size;
  return stream ? static_cast<int64_t>(stream->bytes.size()) : 0;
}

void* StreamData(TCloudStream handle) {
  std::lock_guard<std::mutex> lock(S().mutex);
  Stream* stream = Live(handle);
  if (S().faults.null_data) return nullptr;
  return stream && !stream->bytes.empty() ? stream->bytes.data() : nullptr;
}

void DestroyStream(TCloudStream handle) {
  std::lock_guard<std::mutex> lock(S().mutex);
  if (Stream* stream = Live(handle)) {
    S().streams.erase(stream);
    delete stream;
  }
}

}  // namespace

// ------------------------------------------------------------ control

STANDIN_EXPORT void Standin_SetStore(const char* folder) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().store = Text(folder);
}

// Forgets the call log, the call count and every fault rule.
STANDIN_EXPORT void Standin_Reset() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().log.clear();
  S().calls = 0;
  S().faults = Faults{};
}

// A fault rule: "call=N", "table=T", "name=X", "listing", "remainder=K",
// "listed=X" (a listing also names X, which need not exist; one rule per
// name), "nulldata" (every stream's address is null) or "streamsize=K"
// (every stream reports K bytes, K may be negative); an unknown rule
// returns 0.
STANDIN_EXPORT int Standin_SetFault(const char* rule) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const std::string r = Text(rule);
  const auto value = [&](const char* key) { return r.substr(std::strlen(key)); };
  if (r.rfind("call=", 0) == 0) S().faults.fail_call = std::stoi(value("call="));
  else if (r.rfind("table=", 0) == 0) S().faults.fail_table = std::stoi(value("table="));
  else if (r.rfind("name=", 0) == 0) S().faults.fail_name = value("name=");
  else if (r == "listing") S().faults.fail_listing = true;
  else if (r.rfind("remainder=", 0) == 0) S().faults.remainder = std::stoi(value("remainder="));
  else if (r.rfind("listed=", 0) == 0) S().faults.listed.push_back(value("listed="));
  else if (r == "nulldata") S().faults.null_data = true;
  else if (r.rfind("streamsize=", 0) == 0) {
    S().faults.size_set = true;
    S().faults.size = std::stoll(value("streamsize="));
  }
  else return 0;
  return 1;
}

STANDIN_EXPORT int Standin_CallCount() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return static_cast<int>(S().log.size());
}

// Line `index` of the call log into `buffer`; the length the line needs
// (without the zero), -1 past the end.
STANDIN_EXPORT int Standin_CallLine(int index, char* buffer, int size) {
  std::lock_guard<std::mutex> lock(S().mutex);
  if (index < 0 || index >= static_cast<int>(S().log.size())) return -1;
  const std::string& line = S().log[static_cast<size_t>(index)];
  if (buffer && size > 0) {
    const size_t n = std::min(line.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(line.size());
}

STANDIN_EXPORT int Standin_LiveStreams() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return static_cast<int>(S().streams.size());
}

#if defined(CLOUD_STANDIN_TABLES)

// ------------------------------------------------------------ JQCloudPosAPI

namespace {

int32_t RecordSize(uint8_t table) {
  switch (table) {
    case 0: return 1980;
    case 1: return 534;
    case 3: return 531;
    case 7: return 580;
    case 8: return 600;
    case 9: return 260;
    case 10: return 516;
    case 11: return 516;
    case 12: return 1048;
    case 13: return 808;
    case 14: return 1284;
    case 15: return 264;
    case 16: return 260;
    case 21: return 524;
    case 22: return 524;
    default: return 0;
  }
}

}  // namespace

STANDIN_EXPORT TCloudStream STANDIN_API JQCPAPI_CreateStream() { return CreateStream(); }
STANDIN_EXPORT int64_t STANDIN_API JQCPAPI_GetStreamSize(TCloudStream stream) { return StreamSize(stream); }
STANDIN_EXPORT void* STANDIN_API JQCPAPI_GetStreamData(TCloudStream stream) { return StreamData(stream); }
STANDIN_EXPORT void STANDIN_API JQCPAPI_DestroyStream(TCloudStream stream) { DestroyStream(stream); }

STANDIN_EXPORT uint8_t STANDIN_API JQCPAPI_ProcData(TJQCPAPIProcData proc) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const bool faulted = CountCall();
  const auto packed = tovem::cloud::PackProcData(proc);
  const int32_t size = RecordSize(proc.TableCode);
  std::string line = "ProcData " + Hex(packed.data(), packed.size()) + " url=" + Text(proc.Url) +
                     " proc=" + Text(proc.ProcName) + " table=" + std::to_string(proc.TableCode) +
                     " op=" + std::to_string(proc.Op) + " count=" + std::to_string(proc.Count);
  const bool sane = size > 0 && Text(proc.ProcName) == tovem::cloud::kTableProcName && proc.Url;
  if (proc.Op == tovem::cloud::kOpWrite && sane && proc.Count >= 0 && (proc.Count == 0 || proc.Data)) {
    line += " records=" + Hex(static_cast<const uint8_t*>(proc.Data), static_cast<size_t>(proc.Count) * size);
  }
  S().log.push_back(line);
  if (faulted || !sane || proc.TableCode == S().faults.fail_table) return 1;

  const fs::path file = ScaleDir(proc.Url) / ("table" + std::to_string(proc.TableCode) + ".bin");
  if (proc.Op == tovem::cloud::kOpWrite) {
    if (proc.Count < 0 || (proc.Count > 0 && !proc.Data)) return 1;
    const auto* data = static_cast<const uint8_t*>(proc.Data);
    std::vector<uint8_t> image(data, data + static_cast<size_t>(proc.Count) * size);
    if (proc.TableCode == 3) {
      // One table, four dictionaries: a write replaces its own types only.
      std::set<uint16_t> types;
      for (int32_t i = 0; i < proc.Count; ++i) types.insert(static_cast<uint16_t>(data[i * size + 4] | data[i * size + 5] << 8));
      std::vector<uint8_t> old;
      ReadFile(file, old);
      std::vector<uint8_t> kept;
      for (size_t at = 0; at + size <= old.size(); at += size) {
        if (!types.count(static_cast<uint16_t>(old[at + 4] | old[at + 5] << 8))) {
          kept.insert(kept.end(), old.begin() + static_cast<long>(at), old.begin() + static_cast<long>(at + size));
        }
      }
      kept.insert(kept.end(), image.begin(), image.end());
      image.swap(kept);
    }
    return WriteFile(file, image.data(), image.size()) ? 0 : 1;
  }
  if (proc.Op == tovem::cloud::kOpRead) {
    Stream* stream = Live(proc.Data);
    if (!stream) return 1;
    std::vector<uint8_t> image;
    ReadFile(file, image);  // a table never written is empty
    image.resize(image.size() + static_cast<size_t>(S().faults.remainder), 0xEE);
    stream->bytes.insert(stream->bytes.end(), image.begin(), image.end());
    return 0;
  }
  return 1;
}

#elif defined(CLOUD_STANDIN_FILES)

// ------------------------------------------------------------ RUVivozUrerir

STANDIN_EXPORT TCloudStream STANDIN_API RUVivozUrerir_CreateStream() { return CreateStream(); }
STANDIN_EXPORT int32_t STANDIN_API RUVivozUrerir_GetStreamSize(TCloudStream stream) {
  return static_cast<int32_t>(StreamSize(stream));
}
STANDIN_EXPORT void* STANDIN_API RUVivozUrerir_GetStreamData(TCloudStream stream) { return StreamData(stream); }
STANDIN_EXPORT void STANDIN_API RUVivozUrerir_DestroyStream(TCloudStream stream) { DestroyStream(stream); }
STANDIN_EXPORT void STANDIN_API RUVivozUrerir_ClearStream(TCloudStream handle) {
  std::lock_guard<std::mutex> lock(S().mutex);
  if (Stream* stream = Live(handle)) stream->bytes.clear();
}

STANDIN_EXPORT uint8_t STANDIN_API RUVivozUrerir_FileProc(const char* url, const char* procName, const char* folder,
                                                          const char* fileName, int32_t mode, const void* data,
                                                          int32_t size, TCloudStream handle) {
  std::lock_guard<std::mutex> lock(S().mutex);
  const bool faulted = CountCall();
  const std::string name = Text(fileName);
  std::string line = "FileProc url=" + Text(url) + " proc=" + Text(procName) + " folder=" + Text(folder) +
                     " name=" + name + " mode=" + std::to_string(mode) + " size=" + std::to_string(size);
  if (mode == tovem::cloud::kModeWrite && data && size > 0) {
    line += " data=" + Hex(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  }
  S().log.push_back(line);
  Stream* stream = Live(handle);
  const std::string dir_name = Text(folder);
  if (faulted || !url || Text(procName) != tovem::cloud::kFileProcName || !stream ||
      (dir_name != "Image" && dir_name != "Label")) {
    return 1;
  }
  const fs::path dir = ScaleDir(url) / dir_name;
  if (mode == tovem::cloud::kModeList) {
    if (S().faults.fail_listing) return 1;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    names.insert(names.end(), S().faults.listed.begin(), S().faults.listed.end());
    for (const auto& n : names) {
      stream->bytes.insert(stream->bytes.end(), n.begin(), n.end());
      stream->bytes.push_back('\r');
      stream->bytes.push_back('\n');
    }
    return 0;
  }
  // The stand-in keeps every file inside its folder.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos ||
      name == S().faults.fail_name) {
    return 1;
  }
  if (mode == tovem::cloud::kModeRead) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(dir / name, bytes)) return 1;
    stream->bytes.insert(stream->bytes.end(), bytes.begin(), bytes.end());
    return 0;
  }
  if (mode == tovem::cloud::kModeWrite) {
    if (size < 0 || (size > 0 && !data)) return 1;
    return WriteFile(dir / name, static_cast<const uint8_t*>(data), static_cast<size_t>(size)) ? 0 : 1;
  }
  return 1;
}

#else
#error "build the stand-in as one of the two libraries"
#endif
