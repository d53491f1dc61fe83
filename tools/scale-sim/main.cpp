// scale-sim: a simulated scale for trying the library by hand.
//
//   scale-sim [--kind 1|2|3] [--address A] [--5003|--no-5003] [--serial]
//             [--baud N] [--machine-id N] [--name TEXT] [--decimals A,E,Q,R]
//             [--ready-file PATH] [--lifetime-ms N] [--transcript-file PATH]
//             [--viri] [--viri-tables] [--viri-id N] [--viri-upload CODE:SIZE[:BLOCK]]
//             [--viri-upload-hex CODE[@PARAM]:HEX] [--viri-error CODE:ERROR[:TIMES]]
//             [--viri-notify CODE] [--firmware] [--firmware-out PATH]
//             [--blocks-file PATH] [--fault LINK:FAULT:COMMAND:PARAM:VALUE:TIMES]
//             [--trace-tables] [--rx4-reply HEX] [--rx4-log HEX]
//             [--rx4-applied PATH] [--requests PATH] [--quiet] [--counts-file PATH]
//
// Serves UDP 5001 (and 5003 for kind 3) on the address, and with --serial a
// pseudo terminal whose path it prints. A kind-1 scale keeps the older
// scales' tables (PLU, message, hotkey, discount and label blocks). With --viri it serves the VIRI side
// too: UDP 5002, and the same line; with --viri-tables that side keeps its
// data tables (sim_tables.h), so that what a host downloads can be uploaded back.
// --firmware puts the firmware loader in front of the P-Bus side instead;
// --firmware-out writes the image it received at every reset or end. Prints
// every exchange unless --quiet (and appends it to --transcript-file, --quiet
// or not: a fleet of scales would flood its test's output); ends on EOF of
// standard input, or after --lifetime-ms.
// --ready-file is written once the ports are bound. Numbers may be given in
// hexadecimal (0x982E). A --viri-upload image is scalesim::PatternImage of
// SIZE bytes; a --viri-upload-hex image is the hexadecimal bytes given (none
// for an empty reply), for the requests with parameter byte PARAM only when
// it is given; --viri-notify sends a notification (machine id 999) before
// every answer to CODE and holds the answer until it is acknowledged (the
// library answers notifications only on a serial line).
// --blocks-file keeps a file of every block the scale stores, rewritten
// whole after every change: lines "pbus COMMAND PARAM HEX" (the older
// scales' tables, by command and parameter) and "viri COMMAND PARAMBYTE
// BLOCK HEX" (VIRI downloads), numbers in decimal.
// --counts-file prints no exchange (a fleet of scales on one machine would
// spend more on printing than the host on the exchanges) and instead keeps
// a file of lines "COMMAND COUNT", the requests received per command code
// since the start, rewritten whole at most every 100 ms while they change.
// FAULT is one of drop, delay, sum, crc, wrong-port, split, duplicate,
// dribble, only-on-try, refuse.
// --trace-tables serves the VIRI side with the traceability, time discount
// and nutrition tables besides the PLU table, and the model-configuration
// exchange (scalesim::TraceScale): --rx4-reply adds one scripted 0xA004
// reply (hexadecimal pairs, "" for an empty one), --rx4-log gives the body
// of the conflict log, --rx4-applied receives the names of the applied
// configuration and --requests one line per VIRI request.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "sim_firmware.h"
#include "sim_oldscale.h"
#include "sim_pbus.h"
#include "sim_tables.h"
#include "sim_trace.h"
#include "sim_viri.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: scale-sim [--kind 1|2|3] [--address A] [--5003|--no-5003] [--serial]\n"
               "                 [--baud N] [--machine-id N] [--name TEXT] [--decimals A,E,Q,R]\n"
               "                 [--ready-file PATH] [--lifetime-ms N] [--transcript-file PATH]\n"
               "                 [--viri] [--viri-tables] [--viri-id N] [--viri-upload CODE:SIZE[:BLOCK]]\n"
               "                 [--viri-upload-hex CODE[@PARAM]:HEX] [--viri-error CODE:ERROR[:TIMES]]\n"
               "                 [--viri-notify CODE] [--firmware] [--firmware-out PATH]\n"
               "                 [--blocks-file PATH] [--fault LINK:FAULT:COMMAND:PARAM:VALUE:TIMES]\n"
               "                 [--trace-tables] [--rx4-reply HEX] [--rx4-log HEX]\n"
               "                 [--rx4-applied PATH] [--requests PATH] [--quiet] [--counts-file PATH]\n");
  std::exit(2);
}

