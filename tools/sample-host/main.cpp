// Sample host program: loads the library by name at run time, as a host
// program does, and runs the PLU road against a scale: it downloads a
// sample PLU file, uploads the scale's PLU table back into a new file and
// checks it, printing the progress and completion callbacks on the way.
// Any failure ends it with a non-zero exit code.
//
//   sample-host [--lib PATH] [--host ADDRESS | --sim-program PATH]
//               [--sim-address ADDRESS] [--local-address ADDRESS]
//               [--work DIR] [--keep-loaded]
//
// By default it starts a simulated scale of its own inside the process, on
// loopback (--sim-address, 127.0.0.2). --sim-program starts that program
// (a native scale-sim, as a Windows build under wine needs: wine cannot give
// a scale inside its process an address of its own) and --host names a
// scale that is already there. A simulated scale shares the machine with
// the library, so the library's own UDP endpoint is moved to
// --local-address (127.0.0.1) through its test setting; with --host the
// library keeps its product bind unless --local-address is given.
//
// The sample file and the uploaded file go to --work (a folder in the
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
#ifdef _WIN32
    auto p = reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    void* p = dlsym(handle_, name);
#endif
    if (!p) std::fprintf(stderr, "sample-host: export %s missing\n", name);
    return reinterpret_cast<Fn>(p);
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
  std::string local_address;
  std::string work;
  bool keep_loaded = false;
};

void Usage() {
  std::fprintf(stderr,
               "usage: sample-host [--lib PATH] [--host ADDRESS | --sim-program PATH]\n"
               "                   [--sim-address ADDRESS] [--local-address ADDRESS]\n"
               "                   [--work DIR] [--keep-loaded]\n");
}

int Run(const Options& o) {
  // The scale.
  std::unique_ptr<scalesim::TableScale> embedded;
  std::unique_ptr<scalesim::SimProcess> process;
  std::string scale = o.host;
  std::string local = o.local_address;
  if (scale.empty()) {
    scale = o.sim_address;
    if (local.empty()) local = "127.0.0.1";
    try {
      if (!o.sim_program.empty()) {
        // The program ends by itself after its lifetime (under wine nothing
        // else ends it), which is ample for the job.
        process = std::make_unique<scalesim::SimProcess>(
            o.sim_program, std::vector<std::string>{"--kind", "2", "--viri-tables", "--address", scale,
                                                    "--lifetime-ms", std::to_string(kSimLifetimeMs)});
        if (!process->ready()) {
          std::fprintf(stderr, "sample-host: %s did not start\n", o.sim_program.c_str());
          return 1;
        }
        std::printf("started %s: simulated scale on %s\n", o.sim_program.c_str(), scale.c_str());
      } else {
        scalesim::ViriScaleSetup setup;
        setup.address = scale;
        embedded = std::make_unique<scalesim::TableScale>(setup);
        std::printf("simulated scale on %s (in this process)\n", scale.c_str());
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sample-host: cannot start the simulated scale on %s: %s\n", scale.c_str(), e.what());
      return 1;
    }
  }
  if (!local.empty()) SetLibraryLocalAddress(local);

  // The files.
  std::error_code ec;
  std::filesystem::path work =
      o.work.empty() ? std::filesystem::temp_directory_path(ec) / "tovem-sample-host" : std::filesystem::path(o.work);
  std::filesystem::create_directories(work, ec);
  const std::string sample = (work / "sample-plu.txt").string();
  const std::string uploaded = (work / "uploaded-plu.txt").string();
  std::filesystem::remove(uploaded, ec);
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
  auto add_device = lib.Get<TOVEM_FN(_AddDevice)>("_AddDevice");
  auto config = lib.Get<TOVEM_FN(_Config)>("_Config");
  auto status_info = lib.Get<TOVEM_FN(_GetStatusInfo)>("_GetStatusInfo");
  auto download_plu = lib.Get<TOVEM_FN(_DownloadPLUData)>("_DownloadPLUData");
  auto upload_plu = lib.Get<TOVEM_FN(_UploadPLUData)>("_UploadPLUData");
  auto multithread = lib.Get<TOVEM_FN(_Multithread)>("_Multithread");
  if (!add_device || !config || !status_info || !download_plu || !upload_plu || !multithread) return 1;
  std::printf("loaded %s\n", o.lib_path.c_str());

  TovemHandle device = add_device("1");
  config(device, scale.c_str(), "", "1", 9600, 0, OnProgress, OnError, OnComplete);
  std::printf("registered device %#llx for the scale at %s over UDP\n", static_cast<unsigned long long>(device),
              scale.c_str());

  bool ok = true;
  // Multithread mode (the default): each task goes to the device's worker
  // and its result arrives through the completion callback.
  std::printf("downloading %s (queued)\n", sample.c_str());
  TovemBool queued = download_plu(device, sample.c_str());
  if (queued != 0) ok = false;
  if (!WaitForCompletions(1)) {
    std::fprintf(stderr, "sample-host: the download did not complete\n");
    return 1;
  }
  if (LastResult() == 0) {
    std::fprintf(stderr, "sample-host: the download failed\n");
    ok = false;
  }
  std::printf("scale: %s\n", status_info(device));

  std::printf("uploading the PLU table into %s (queued)\n", uploaded.c_str());
  queued = upload_plu(device, uploaded.c_str());
  if (queued != 0) ok = false;
  if (!WaitForCompletions(2)) {
    std::fprintf(stderr, "sample-host: the upload did not complete\n");
    return 1;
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

  if (o.keep_loaded) {
    std::printf("exiting with the library loaded\n");
    std::fflush(stdout);
    return ok ? 0 : 1;
  }

  // Single-thread mode: the task runs in this thread and its result is the
  // return value; no completion callback is made.
  multithread(0);
  std::printf("downloading %s again (in this thread)\n", sample.c_str());
  TovemBool direct = download_plu(device, sample.c_str());
  std::printf("single-thread download returned %d\n", direct);
  if (direct == 0 || Completions() != 2) ok = false;

  lib.Close();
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
    else if (!std::strcmp(argv[i], "--local-address")) good = value(o.local_address);
    else if (!std::strcmp(argv[i], "--work")) good = value(o.work);
    else if (!std::strcmp(argv[i], "--keep-loaded")) o.keep_loaded = true;
    else good = false;
    if (!good) {
      Usage();
      return 2;
    }
  }
  if (!o.host.empty() && !o.sim_program.empty()) {
    Usage();
    return 2;
  }
  return Run(o);
}
