// A VIRI-link scale as a process of its own, for the tests that reach the
// library as a host does (under wine the scale cannot live inside the test).
//
//   salestasks-sim --address A [--upload CODE:FILE[:BLOCK]] [--delay CODE:MS[:BLOCK]]
//                  [--drop CODE:BLOCK] [--requests FILE] [--lifetime-ms N]
//                  [--ready-file PATH]
//
// CODE is hexadecimal. --upload serves the bytes of FILE for the upload
// command CODE; --delay holds every answer to CODE (or to its block BLOCK)
// back for MS; --drop never
// answers block BLOCK of CODE. --requests receives one line per VIRI request,
// written before it is answered: "CODE ADDRESS PARAM DATA" (hexadecimal
// command, decimal address and parameter byte, data as hexadecimal pairs,
// "-" for none). Ends after --lifetime-ms (default 10000) or on SIGTERM.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim_core.h"
#include "sim_pbus.h"
#include "sim_viri.h"

namespace {

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: salestasks-sim --address A [--upload CODE:FILE[:BLOCK]] [--delay CODE:MS[:BLOCK]]\n"
               "                      [--drop CODE:BLOCK] [--requests FILE] [--lifetime-ms N]\n");
  std::exit(2);
}

// A VIRI side that writes down every request before it answers it, so that
// once the library has its last answer the file holds every request.
class LoggingResponder : public scalesim::ViriResponder {
 public:
  explicit LoggingResponder(const std::string& path) {
    if (!path.empty()) out_ = std::fopen(path.c_str(), "w");
  }
  ~LoggingResponder() override {
    if (out_) std::fclose(out_);
  }
  bool OnDatagram(scalesim::Context& ctx, const scalesim::Bytes& datagram) override {
    scalesim::viri::Frame f;
    size_t used = 0;
    if (out_ && scalesim::viri::Decode(datagram, f, used) == scalesim::viri::Parse::kFrame) {
      std::lock_guard<std::mutex> lock(mutex_);
      std::fprintf(out_, "%04X %u %u ", f.command, f.address, f.param);
      if (f.data.empty()) std::fputc('-', out_);
      for (uint8_t b : f.data) std::fprintf(out_, "%02X", b);
      std::fputc('\n', out_);
      std::fflush(out_);
    }
    return ViriResponder::OnDatagram(ctx, datagram);
  }

 private:
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
};

bool ReadFile(const std::string& path, scalesim::Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  std::string requests;
  std::string ready_file;
  long lifetime_ms = 10000;
  struct Upload {
    uint16_t code;
    std::string file;
    size_t block;
  };
  std::vector<Upload> uploads;
  std::vector<scalesim::FaultRule> rules;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--address") {
      address = next();
    } else if (a == "--requests") {
      requests = next();
    } else if (a == "--ready-file") {
      ready_file = next();
    } else if (a == "--lifetime-ms") {
      lifetime_ms = std::atol(next().c_str());
    } else if (a == "--upload") {
      std::string v = next();
      size_t c1 = v.find(':');
      if (c1 == std::string::npos) Usage();
      size_t c2 = v.find(':', c1 + 1);
      Upload u;
      u.code = static_cast<uint16_t>(std::strtoul(v.substr(0, c1).c_str(), nullptr, 16));
      u.file = v.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
      u.block = c2 == std::string::npos ? 256 : std::strtoul(v.substr(c2 + 1).c_str(), nullptr, 10);
      uploads.push_back(u);
    } else if (a == "--delay" || a == "--drop") {
      std::string v = next();
      size_t c = v.find(':');
      if (c == std::string::npos) Usage();
      scalesim::FaultRule r;
      r.link = "viri";
      r.command = static_cast<int>(std::strtoul(v.substr(0, c).c_str(), nullptr, 16));
      const int number = std::atoi(v.substr(c + 1).c_str());
      if (a == "--delay") {
        r.fault = scalesim::Fault::kDelay;
        r.value = number;
        const size_t b = v.find(':', c + 1);
        if (b != std::string::npos) r.param = std::atoi(v.substr(b + 1).c_str());
      } else {
        r.fault = scalesim::Fault::kDrop;
        r.param = number;
      }
      rules.push_back(r);
    } else {
      Usage();
    }
  }
  if (address.empty()) Usage();
  try {
    scalesim::SimOptions o;
    o.address = address;
    scalesim::SimScale sim(o);
    auto viri = std::make_shared<LoggingResponder>(requests);
    auto pbus = std::make_shared<scalesim::PBusResponder>(scalesim::PBusScaleConfig{});
    for (const Upload& u : uploads) {
      scalesim::Bytes image;
      if (!ReadFile(u.file, image)) {
        std::fprintf(stderr, "salestasks-sim: cannot read %s\n", u.file.c_str());
        return 1;
      }
      viri->SetUpload(u.code, std::move(image), u.block);
    }
    for (const auto& r : rules) sim.AddRule(r);
    sim.ServeUdp(scalesim::viri::kPort, viri);
    sim.ServeUdp(5001, pbus);
    if (!ready_file.empty()) std::ofstream(ready_file) << "ready\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(lifetime_ms));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "salestasks-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
