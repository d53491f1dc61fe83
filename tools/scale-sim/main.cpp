// scale-sim: a simulated scale for trying the library by hand.
//
//   scale-sim [--kind 1|2|3] [--address A] [--5003|--no-5003] [--serial]
//             [--baud N] [--machine-id N] [--name TEXT] [--decimals A,E,Q,R]
//             [--firmware] [--firmware-out PATH]
//             [--ready-file PATH] [--lifetime-ms N]
//
// Serves UDP 5001 (and 5003 for kind 3) on the address, and with --serial a
// pseudo terminal whose path it prints. Prints every exchange; ends on EOF
// of standard input, or after --lifetime-ms. --ready-file is written once
// the ports are bound. --firmware puts the firmware loader in front of the
// P-Bus side; --firmware-out writes the image it received at every reset or
// end.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "sim_firmware.h"
#include "sim_pbus.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: scale-sim [--kind 1|2|3] [--address A] [--5003|--no-5003] [--serial]\n"
               "                 [--baud N] [--machine-id N] [--name TEXT] [--decimals A,E,Q,R]\n"
               "                 [--firmware] [--firmware-out PATH]\n");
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
  bool firmware = false;
  std::string firmware_out;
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
    else if (a == "--firmware") firmware = true;
    else if (a == "--firmware-out") {
      firmware = true;
      firmware_out = next();
    }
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
    std::unique_ptr<scalesim::PBusScale> plain;
    std::unique_ptr<scalesim::FirmwareScale> loader;
    scalesim::Transcript* transcript;
    std::string serial_path;
    if (firmware) {
      scalesim::FirmwareScaleSetup f;
      f.address = setup.address;
      f.wrong_sender_address = setup.wrong_sender_address;
      f.pbus = setup.config;
      f.firmware.command_baud = setup.config.serial_baud;
      f.firmware.image_out = firmware_out;
      f.udp = setup.udp;
      f.serial = setup.serial;
      f.with_5003 = setup.with_5003;
      loader = std::make_unique<scalesim::FirmwareScale>(f);
      transcript = &loader->transcript();
      serial_path = loader->serial_path();
    } else {
      plain = std::make_unique<scalesim::PBusScale>(setup);
      transcript = &plain->transcript();
      serial_path = plain->serial_path();
    }
    scalesim::Transcript& scale_transcript = *transcript;
    std::printf("kind %d scale on %s", setup.config.kind, setup.address.c_str());
    if (firmware) std::printf(" with its firmware loader");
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
      scale_transcript.WaitFor([](const scalesim::Event&) { return true; }, shown + 1,
                                 std::chrono::milliseconds(200));
      auto events = scale_transcript.Events();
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
