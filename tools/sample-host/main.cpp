// Sample host program: loads the library by name at run time, as a host
// program does, and runs the PLU road against a scale: it downloads a
// sample PLU file, uploads the scale's PLU table back into a new file and
// checks it, printing the progress and completion callbacks on the way.
// Then it does the same with a cloud-served scale (kind 3), whose PLU
// table travels through the cloud libraries beside the library. Any
// failure ends it with a non-zero exit code.
//
//   sample-host [--lib PATH] [--host ADDRESS | --sim-program PATH]
//               [--sim-address ADDRESS] [--cloud-host ADDRESS]
//               [--cloud-sim-address ADDRESS] [--local-address ADDRESS]
//               [--work DIR] [--keep-loaded]
//
// By default it starts simulated scales of its own inside the process, on
// loopback: a VIRI-link scale on --sim-address (127.0.0.2) and a
// cloud-served one on --cloud-sim-address (127.0.0.3). --sim-program starts
// that program for each instead (a native scale-sim, as a Windows build
// under wine needs: wine cannot give a scale inside its process an address
// of its own). --host and --cloud-host name scales that are already there;
// with --host alone the cloud-served scale is left out. A simulated scale
// shares the machine with the library, so the library's own UDP endpoint is
// moved to --local-address (127.0.0.1) through its test setting; with
// --host the library keeps its product bind unless --local-address is
// given.
//
// The cloud libraries are taken from the library's folder. When they are
// the stand-ins (tools/cloud-standin), their store of the scales' tables is
// pointed at a folder inside --work first.
//
// The sample file and the uploaded files go to --work (a folder in the
// system's temporary folder by default).
//
// --keep-loaded exits after the queued tasks with the library still loaded
// and its worker alive, which shows that process exit does not hang on the
// library's threads.
//
// This is a host program, not library code: it uses the system's loader
// and environment directly instead of the library's platform layer.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"
#include "sim_tables.h"
#include "tovem_api.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const char kLibraryName[] = "TovemKV9.dll";
#else
const char kLibraryName[] = "libTovemKV9.so";
#endif

constexpr int kSamplePlus = 5;
constexpr auto kTaskBound = std::chrono::seconds(20);
constexpr int kSimLifetimeMs = 15000;

std::mutex g_mutex;
int g_completions = 0;
TovemBool g_last_result = 0;

void TOVEM_CALL OnProgress(TovemHandle sender, int32_t position, int32_t max) {
  std::printf("  progress: device %#llx %d/%d\n", static_cast<unsigned long long>(sender), position, max);
  std::fflush(stdout);
}

void TOVEM_CALL OnError(TovemHandle sender, int32_t errid) {
  std::printf("  error: device %#llx id %d\n", static_cast<unsigned long long>(sender), errid);
  std::fflush(stdout);
}

void TOVEM_CALL OnComplete(TovemHandle sender, TovemBool result) {
  std::printf("  complete: device %#llx result %d\n", static_cast<unsigned long long>(sender), result);
  std::fflush(stdout);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_last_result = result;
  ++g_completions;
}

int Completions() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_completions;
}

TovemBool LastResult() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_last_result;
}

class Library {
 public:
  bool Open(const std::string& path) {
#ifdef _WIN32
    handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    return handle_ != nullptr;
  }
  void Close() {
    if (!handle_) return;
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
  }
  template <class Fn>
  Fn Get(const char* name) {
    void* p = Find(name);
    if (!p) std::fprintf(stderr, "sample-host: export %s missing\n", name);
    return reinterpret_cast<Fn>(p);
  }
  void* Find(const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
  }

 private:
  void* handle_ = nullptr;
};

std::string DefaultLibraryPath() {
#ifdef _WIN32
  // The system looks beside the executable first.
  return kLibraryName;
#else
  // dlopen does not look beside the executable; the library sits there.
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  auto cut = exe.find_last_of('/');
  return cut == std::string::npos ? std::string("./") + kLibraryName : exe.substr(0, cut + 1) + kLibraryName;
#endif
}

// The library reads its test setting from the process environment when it
// is first used, so this must come before the library is loaded.
void SetLibraryLocalAddress(const std::string& address) {
#ifdef _WIN32
  SetEnvironmentVariableA("TOVEM_TEST_LOCAL_ADDRESS", address.c_str());
#else
  setenv("TOVEM_TEST_LOCAL_ADDRESS", address.c_str(), 1);
#endif
}

