// scale-sim: a simulated scale for trying the library by hand.
//
//   scale-sim [--kind 1|2|3] [--address A] [--5003|--no-5003] [--serial]
//             [--baud N] [--machine-id N] [--name TEXT] [--decimals A,E,Q,R]
//             [--viri] [--ready-file PATH] [--lifetime-ms N]
//
// Serves UDP 5001 (and 5003 for kind 3) on the address, and with --serial a
// pseudo terminal whose path it prints. With --viri the scale also serves
// its VIRI side on UDP 5002 and keeps its PLU table, so that what a host
// downloads can be uploaded back (--5003 and --no-5003 do not apply then).
// Prints every exchange; ends on EOF of standard input, or after
// --lifetime-ms. --ready-file is written once the ports are bound.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "sim_pbus.h"
#include "sim_tables.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: scale-sim [--kind 1|2|3] [--address A] [--5003|--no-5003] [--serial]\n"
               "                 [--baud N] [--machine-id N] [--name TEXT] [--decimals A,E,Q,R] [--viri]\n");
  std::exit(2);
}

std::string Hex(const scalesim::Bytes& b, size_t max) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size() && i < max; ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
    s += ' ';
  }
  if (b.size() > max) s += "...";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  scalesim::PBusScaleSetup setup;
  std::string ready_file;
  long lifetime_ms = -1;
  bool with_viri = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--kind") setup.config.kind = std::atoi(next().c_str());
    else if (a == "--address") setup.address = next();
    else if (a == "--5003") setup.with_5003 = 1;
    else if (a == "--no-5003") setup.with_5003 = 0;
    else if (a == "--serial") setup.serial = true;
    else if (a == "--baud") setup.config.serial_baud = std::atoi(next().c_str());
    else if (a == "--machine-id") setup.config.fields.machine_id = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
    else if (a == "--name") setup.config.fields.name = next();
    else if (a == "--ready-file") ready_file = next();
    else if (a == "--lifetime-ms") lifetime_ms = std::atol(next().c_str());
    else if (a == "--viri") with_viri = true;
    else if (a == "--decimals") {
      unsigned d[4];
      if (std::sscanf(next().c_str(), "%u,%u,%u,%u", &d[0], &d[1], &d[2], &d[3]) != 4) Usage();
      setup.config.fields.amount_decimals = static_cast<uint8_t>(d[0]);
      setup.config.fields.extra_decimals = static_cast<uint8_t>(d[1]);
      setup.config.fields.quantity_decimals = static_cast<uint8_t>(d[2]);
      setup.config.fields.rate_decimals = static_cast<uint8_t>(d[3]);
    } else Usage();
  }
  if (setup.config.kind < 1 || setup.config.kind > 3) Usage();
  try {
    std::unique_ptr<scalesim::PBusScale> pbus_scale;
    std::unique_ptr<scalesim::TableScale> viri_scale;
    if (with_viri) {
      scalesim::ViriScaleSetup v;
      v.address = setup.address;
      v.wrong_sender_address = setup.wrong_sender_address;
      v.pbus_config = setup.config;
      v.config.machine_id = setup.config.fields.machine_id;
      v.serial = setup.serial;
      viri_scale = std::make_unique<scalesim::TableScale>(v);
    } else {
      pbus_scale = std::make_unique<scalesim::PBusScale>(setup);
    }
    scalesim::Transcript& transcript = with_viri ? viri_scale->transcript() : pbus_scale->transcript();
    const std::string& serial_path = with_viri ? viri_scale->serial_path() : pbus_scale->serial_path();
    std::printf("kind %d scale on %s%s", setup.config.kind, setup.address.c_str(), with_viri ? " with VIRI" : "");
    if (!serial_path.empty()) std::printf(", serial line %s", serial_path.c_str());
    std::printf("\n");
    std::fflush(stdout);
    if (!ready_file.empty()) std::ofstream(ready_file) << "ready\n";
    std::atomic<bool> stop{false};
    if (lifetime_ms < 0) {
      std::thread([&stop] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        stop = true;
      }).detach();
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetime_ms);
    size_t shown = 0;
    while (!stop && (lifetime_ms < 0 || std::chrono::steady_clock::now() < end)) {
      transcript.WaitFor([](const scalesim::Event&) { return true; }, shown + 1, std::chrono::milliseconds(200));
      auto events = transcript.Events();
      for (; shown < events.size(); ++shown) {
        const auto& e = events[shown];
        std::printf("%s %-9s %s cmd %d param %d %s%s%s\n", e.dir == scalesim::Dir::kIn ? "<-" : "->",
                    e.where.c_str(), e.peer.c_str(), e.command, e.param, e.note.empty() ? "" : "[",
                    e.note.c_str(), e.note.empty() ? "" : "]");
        std::printf("   %s\n", Hex(e.bytes, 24).c_str());
      }
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scale-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