std::vector<long> Numbers(const std::string& text) {
  std::vector<long> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(':', pos);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(pos, end - pos);
    char* stop = nullptr;
    long v = std::strtol(part.c_str(), &stop, 0);
    if (part.empty() || *stop != 0) Usage();
    out.push_back(v);
    pos = end + 1;
  }
  return out;
}

scalesim::FaultRule ParseFault(const std::string& text) {
  size_t a = text.find(':');
  size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) Usage();
  std::string link = text.substr(0, a);
  std::string name = text.substr(a + 1, b - a - 1);
  std::vector<long> n = Numbers(text.substr(b + 1));
  if (n.size() != 4) Usage();
  static const std::pair<const char*, scalesim::Fault> names[] = {
      {"drop", scalesim::Fault::kDrop},           {"delay", scalesim::Fault::kDelay},
      {"sum", scalesim::Fault::kCorruptSum},      {"crc", scalesim::Fault::kCorruptCrc},
      {"wrong-port", scalesim::Fault::kWrongPort}, {"split", scalesim::Fault::kSplit},
      {"duplicate", scalesim::Fault::kDuplicate}, {"dribble", scalesim::Fault::kDribble},
      {"only-on-try", scalesim::Fault::kAnswerOnlyOnTry}, {"refuse", scalesim::Fault::kRefuse}};
  scalesim::FaultRule r;
  bool known = false;
  for (const auto& [label, fault] : names)
    if (name == label) {
      r.fault = fault;
      known = true;
    }
  if (!known) Usage();
  r.link = link;
  r.command = static_cast<int>(n[0]);
  r.param = static_cast<int>(n[1]);
  r.value = static_cast<int>(n[2]);
  r.times = static_cast<int>(n[3]);
  return r;
}

scalesim::Bytes FromHex(const std::string& text) {
  scalesim::Bytes out;
  int high = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

struct HexUpload {
  uint16_t command = 0;
  int param = -1;  // -1: every request of the command
  scalesim::Bytes image;
};

HexUpload ParseHexUpload(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) Usage();
  HexUpload u;
  std::string head = text.substr(0, colon);
  const size_t at = head.find('@');
  char* stop = nullptr;
  u.command = static_cast<uint16_t>(std::strtoul(head.substr(0, at).c_str(), &stop, 16));
  if (*stop != 0) Usage();
  if (at != std::string::npos) {
    u.param = static_cast<int>(std::strtol(head.substr(at + 1).c_str(), &stop, 0));
    if (*stop != 0 || u.param < 0 || u.param > 255) Usage();
  }
  int nibble = -1;
  for (char c : text.substr(colon + 1)) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else Usage();
    if (nibble < 0) {
      nibble = v;
    } else {
      u.image.push_back(static_cast<uint8_t>(nibble << 4 | v));
      nibble = -1;
    }
  }
  if (nibble >= 0) Usage();
  return u;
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

std::string PlainHex(const scalesim::Bytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s.empty() ? "-" : s;
}

// Written to a name beside the file and moved over it, so that a reader
// never sees half of it.
void WriteReplacing(const std::string& path, const std::string& text) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(temp.c_str(), path.c_str());
}

