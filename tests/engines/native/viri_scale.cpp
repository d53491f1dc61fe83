// viri-scale: a simulated kind-2 scale (P-Bus identification on UDP 5001,
// VIRI frames on UDP 5002) as a native program of its own, for the engine
// tests of the Windows build under wine.
//
//   viri-scale --address A --ready-file PATH --lifetime-ms N
//              [--upload CODE,SIZE,BLOCK]... [--drop CODE,BLOCK] [--dump PATH]
//
// --upload serves uploads of CODE (hexadecimal) from a pattern image of SIZE
// bytes in blocks of BLOCK; --drop leaves every request for one block of one
// command unanswered; --dump keeps PATH holding the bytes downloaded so far
// (every command, parameter byte 0, in block order, commands in code order).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sim_viri.h"

namespace {

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: viri-scale --address A --ready-file PATH --lifetime-ms N [--upload CODE,SIZE,BLOCK]...\n"
                       "                  [--drop CODE,BLOCK] [--dump PATH]\n");
  std::exit(2);
}

void WriteAtomically(const std::string& path, const scalesim::Bytes& bytes) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
}

}  // namespace

int main(int argc, char** argv) {
  scalesim::ViriScaleSetup setup;
  std::string ready_file, dump;
  long lifetime_ms = 5000;
  struct Upload {
    unsigned code, size, block;
  };
  std::vector<Upload> uploads;
  int drop_code = -1, drop_block = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--address") setup.address = next();
    else if (a == "--ready-file") ready_file = next();
    else if (a == "--lifetime-ms") lifetime_ms = std::atol(next().c_str());
    else if (a == "--dump") dump = next();
    else if (a == "--upload") {
      Upload u;
      if (std::sscanf(next().c_str(), "%x,%u,%u", &u.code, &u.size, &u.block) != 3) Usage();
      uploads.push_back(u);
    } else if (a == "--drop") {
      unsigned code, block;
      if (std::sscanf(next().c_str(), "%x,%u", &code, &block) != 2) Usage();
      drop_code = static_cast<int>(code);
      drop_block = static_cast<int>(block);
    } else Usage();
  }
  try {
    scalesim::ViriScale scale(setup);
    for (const Upload& u : uploads)
      scale.viri().SetUpload(static_cast<uint16_t>(u.code), scalesim::PatternImage(u.size), u.block);
    if (drop_code >= 0) {
      scalesim::FaultRule r;
      r.fault = scalesim::Fault::kDrop;
      r.link = "viri";
      r.command = drop_code;
      r.param = drop_block;
      scale.sim().AddRule(r);
    }
    if (!ready_file.empty()) std::ofstream(ready_file) << "ready\n";
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetime_ms);
    size_t dumped = 0;
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (dump.empty()) continue;
      auto downloads = scale.viri().Downloads();
      if (downloads.size() == dumped) continue;
      dumped = downloads.size();
      scalesim::Bytes all;
      for (const auto& [key, bytes] : downloads)
        if (std::get<1>(key) == 0) all.insert(all.end(), bytes.begin(), bytes.end());
      WriteAtomically(dump, all);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "viri-scale: %s\n", e.what());
    return 1;
  }
  return 0;
}
