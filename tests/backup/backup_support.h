#pragma once
// What the backup tests share: the scale's tables in their backup order,
// recognisable images served for them, and the archive read back by an
// independent reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "external_reader.h"
#include "sim_viri.h"

namespace tovem::testing {

struct BackupTable {
  const char* name;
  uint16_t command;
};

// The staged names and their upload commands, in the order of the backup.
inline constexpr BackupTable kTables[] = {
    {"PLU", 0x602E},          {"DEP", 0x6014},          {"DIS", 0x6011},         {"GROUP", 0x6015},
    {"HOTKEY", 0x6012},       {"FUNKEY", 0x6013},       {"WtUnit", 0x6022},      {"DefBar", 0x602D},
    {"LMESSAGE", 0x6029},     {"TEXTMESSAGE", 0x6017},  {"IngrMsg", 0x6021},     {"TareTbl", 0x6010},
    {"OriginTbl", 0x6016},    {"Traceability", 0x601B}, {"Country", 0x6019},     {"Slaughterhouse", 0x601A},
    {"Cuttinghall", 0x601D},  {"Account", 0x6027},
};

// An image that tells one table of one scale from every other.
inline scalesim::Bytes Image(uint8_t salt, size_t size) {
  scalesim::Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(salt * 31 + i * 7 + i / 251);
  return b;
}

// Serves every table with an image of its own (the weight units empty, the
// PLU table in blocks of 512, the rest in blocks of 256; every last block
// long enough to be kept) and returns them by staged name.
inline std::map<std::string, scalesim::Bytes> ServeTables(scalesim::ViriResponder& viri, uint8_t salt) {
  std::map<std::string, scalesim::Bytes> images;
  for (size_t i = 0; i < std::size(kTables); ++i) {
    const std::string name = kTables[i].name;
    size_t size = 40 + 131 * i;
    size_t block = 256;
    if (name == "PLU") size = 3000, block = 512;
    if (name == "WtUnit") size = 0;
    scalesim::Bytes image = Image(static_cast<uint8_t>(salt + i * 16), size);
    viri.SetUpload(kTables[i].command, image, block);
    images[name] = image;
  }
  return images;
}

// The label information reply (one byte per slot) and the label data that
// every slot serves.
inline void ServeLabels(scalesim::ViriResponder& viri, scalesim::Bytes flags, scalesim::Bytes label) {
  viri.SetUpload(0x6031, std::move(flags));
  viri.SetUpload(0x6020, std::move(label));
}

// Equal images, or where they part (an image printed whole says little).
inline ::testing::AssertionResult SameImage(const scalesim::Bytes& got, const scalesim::Bytes& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were expected, first difference at offset " << i;
}

struct ArchiveEntry {
  std::string name;
  int method = -1;  // 0 stored, 8 deflated
  scalesim::Bytes data;
};

#ifndef _WIN32
// The archive's entries in their order, read by Python's zipfile after its
// own check of every entry's CRC. Error is set when the reader is missing or
// refuses the file.
inline std::vector<ArchiveEntry> ReadArchive(const std::string& zip, const std::string& script_path,
                                             std::string& error) {
  std::vector<ArchiveEntry> out;
  const std::string python = PythonWith("zipfile");
  if (python.empty()) {
    error = "no python3 with zipfile";
    return out;
  }
  static const char* script =
      "import sys, zipfile, binascii\n"
      "with zipfile.ZipFile(sys.argv[1]) as z:\n"
      "    bad = z.testzip()\n"
      "    if bad is not None:\n"
      "        print('BAD', bad)\n"
      "        sys.exit(3)\n"
      "    for i in z.infolist():\n"
      "        print(i.filename, i.compress_type, binascii.hexlify(z.read(i)).decode() or '-')\n";
  CommandResult r = RunPython(python, script_path, script, "'" + zip + "'");
  if (r.status != 0) {
    error = r.output;
    return out;
  }
  std::istringstream lines(r.output);
  std::string name, hex;
  int method;
  while (lines >> name >> method >> hex) {
    ArchiveEntry e;
    e.name = name;
    e.method = method;
    if (hex != "-")
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        e.data.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.push_back(std::move(e));
  }
  return out;
}
#endif

}  // namespace tovem::testing