// The blocks the scale keeps now, one line each; written to a name beside
// the file and moved over it, so that a reader never sees half of it.
void WriteBlocks(const std::string& path, const scalesim::OldScaleResponder* old,
                 const scalesim::ViriResponder* viri) {
  std::string text;
  if (old) {
    for (const auto& [key, data] : old->state().stored)
      text += "pbus " + std::to_string(key.first) + " " + std::to_string(key.second) + " " + PlainHex(data) + "\n";
  }
  if (viri) {
    for (const auto& [key, data] : viri->Downloads())
      text += "viri " + std::to_string(std::get<0>(key)) + " " + std::to_string(std::get<1>(key)) + " " +
              std::to_string(std::get<2>(key)) + " " + PlainHex(data) + "\n";
  }
  WriteReplacing(path, text);
}

}  // namespace

int main(int argc, char** argv) {
  scalesim::PBusScaleSetup setup;
  std::string ready_file;
  std::string transcript_file;
  long lifetime_ms = -1;
  bool viri = false;
  bool tables = false;
  bool trace_tables = false;
  scalesim::ModelConfig model;
  std::string applied_file, requests_file;
  scalesim::ViriScaleConfig viri_config;
  std::vector<std::vector<long>> uploads, errors;
  std::vector<HexUpload> hex_uploads;
  std::string blocks_file;
  std::string counts_file;
  std::vector<long> notifies;
  std::vector<scalesim::FaultRule> faults;
  bool firmware = false;
  bool quiet = false;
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
    else if (a == "--transcript-file") transcript_file = next();
    else if (a == "--viri") viri = true;
    else if (a == "--viri-tables") viri = tables = true;
    else if (a == "--trace-tables") viri = trace_tables = true;
    else if (a == "--rx4-reply") model.list_replies.push_back(FromHex(next()));
    else if (a == "--rx4-log") model.conflict_body = FromHex(next());
    else if (a == "--rx4-applied") applied_file = next();
    else if (a == "--requests") requests_file = next();
    else if (a == "--viri-id") viri_config.machine_id = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 0));
    else if (a == "--viri-upload") uploads.push_back(Numbers(next()));
    else if (a == "--viri-upload-hex") {
      viri = true;
      hex_uploads.push_back(ParseHexUpload(next()));
    }
    else if (a == "--blocks-file") blocks_file = next();
    else if (a == "--counts-file") counts_file = next();
    else if (a == "--viri-error") errors.push_back(Numbers(next()));
    else if (a == "--viri-notify") notifies.push_back(Numbers(next()).at(0));
    else if (a == "--fault") faults.push_back(ParseFault(next()));
    else if (a == "--firmware") firmware = true;
    else if (a == "--quiet") quiet = true;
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
    std::unique_ptr<scalesim::PBusScale> pbus_scale;
    std::unique_ptr<scalesim::OldScale> old_scale;
    scalesim::OldScaleResponder* old_tables = nullptr;
    scalesim::ViriResponder* viri_side = nullptr;
    std::unique_ptr<scalesim::ViriScale> viri_scale;
    std::unique_ptr<scalesim::TableScale> table_scale;
    std::unique_ptr<scalesim::TraceScale> trace_scale;
    std::unique_ptr<scalesim::FirmwareScale> loader;
    scalesim::SimScale* sim = nullptr;
    std::string serial_path;
    if (viri && firmware) Usage();
    if (viri) {
      scalesim::ViriScaleSetup vs;
      vs.address = setup.address;
      vs.config = viri_config;
      vs.pbus_config = setup.config;
      vs.serial = setup.serial;
      scalesim::ViriResponder* side = nullptr;
      if (trace_tables) {
        if (setup.serial) Usage();
        trace_scale = std::make_unique<scalesim::TraceScale>(vs, model);
        side = &trace_scale->viri();
        sim = &trace_scale->sim();
        if (!requests_file.empty()) trace_scale->viri().LogRequestsTo(requests_file);
        if (!applied_file.empty()) trace_scale->viri().AppliedTo(applied_file);
      } else if (tables) {
        table_scale = std::make_unique<scalesim::TableScale>(vs);
        side = &table_scale->viri();
        sim = &table_scale->sim();
        serial_path = table_scale->serial_path();
      } else {
        viri_scale = std::make_unique<scalesim::ViriScale>(vs);
        side = &viri_scale->viri();
        sim = &viri_scale->sim();
        serial_path = viri_scale->serial_path();
      }
      for (const auto& u : uploads) {
        if (u.size() < 2) Usage();
        side->SetUpload(static_cast<uint16_t>(u[0]), scalesim::PatternImage(static_cast<size_t>(u[1])),
                        u.size() > 2 ? static_cast<size_t>(u[2]) : 256);
      }
      for (const auto& e : errors) {
        if (e.size() < 2) Usage();
        side->SetErrorReply(static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]),
                            e.size() > 2 ? static_cast<int>(e[2]) : -1);
      }
      for (const HexUpload& u : hex_uploads) {
        if (u.param < 0) side->SetUpload(u.command, u.image);
        else side->SetUploadFor(u.command, static_cast<uint8_t>(u.param), u.image);
      }
      viri_side = side;
      for (long code : notifies) {
        scalesim::Notification n;
        n.machine_id = 999;
        side->NotifyBefore(static_cast<uint16_t>(code), n);
      }
    } else if (firmware) {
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
      sim = &loader->sim();
      serial_path = loader->serial_path();
    } else if (setup.config.kind == 1) {
      scalesim::OldScaleSetup o;
      o.address = setup.address;
      o.pbus = setup.config;
      o.udp = setup.udp;
      o.serial = setup.serial;
      o.serial_baud = setup.config.serial_baud;
      old_scale = std::make_unique<scalesim::OldScale>(o);
      old_tables = &old_scale->tables();
      sim = &old_scale->sim();
      serial_path = old_scale->serial_path();
    } else {
      pbus_scale = std::make_unique<scalesim::PBusScale>(setup);
      sim = &pbus_scale->sim();
      serial_path = pbus_scale->serial_path();
    }
    for (const auto& f : faults) sim->AddRule(f);
    scalesim::Transcript& transcript = sim->transcript();
    std::printf("kind %d scale on %s", setup.config.kind, setup.address.c_str());
    if (viri) std::printf(" with its VIRI side");
    if (old_tables) std::printf(" with its tables");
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
    size_t counted = 0;
    while (!counts_file.empty() && !stop && (lifetime_ms < 0 || std::chrono::steady_clock::now() < end)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::map<int, size_t> per_command;
      // Counted in place: the transcript holds every frame's bytes.
      const size_t in = transcript.Count([&](const scalesim::Event& e) {
        if (e.dir != scalesim::Dir::kIn) return false;
        ++per_command[e.command];
        return true;
      });
      if (in == counted) continue;
      counted = in;
      std::string text;
      for (const auto& [command, n] : per_command) text += std::to_string(command) + " " + std::to_string(n) + "\n";
      WriteReplacing(counts_file, text);
    }
    while (!stop && (lifetime_ms < 0 || std::chrono::steady_clock::now() < end)) {
      transcript.WaitFor([](const scalesim::Event&) { return true; }, shown + 1, std::chrono::milliseconds(200));
      auto events = transcript.Events();
      for (; shown < events.size(); ++shown) {
        const auto& e = events[shown];
        char line[512];
        std::snprintf(line, sizeof line, "%s %s %-9s %s cmd %d param %d %s%s%s", e.dir == scalesim::Dir::kIn ? "<-" : "->",
                      e.link.empty() ? "-" : e.link.c_str(), e.where.c_str(), e.peer.c_str(), e.command, e.param,
                      e.note.empty() ? "" : "[", e.note.c_str(), e.note.empty() ? "" : "]");
        if (!quiet) std::printf("%s\n   %s\n", line, Hex(e.bytes, 24).c_str());
        if (!transcript_file.empty()) std::ofstream(transcript_file, std::ios::app) << line << "\n";
        if (!blocks_file.empty() && e.dir == scalesim::Dir::kIn) WriteBlocks(blocks_file, old_tables, viri_side);
      }
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scale-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