bool WaitForCompletions(int count) {
  auto deadline = std::chrono::steady_clock::now() + kTaskBound;
  while (Completions() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One PLU per line, every import column given. Numbers are whole and the
// produced date is the time 0:00 (no date), so the file reads the same
// under any regional format.
std::string SampleLine(int plu) {
  const std::string n = std::to_string(plu);
  std::vector<std::string> cols = {
      n, "1", "2", std::to_string(2000 + plu), "Sample item " + n, "Second line", "", "1", "0", "7",
      "0", std::to_string(plu + 1), "3", "0", "0", "0", "0", "0", "0", "0",
      "0", "0", "0", "0", "0", "0:00", "0", "0", "0", "0",
      "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
      "0", "0", "5", "0", "0", "0", "0"};
  std::string line;
  for (size_t i = 0; i < cols.size(); ++i) line += (i ? "\t" : "") + cols[i];
  return line;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SplitColumns(const std::string& line) {
  std::vector<std::string> cols;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cols;
    start = tab + 1;
  }
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// The uploaded file has one line per sample PLU, with its number and name.
bool CheckUpload(const std::string& path, std::string& why) {
  std::string text;
  if (!ReadFile(path, text)) {
    why = "the uploaded file was not written";
    return false;
  }
  std::vector<std::string> lines = SplitLines(text);
  if (lines.size() != static_cast<size_t>(kSamplePlus)) {
    why = "the uploaded file has " + std::to_string(lines.size()) + " lines";
    return false;
  }
  for (int i = 0; i < kSamplePlus; ++i) {
    std::vector<std::string> got = SplitColumns(lines[static_cast<size_t>(i)]);
    std::vector<std::string> sent = SplitColumns(SampleLine(i + 1));
    if (got.size() < 5 || got[0] != sent[0] || got[4] != sent[4]) {
      why = "line " + std::to_string(i + 1) + " of the uploaded file differs: " + lines[static_cast<size_t>(i)];
      return false;
    }
  }
  return true;
}

struct Options {
  std::string lib_path = DefaultLibraryPath();
  std::string host;
  std::string sim_program;
  std::string sim_address = "127.0.0.2";
  std::string cloud_host;
  std::string cloud_sim_address = "127.0.0.3";
  std::string local_address;
  std::string work;
  bool keep_loaded = false;
};

void Usage() {
  std::fprintf(stderr,
               "usage: sample-host [--lib PATH] [--host ADDRESS | --sim-program PATH]\n"
               "                   [--sim-address ADDRESS] [--cloud-host ADDRESS]\n"
               "                   [--cloud-sim-address ADDRESS] [--local-address ADDRESS]\n"
               "                   [--work DIR] [--keep-loaded]\n");
}

// A simulated scale of the sample's own: inside this process, or a
// scale-sim process that ends by itself after its lifetime (under wine
// nothing else ends it), which is ample for its round trip.
class SimulatedScale {
 public:
  bool Start(int kind, const std::string& address, const std::string& program) {
    try {
      if (!program.empty()) {
        std::vector<std::string> args = {"--kind", std::to_string(kind), kind == 3 ? "--viri" : "--viri-tables",
                                         "--address", address, "--lifetime-ms", std::to_string(kSimLifetimeMs)};
        process_ = std::make_unique<scalesim::SimProcess>(program, args);
        if (!process_->ready()) {
          std::fprintf(stderr, "sample-host: %s did not start\n", program.c_str());
          return false;
        }
        std::printf("started %s: simulated kind-%d scale on %s\n", program.c_str(), kind, address.c_str());
      } else {
        scalesim::ViriScaleSetup setup;
        setup.address = address;
        setup.pbus_config.kind = kind;
        embedded_ = std::make_unique<scalesim::TableScale>(setup);
        std::printf("simulated kind-%d scale on %s (in this process)\n", kind, address.c_str());
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sample-host: cannot start the simulated scale on %s: %s\n", address.c_str(), e.what());
      return false;
    }
    return true;
  }

 private:
  std::unique_ptr<scalesim::TableScale> embedded_;
  std::unique_ptr<scalesim::SimProcess> process_;
};

struct Exports {
  TOVEM_FN(_AddDevice) add_device = nullptr;
  TOVEM_FN(_Config) config = nullptr;
  TOVEM_FN(_GetStatusInfo) status_info = nullptr;
  TOVEM_FN(_DownloadPLUData) download_plu = nullptr;
  TOVEM_FN(_UploadPLUData) upload_plu = nullptr;
  TOVEM_FN(_Multithread) multithread = nullptr;
};

// One PLU round trip in multithread mode (the default): each task goes to
// the device's worker and its result arrives through the completion
// callback, the `completions`-th so far.
bool RoundTrip(const Exports& x, TovemHandle device, const std::string& sample, const std::string& uploaded,
               int& completions) {
  bool ok = true;
  std::printf("downloading %s (queued)\n", sample.c_str());
  TovemBool queued = x.download_plu(device, sample.c_str());
  if (queued != 0) ok = false;
  if (!WaitForCompletions(++completions)) {
    std::fprintf(stderr, "sample-host: the download did not complete\n");
    return false;
  }
  if (LastResult() == 0) {
    std::fprintf(stderr, "sample-host: the download failed\n");
    ok = false;
  }
  std::printf("scale: %s\n", x.status_info(device));

  std::printf("uploading the PLU table into %s (queued)\n", uploaded.c_str());
  queued = x.upload_plu(device, uploaded.c_str());
  if (queued != 0) ok = false;
  if (!WaitForCompletions(++completions)) {
    std::fprintf(stderr, "sample-host: the upload did not complete\n");
    return false;
  }
  std::string why;
  if (LastResult() == 0) {
    std::fprintf(stderr, "sample-host: the upload failed\n");
    ok = false;
  } else if (!CheckUpload(uploaded, why)) {
    std::fprintf(stderr, "sample-host: %s\n", why.c_str());
    ok = false;
  } else {
    std::printf("uploaded file holds the %d PLUs sent\n", kSamplePlus);
  }
  return ok;
}

// The cloud libraries that the library binds from its own folder. The
// stand-ins keep the scales' tables below a store folder they are told
// (Standin_SetStore); the maker's libraries have no such function and are
// used as they are. Loading them here first changes nothing for the
// library: it binds the same files, already in the process.
bool PrepareCloudLibraries(const std::string& libPath, const std::string& store,
                           std::vector<std::unique_ptr<Library>>& held) {
  const size_t cut = libPath.find_last_of("/\\");
  const std::string dir = cut == std::string::npos ? std::string() : libPath.substr(0, cut + 1);
  for (const char* base : {"JQCloudPosAPI", "RUVivozUrerir"}) {
#ifdef _WIN32
    const std::string path = dir + base + ".dll";
#else
    const std::string path = (dir.empty() ? std::string("./") : dir) + base + ".so";
#endif
    auto lib = std::make_unique<Library>();
    if (!lib->Open(path)) {
      std::fprintf(stderr, "sample-host: cloud library %s not found beside the library\n", path.c_str());
      return false;
    }
    if (auto set_store = reinterpret_cast<void (*)(const char*)>(lib->Find("Standin_SetStore"))) {
      set_store(store.c_str());
      std::printf("stand-in %s keeps its tables in %s\n", path.c_str(), store.c_str());
    } else {
      std::printf("cloud library %s\n", path.c_str());
    }
    held.push_back(std::move(lib));
  }
  return true;
}

int Run(const Options& o) {
  const bool simulated = o.host.empty();
  const bool cloud = simulated || !o.cloud_host.empty();
  std::string local = o.local_address;
  if (simulated && local.empty()) local = "127.0.0.1";
  if (!local.empty()) SetLibraryLocalAddress(local);

  // The files.
  std::error_code ec;
  std::filesystem::path work =
      o.work.empty() ? std::filesystem::temp_directory_path(ec) / "tovem-sample-host" : std::filesystem::path(o.work);
  std::filesystem::create_directories(work, ec);
  const std::string sample = (work / "sample-plu.txt").string();
  const std::string uploaded = (work / "uploaded-plu.txt").string();
  const std::string cloud_uploaded = (work / "uploaded-cloud-plu.txt").string();
  const std::filesystem::path store = work / "cloud-store";
  std::filesystem::remove(uploaded, ec);
  std::filesystem::remove(cloud_uploaded, ec);
  // Nothing of an earlier run's tables may pass for this run's upload.
  std::filesystem::remove_all(store, ec);
  std::filesystem::create_directories(store, ec);
  {
    std::ofstream out(sample, std::ios::binary);
    for (int i = 1; i <= kSamplePlus; ++i) out << SampleLine(i) << "\r\n";
    if (!out) {
      std::fprintf(stderr, "sample-host: cannot write %s\n", sample.c_str());
      return 1;
    }
  }
  std::printf("sample PLU file %s (%d PLUs)\n", sample.c_str(), kSamplePlus);

  // The library.
  Library lib;
  if (!lib.Open(o.lib_path)) {
    std::fprintf(stderr, "sample-host: cannot load %s\n", o.lib_path.c_str());
    return 1;
  }
  Exports x;
  x.add_device = lib.Get<TOVEM_FN(_AddDevice)>("_AddDevice");
  x.config = lib.Get<TOVEM_FN(_Config)>("_Config");
  x.status_info = lib.Get<TOVEM_FN(_GetStatusInfo)>("_GetStatusInfo");
  x.download_plu = lib.Get<TOVEM_FN(_DownloadPLUData)>("_DownloadPLUData");
  x.upload_plu = lib.Get<TOVEM_FN(_UploadPLUData)>("_UploadPLUData");
  x.multithread = lib.Get<TOVEM_FN(_Multithread)>("_Multithread");
  if (!x.add_device || !x.config || !x.status_info || !x.download_plu || !x.upload_plu || !x.multithread) return 1;
  std::printf("loaded %s\n", o.lib_path.c_str());

  bool ok = true;
  int completions = 0;

  // A VIRI-link scale (kind 2): the table travels in VIRI frames.
  SimulatedScale scale_sim;
  const std::string scale = simulated ? o.sim_address : o.host;
  if (simulated && !scale_sim.Start(2, scale, o.sim_program)) return 1;
  TovemHandle device = x.add_device("1");
  x.config(device, scale.c_str(), "", "1", 9600, 0, OnProgress, OnError, OnComplete);
  std::printf("registered device %#llx for the scale at %s over UDP\n", static_cast<unsigned long long>(device),
              scale.c_str());
  if (!RoundTrip(x, device, sample, uploaded, completions)) ok = false;
  if (completions != Completions()) return 1;

  // A cloud-served scale (kind 3): identified over its link like any
  // scale, its table travels through the cloud libraries instead.
  std::vector<std::unique_ptr<Library>> cloud_libraries;
  SimulatedScale cloud_sim;
  if (cloud) {
    const std::string cloud_scale = simulated ? o.cloud_sim_address : o.cloud_host;
    if (!PrepareCloudLibraries(o.lib_path, store.string(), cloud_libraries)) return 1;
    if (simulated && !cloud_sim.Start(3, cloud_scale, o.sim_program)) return 1;
    TovemHandle cloud_device = x.add_device("2");
    x.config(cloud_device, cloud_scale.c_str(), "", "2", 9600, 0, OnProgress, OnError, OnComplete);
    std::printf("registered device %#llx for the cloud-served scale at %s\n",
                static_cast<unsigned long long>(cloud_device), cloud_scale.c_str());
    if (!RoundTrip(x, cloud_device, sample, cloud_uploaded, completions)) ok = false;
    if (completions != Completions()) return 1;
  } else {
    std::printf("no cloud-served scale named (--cloud-host): its round trip is left out\n");
  }

  if (o.keep_loaded) {
    std::printf("exiting with the library loaded\n");
    std::fflush(stdout);
    return ok ? 0 : 1;
  }

  // Single-thread mode: the task runs in this thread and its result is the
  // return value; no completion callback is made.
  x.multithread(0);
  std::printf("downloading %s again (in this thread)\n", sample.c_str());
  TovemBool direct = x.download_plu(device, sample.c_str());
  std::printf("single-thread download returned %d\n", direct);
  if (direct == 0 || Completions() != completions) ok = false;

  lib.Close();
  // Released after the library, which may hold them until it unloads.
  for (auto& held : cloud_libraries) held->Close();
  std::printf("unloaded\n%s\n", ok ? "done" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool good = true;
    if (!std::strcmp(argv[i], "--lib")) good = value(o.lib_path);
    else if (!std::strcmp(argv[i], "--host")) good = value(o.host);
    else if (!std::strcmp(argv[i], "--sim-program")) good = value(o.sim_program);
    else if (!std::strcmp(argv[i], "--sim-address")) good = value(o.sim_address);
    else if (!std::strcmp(argv[i], "--cloud-host")) good = value(o.cloud_host);
    else if (!std::strcmp(argv[i], "--cloud-sim-address")) good = value(o.cloud_sim_address);
    else if (!std::strcmp(argv[i], "--local-address")) good = value(o.local_address);
    else if (!std::strcmp(argv[i], "--work")) good = value(o.work);
    else if (!std::strcmp(argv[i], "--keep-loaded")) o.keep_loaded = true;
    else good = false;
    if (!good) {
      Usage();
      return 2;
    }
  }
  if ((!o.host.empty() || !o.cloud_host.empty()) && !o.sim_program.empty()) {
    Usage();
    return 2;
  }
  return Run(o);
}
