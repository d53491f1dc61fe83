#include "scale_comm/viri_commands.h"

namespace tovem {

namespace {

struct Row {
  int32_t id;  // 0: the row's ID is its code
  uint16_t code;
  const char* caption;
  TViriLinkStatus status;
  int32_t alength;
  TProtocolOption option;
};

constexpr TViriLinkStatus D = ifDownload, U = ifUpload, C = ifConnection;
constexpr TProtocolOption S = poScale, O = poOpBox;

// The catalogue in the order the scales' documentation lists it. The first
// row found for an ID wins, so the later duplicates of 0x9812 and 0x9823 are
// never looked up; they stay for completeness.
const Row kCatalogue[] = {
    // China traceability
    {0, 0x9835, "Download trace-site names", D, 256, S},
    {0, 0x9836, "Delete trace-site names", D, 256, S},
    {0, 0x9837, "Download business entities", D, 256, S},
    {0, 0x9838, "Download market names", D, 256, S},
    {0, 0x9839, "Clear trace map and trace data", D, 256, S},
    {0, 0x983A, "Download trace map table", D, 256, S},
    {0, 0x983B, "Download trace database", D, 256, S},
    {0, 0x6037, "Upload business entities", U, 0, S},
    {0, 0x6038, "Upload trace-site names", U, 0, S},
    {0, 0x6039, "Upload trace map table", U, 0, S},
    {0, 0x603A, "Upload trace database", U, 0, S},
    // label advertisement, receipt head and foot
    {0, 0x983E, "Download label advertisement", D, 256, S},
    {0, 0x983F, "Download head text", D, 256, S},
    {0, 0x9840, "Download foot text", D, 256, S},
    {0, 0x603E, "Upload label advertisement", U, 0, S},
    {0, 0x603F, "Upload head text", U, 0, S},
    {0, 0x6040, "Upload foot text", U, 0, S},
    // control
    {0, 0x8000, "Connect and set baud rate", C, 0, S},
    {0, 0x9830, "Clear PLU data", C, 0, S},
    {0, 0x7003, "Synchronise time", C, 0, S},
    {0, 0x9831, "Clear messages", C, 0, S},
    {0, 0x9832, "Clear ingredients", C, 0, S},
    {0, 0x982F, "Clear traceability data", C, 0, S},
    {0, 0x80AA, "Broadcast", C, 0, S},
    {0, 0x9824, "Clear all nutrition information", C, 0, S},
    // table downloads
    {0, 0x982E, "Download PLU data", D, 512, S},
    {0, 0x9812, "Download hotkeys", D, 256, S},
    {0, 0x9817, "Download text messages", D, 256, S},
    {0, 0x9823, "Download weight units", D, 256, S},
    {0, 0x9814, "Download departments", D, 256, S},
    {0, 0x9815, "Download groups", D, 256, S},
    {0, 0x9812, "Download hotkey data", D, 256, S},
    {0, 0x9813, "Download function-key data", D, 256, S},
    {0, 0x981E, "Download label format", D, 256, S},
    {0, 0x981F, "Download label background", D, 256, S},
    {0, 0x9820, "Download label text background and elements", D, 256, S},
    {0, 0x9823, "Download weight units", D, 256, S},
    {0, 0x982D, "Download custom barcodes", D, 256, S},
    {0, 0x982A, "Download long messages", D, 512, S},
    {0, 0x9811, "Download discount schedule", D, 256, S},
    {0, 0x9821, "Download ingredients", D, 512, S},
    {0, 0x9810, "Download tare table", D, 256, S},
    {0, 0x9816, "Download origins", D, 256, S},
    {0, 0x981B, "Download traceability information", D, 256, S},
    {0, 0x9819, "Download trace countries", D, 256, S},
    {0, 0x981A, "Download slaughterhouses", D, 256, S},
    {0, 0x981D, "Download cutting halls", D, 256, S},
    {0, 0x981C, "Download traceability map table", D, 256, S},
    {0, 0x9829, "Download system parameters", D, 256, S},
    {0, 0x9825, "Download all nutrition information", D, 512, S},
    {0, 0x9834, "Download all nutrition elements", D, 256, S},
    {0, 0x9917, "Advertising slogans", D, 256, S},
    // fonts, input methods, logos
    {0, 0x9901, "Font 8x16", D, 256, S},
    {0, 0x9902, "English 8x24", D, 256, S},
    {0, 0x9903, "English 16x32", D, 256, S},
    {0, 0x9904, "Chinese 24x24 horizontal", D, 256, S},
    {0, 0x9905, "Chinese 16x16 horizontal", D, 256, S},
    {0, 0x9906, "English 24x16", D, 256, S},
    {0, 0x9907, "English 24x24", D, 256, S},
    {0, 0x9908, "English 16x24", D, 256, S},
    {0, 0x9909, "English 24x32", D, 256, S},
    {0, 0x990A, "Rare-character index", D, 256, S},
    {0, 0x990B, "Rare-character index", D, 256, S},
    {0, 0x990C, "Pinyin input method", D, 256, S},
    {0, 0x990D, "Zhuyin input method", D, 256, S},
    {0, 0x990E, "LCD logo", D, 256, S},
    {0, 0x990F, "English 12x24", D, 256, S},
    {0, 0x9910, "English 24x72", D, 256, S},
    {0, 0x9911, "English 8x16 vertical", D, 256, S},
    {0, 0x9912, "English 12x24 vertical", D, 256, S},
    {0, 0x9913, "English 8x24 vertical", D, 256, S},
    {0, 0x991A, "Customer display English 12x12", D, 256, S},
    {0, 0x991B, "Customer display 12x8", D, 256, S},
    {0, 0x991C, "Customer display 12x8", D, 256, S},
    {0, 0x991D, "Customer display 5x5", D, 256, S},
    {0, 0x992A, "English 8x16 bold", D, 256, S},
    {0, 0x992B, "8x24 bold", D, 256, S},
    {0, 0x992C, "16x32 bold", D, 256, S},
    {0, 0x992D, "12x24 bold", D, 256, S},
    {0, 0x992E, "24x16 bold", D, 256, S},
    {0, 0x992F, "24x24 bold", D, 256, S},
    {0, 0x9930, "16x24 bold", D, 256, S},
    {0, 0x9931, "24x32 bold", D, 256, S},
    {0, 0x9932, "24x72 bold", D, 256, S},
    {0, 0x991E, "", D, 256, S},
    {0, 0x991F, "", D, 256, S},
    {0, 0x9921, "", D, 256, S},
    {0, 0x9922, "", D, 256, S},
    {0, 0x9928, "", D, 256, S},
    {0, 0x9923, "", D, 256, S},
    {0, 0x9924, "", D, 256, S},
    {0, 0x9925, "", D, 256, S},
    {0, 0x9926, "", D, 256, S},
    {0, 0x9927, "", D, 256, S},
    // table uploads
    {0, 0x601D, "Upload cutting halls", U, 10, S},
    {0, 0x601A, "Upload slaughterhouses", U, 10, S},
    {0, 0x6019, "Upload trace countries", U, 10, S},
    {0, 0x601B, "Upload traceability information", U, 10, S},
    {0, 0x6016, "Upload origins", U, 10, S},
    {0, 0x6010, "Upload tare table", U, 10, S},
    {0, 0x6021, "Upload ingredients", U, 10, S},
    {0, 0x6017, "Upload text messages", U, 10, S},
    {0, 0x6029, "Upload long messages", U, 10, S},
    {0, 0x602D, "Upload custom barcodes", U, 10, S},
    {0, 0x6022, "Upload weight units", U, 10, S},
    {0, 0x601E, "Upload label format", U, 10, S},
    {0, 0x601F, "Upload label background", U, 10, S},
    {0, 0x6020, "Upload label text background and elements", U, 10, S},
    {0, 0x6013, "Upload function-key data", U, 10, S},
    {0, 0x6012, "Upload hotkey data", U, 10, S},
    {0, 0x6015, "Upload groups", U, 10, S},
    {0, 0x602E, "Upload PLU data", U, 10, S},
    {0, 0x6014, "Upload departments", U, 10, S},
    {0, 0x6011, "Upload discount schedule", U, 10, S},
    {0, 0x6032, "Upload nutrition elements", U, 10, S},
    {0, 0x6023, "Upload PLU nutrition information", U, 10, S},
    {0, 0x6031, "Upload label information", U, 10, S},
    {0, 0x6027, "Upload sales log", U, 10, S},
    {0, 0x6026, "Upload sales log", U, 10, S},
    {0, 0x6028, "Upload system parameters", U, 256, S},
    // model configuration and files
    {0, 0xA004, "Upload supported scales", U, 10, S},
    {0, 0xA005, "Download and check conflicting scales", D, 256, S},
    {0, 0xA006, "Download scale configuration file", D, 256, S},
    {0, 0x9849, "Download file", D, 69, S},
    {0, 0x984A, "Upload file", U, 69, S},
    // rows with their own IDs
    {1001, 0x7003, "Synchronise time", C, 0, S},
    {2001, 0x981E, "Label format", D, 256, S},
    {2002, 0x981F, "Label background", D, 256, S},
    {2003, 0x9820, "Label text background and elements", D, 256, S},
    {2004, 0x5006, "Send label content", D, 512, S},
    {2005, 0x5002, "Copy", C, 256, S},
    {2006, 0x5003, "Feed paper", C, 256, S},
    {2007, 0x5007, "Machine status query", U, 256, S},
    {2008, 0x5004, "Print label", C, 256, S},
    {2009, 0x5008, "Paper type status", C, 256, S},
    {2010, 0x5009, "Set paper type", C, 256, S},
    {2011, 0x500A, "Set print speed", C, 256, S},
    {2012, 0x500B, "Set print density", C, 256, S},
    {2101, 0x9901, "English 8x16", D, 256, S},
    {2102, 0x9902, "English 8x24", D, 256, S},
    {2103, 0x9903, "English 16x32", D, 256, S},
    {2104, 0x9904, "Chinese 24x24 horizontal", D, 256, S},
    {2105, 0x9905, "Chinese 16x16 horizontal", D, 256, S},
    {2106, 0x9906, "English 24x16", D, 256, S},
    {2107, 0x9907, "English 24x24", D, 256, S},
    {2108, 0x9908, "English 16x24", D, 256, S},
    {2109, 0x9909, "English 24x32", D, 256, S},
    {2110, 0x990A, "Rare-character table", D, 256, S},
    {2111, 0x990B, "Rare-character index", D, 256, S},
    {2112, 0x990C, "Pinyin input method", D, 256, S},
    {2113, 0x990D, "Zhuyin input method", D, 256, S},
    {2114, 0x990E, "LCD logo", D, 256, S},
    {2115, 0x990F, "English 12x24", D, 256, S},
    {2116, 0x9910, "English 24x72", D, 256, S},
    {2117, 0x9911, "English 8x16 vertical", D, 256, S},
    {2118, 0x9912, "English 12x24 vertical", D, 256, S},
    {2119, 0x9913, "English 8x24 vertical", D, 256, S},
    {2126, 0x991A, "Customer display English 12x12", D, 256, S},
    {2127, 0x991B, "Customer display 12x8", D, 256, S},
    {2128, 0x991C, "Customer display 12x8", D, 256, S},
    {2129, 0x991D, "Customer display 5x5", D, 256, S},
    {2142, 0x992A, "English 8x16 bold", D, 256, S},
    {2143, 0x992B, "8x24 bold", D, 256, S},
    {2144, 0x992C, "16x32 bold", D, 256, S},
    {2145, 0x992D, "12x24 bold", D, 256, S},
    {2146, 0x992E, "24x16 bold", D, 256, S},
    {2147, 0x992F, "24x24 bold", D, 256, S},
    {2148, 0x9930, "16x24 bold", D, 256, S},
    {2149, 0x9931, "24x32 bold", D, 256, S},
    {2150, 0x9932, "24x72 bold", D, 256, S},
    {2151, 0x990A, "English 12x36", D, 256, S},
    {2152, 0x990B, "Chinese 24x36", D, 256, S},
    // weighing module
    {3001, 0x8004, "Tare", C, 256, O},
    {3002, 0x8003, "Zero", C, 256, O},
    {3003, 0x8002, "Read measurement result", U, 256, O},
    {3004, 0x8005, "Start or stop preset tare", C, 256, O},
    {3005, 0x8006, "Set weighing unit", C, 256, O},
    {3006, 0x8001, "Set result sending rate", C, 256, O},
    {3007, 0x900B, "Linearity learning", C, 256, O},
    {3008, 0x9009, "Clear linearity compensation", C, 256, O},
    {3009, 0x900A, "Linearity compensation on or off", C, 256, O},
    {3010, 0x9000, "Zero-weight learning", C, 256, O},
    {3011, 0x9001, "Full-weight learning", C, 256, O},
    {3012, 0x9007, "Full-weight learning at 2/5 range", C, 256, O},
    {3013, 0x9008, "Clear all parameters", C, 256, O},
    {3014, 0x9003, "Full-range selection", C, 256, O},
    {3015, 0x9004, "Precision selection", C, 256, O},
    {3016, 0x9110, "Enter factory mode", C, 256, O},
    {3017, 0x9111, "Leave factory mode", C, 256, O},
    {3018, 0x9117, "Drop recovery", C, 256, O},
    {3019, 0x9002, "Weight acceleration adjustment", C, 256, O},
};

static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == 191);

}  // namespace

