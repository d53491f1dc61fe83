// Every export is found by name in the built library; in the DLL each has
// its fixed ordinal, read back from the file's export directory, and in the
// shared object nothing else is exported.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "library_fixture.h"

namespace tovem::testing {
namespace {

// Each row pairs a name with its ordinal, and both kinds of check start from these rows. One test
// asks the loader for every name on either platform; the platform's own test then parses the
// library file's bytes and compares what it finds with the whole table, so an extra export fails
// as surely as a missing one. The ordinals matter only in the DLL branch; the ELF branch compares
// names alone.
struct ExportRow {
  int ordinal;
  const char* name;
};

// The host interface's table, written out on its own so that a slip in the
// module definition file cannot hide behind it.
const ExportRow kExports[] = {
    {1, "_ExportFileToXls"},      {2, "_RX4_SCALE_DOWNLOAD"},     {3, "_RX4_SCALE_CHECK"},
    {4, "_RX4_SCALE_UPLOAD"},     {5, "_UploadFoot"},             {6, "_UploadHead"},
    {7, "_UploadLabAd"},          {8, "_UploadImageDir"},         {9, "_UploadNutritionInfo"},
    {10, "_UploadNutrition"},     {11, "_UploadPLUData"},         {12, "_UploadDiscount"},
    {13, "_UploadDepartment"},    {14, "_UploadGroup"},           {15, "_UploadCountry"},
    {16, "_UploadSlaughterHouse"}, {17, "_UploadCuttinghall"},    {18, "_UploadOrigin"},
    {19, "_UploadTraceability"},  {20, "_UploadTaretbl"},         {21, "_UploadSalemessage"},
    {22, "_UploadTextmessage"},   {23, "_UploadHotkey"},          {24, "_UploadIngredients"},
    {25, "_UploadCustomBarcode"}, {26, "_UploadSystem"},          {27, "_DownloadImageDir"},
    {28, "_DownloadAdvertising"}, {29, "_DownloadWeightUnit"},    {30, "_DownloadNutritionInfo"},
    {31, "_DownloadNutrition"},   {32, "_GetStatusInfo"},         {33, "_DownloadFont"},
    {34, "_ClearMessageData"},    {35, "_ClearPLUData"},          {36, "_DownloadPLUData"},
    {37, "_DownloadDiscount"},    {38, "_DownloadDepartment"},    {39, "_DownloadGroup"},
    {40, "_DownloadFoot"},        {41, "_DownloadHead"},          {42, "_DownloadLabelAd"},
    {43, "_DownloadCountry"},     {44, "_DownloadSlaughterHouse"}, {45, "_DownloadCuttinghall"},
    {46, "_DownloadOrigin"},      {47, "_DownloadTraceability"},  {48, "_DownloadTaretbl"},
    {49, "_DownloadSalemessage"}, {50, "_DownloadTextmessage"},   {51, "_DownloadHotkey"},
    {52, "_DownloadIngredients"}, {53, "_DownloadCustomBarcode"}, {54, "_DownloadSystem"},
    {55, "_UploadAccount"},       {56, "_Connection"},            {57, "_Downloadprogramme"},
    {58, "_UploadLabelBakMapData"}, {59, "_DownloadLabelBakMapData"}, {60, "_DownloadLabelBakMap"},
    {61, "_DownloadLabelFormat"}, {62, "_Download"},              {63, "_Cancel"},
    {64, "_Multithread"},         {65, "_IndexOf"},               {66, "_Config"},
    {67, "_DeviceConfig"},        {68, "_AddDevice"},             {69, "_Detectenable"},
    {70, "_BackUp"},              {71, "_UploadLabelMap"},        {72, "_Delete_Ch_Trace"},
    {73, "_Delete_Ch_Origin"},    {74, "_Download_Ch_Busent"},    {75, "_Download_Ch_Market"},
    {76, "_Download_Ch_Trace"},   {77, "_Download_Ch_Origin"},
};

// Binary mode keeps Windows from translating line ends, which would shift every offset. A file
// that cannot be opened gives an empty vector, which both parsers turn into an exception.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian number of up to 4 bytes, starting from the highest byte: 0B 02 with width
// 2 gives 0x02, then 0x020B. A wider field would lose its top bytes, hence Le64. Reading past the
// end throws, which fails the test.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int width) {
  if (at + width > b.size()) throw std::out_of_range("read past the file");
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// Stops at the zero byte or at the end of the file, so an offset past the end gives an empty
// string, not an exception.
std::string CString(const std::vector<uint8_t>& b, size_t at) {
  std::string out;
  while (at < b.size() && b[at]) out.push_back(static_cast<char>(b[at++]));
  return out;
}

TEST(Exports, EveryNameIsFoundInTheLibrary) {
  // A new export needs its row in the table and a new count here, in the address check below and
  // in the DLL's function count.
  ASSERT_EQ(std::size(kExports), 77u);
  LoadedLibrary lib;
  ASSERT_TRUE(lib.Load());
  std::set<void*> addresses;
  for (const ExportRow& row : kExports) {
    void* p = lib.Raw(row.name);
    EXPECT_NE(p, nullptr) << row.name;
    addresses.insert(p);
  }
  EXPECT_EQ(addresses.size(), 77u);  // no two names share a function
  // Names must match to the letter: one leading underscore, neither none nor two.
  EXPECT_EQ(lib.Raw("AddDevice"), nullptr);
  EXPECT_EQ(lib.Raw("__AddDevice"), nullptr);
}

#ifdef _WIN32

// Reads the export directory of a PE file: its module name, ordinal base and
// every name with its ordinal.
struct PeExports {
  std::string dll_name;
  uint32_t base = 0;
  // Counts address slots, not names: an ordinal gap or a nameless export would make it larger than
  // the map.
  uint32_t functions = 0;
  std::map<std::string, uint32_t> ordinals;
};

PeExports ReadPeExports(const std::vector<uint8_t>& f) {
  PeExports out;
  uint32_t pe = Le(f, 0x3C, 4);
  if (Le(f, pe, 4) != 0x4550) throw std::runtime_error("not a PE file");
  uint32_t sections = Le(f, pe + 6, 2);
  uint32_t opt_size = Le(f, pe + 20, 2);
  // The optional header follows the 4-byte signature and the 20-byte file header.
  size_t opt = pe + 24;
  bool pe32plus = Le(f, opt, 2) == 0x20B;
  // The directories start 16 bytes later in the 64-bit format, whose header has wider fields. The
  // export directory is the first entry, so its address is read right there.
  size_t dirs = opt + (pe32plus ? 112 : 96);
  uint32_t export_rva = Le(f, dirs, 4);
  size_t section_table = opt + opt_size;
  // The directory holds addresses as loaded in memory, while the vector holds the file as stored.
  // With a section at 0x1000 whose data starts at file offset 0x400, address 0x1234 becomes 0x634.
  auto file_offset = [&](uint32_t rva) -> size_t {
    for (uint32_t i = 0; i < sections; ++i) {
      size_t s = section_table + i * 40;
      uint32_t va = Le(f, s + 12, 4), vsize = Le(f, s + 8, 4), raw = Le(f, s + 20, 4);
      uint32_t rsize = Le(f, s + 16, 4);
      if (rva >= va && rva < va + std::max(vsize, rsize)) return raw + (rva - va);
    }
    throw std::runtime_error("address outside every section");
  };
  size_t dir = file_offset(export_rva);
  out.dll_name = CString(f, file_offset(Le(f, dir + 12, 4)));
  out.base = Le(f, dir + 16, 4);
  out.functions = Le(f, dir + 20, 4);
  uint32_t names = Le(f, dir + 24, 4);
  size_t name_table = file_offset(Le(f, dir + 32, 4));
  size_t ordinal_table = file_offset(Le(f, dir + 36, 4));
  for (uint32_t i = 0; i < names; ++i) {
    std::string name = CString(f, file_offset(Le(f, name_table + 4 * i, 4)));
    // The two tables run in parallel: entry i of the 2-byte table belongs to name i. It holds an
    // index counted from the base, so with base 1 the stored 67 becomes ordinal 68.
    out.ordinals[name] = out.base + Le(f, ordinal_table + 2 * i, 2);
  }
  return out;
}

TEST(Exports, TheDllHasItsNameAndEveryOrdinal) {
  PeExports pe = ReadPeExports(ReadFile(LibraryPath()));
  EXPECT_EQ(pe.dll_name, "TovemKV9.dll");
  EXPECT_EQ(pe.base, 1u);
  EXPECT_EQ(pe.functions, 77u);
  std::map<std::string, uint32_t> expected;
  for (const ExportRow& row : kExports) expected[row.name] = static_cast<uint32_t>(row.ordinal);
  // Comparing whole maps catches a missing name, an extra one and a shifted ordinal alike.
  EXPECT_EQ(pe.ordinals, expected);

  LoadedLibrary lib;
  ASSERT_TRUE(lib.Load());
  // Beyond the file's tables, the loader itself must resolve the ordinal and the name to one
  // address.
  for (const ExportRow& row : kExports) {
    EXPECT_EQ(lib.RawByOrdinal(static_cast<uint16_t>(row.ordinal)), lib.Raw(row.name)) << row.name;
  }
}

#else

uint64_t Le64(const std::vector<uint8_t>& b, size_t at) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return Le(b, at, 4) | (uint64_t(Le(b, at + 4, 4)) << 32);
}

// The names a 64-bit ELF shared object defines in its dynamic symbol table.
std::set<std::string> ElfDefinedDynamicSymbols(const std::vector<uint8_t>& f) {
  // The literal is split because E is a hex digit and would otherwise join the \x7f escape. The
  // size check comes first, so that the bytes indexed here exist.
  if (f.size() < 64 || std::memcmp(f.data(), "\x7f" "ELF", 4) != 0 || f[4] != 2 || f[5] != 1)
    throw std::runtime_error("not a 64-bit little-endian ELF file");
  uint64_t shoff = Le64(f, 0x28);
  uint32_t shentsize = Le(f, 0x3A, 2), shnum = Le(f, 0x3C, 2);
  std::set<std::string> out;
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t sh = shoff + i * shentsize;
    if (Le(f, sh + 4, 4) != 11) continue;  // SHT_DYNSYM
    uint64_t off = Le64(f, sh + 0x18), size = Le64(f, sh + 0x20), entsize = Le64(f, sh + 0x38);
    // The symbol table's link field is the section index of the string table that holds its names.
    uint32_t link = Le(f, sh + 0x28, 4);
    uint64_t strtab = Le64(f, shoff + link * shentsize + 0x18);
    for (uint64_t s = off; s + entsize <= off + size; s += entsize) {
      uint8_t info = f[s + 4];
      uint16_t shndx = static_cast<uint16_t>(Le(f, s + 6, 2));
      uint8_t bind = info >> 4;
      // Undefined entries are the library's imports. Weak symbols count as exports too, so a
      // leaked inline or template function shows up. The binding is the high half of the byte:
      // 0x12 gives 1, global.
      if (shndx == 0 || (bind != 1 && bind != 2)) continue;  // undefined, or not global/weak
      out.insert(CString(f, strtab + Le(f, s, 4)));
    }
  }
  return out;
}

TEST(Exports, TheSharedObjectExportsExactlyTheseNames) {
  std::set<std::string> expected;
  for (const ExportRow& row : kExports) expected.insert(row.name);
  // Set equality works both ways: a helper left visible by accident fails the test just as a lost
  // export does.
  EXPECT_EQ(ElfDefinedDynamicSymbols(ReadFile(LibraryPath())), expected);
}

#endif

}  // namespace
}  // namespace tovem::testing