void TccViriCommand::Assign(const TccViriCommand& source) {
  ID = source.ID;
  Caption = source.Caption;
  Command = source.Command;
  Status = source.Status;
  ALength = source.ALength;
  Option = source.Option;
}

std::string TccViriCommand::GetDisplayName() const {
  std::string_view s = Caption;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s.empty() ? std::string(kClassName) : std::string(s);
}

uint8_t TccViriCommand::GetParam(int index) const {
  return index >= 0 && index < 6 ? params_[static_cast<size_t>(index)] : 0;
}

void TccViriCommand::SetParam(int index, uint8_t value) {
  if (index >= 0 && index < 6) params_[static_cast<size_t>(index)] = value;
}

TccViriCommand& TViriCommandList::Add() {
  rows_.push_back(std::make_unique<TccViriCommand>());
  rows_.back()->ID = ++next_id_;
  return *rows_.back();
}

void TViriCommandList::BuildCommandTable() {
  Clear();
  for (const Row& r : kCatalogue) {
    if (r.id == 0) {
      AddCommand(r.code, r.caption, r.status, r.alength, r.option);
    } else {
      AddCommandWithId(r.id, r.code, r.caption, r.status, r.alength, r.option);
    }
  }
}

TccViriCommand& TViriCommandList::AddCommand(uint16_t code, std::string_view caption, TViriLinkStatus status,
                                             int32_t alength, TProtocolOption option) {
  return AddCommandWithId(code, code, caption, status, alength, option);
}

TccViriCommand& TViriCommandList::AddCommandWithId(int32_t id, uint16_t code, std::string_view caption,
                                                   TViriLinkStatus status, int32_t alength,
                                                   TProtocolOption option) {
  TccViriCommand& row = Add();
  row.ID = id;
  row.Command = code;
  row.Caption = std::string(caption);
  row.Status = status;
  row.ALength = alength;
  row.Option = option;
  return row;
}

TccViriCommand* TViriCommandList::FindCommand(int32_t id) {
  for (auto& row : rows_) {
    if (row->ID == id) return row.get();
  }
  return nullptr;
}

const TccViriCommand* TViriCommandList::FindCommand(int32_t id) const {
  for (const auto& row : rows_) {
    if (row->ID == id) return row.get();
  }
  return nullptr;
}

}  // namespace tovem
