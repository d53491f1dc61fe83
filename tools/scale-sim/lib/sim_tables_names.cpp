#include "sim_tables.h"

namespace scalesim {

std::vector<ScaleTable> KeyAndNameTables() {
  return {
      {0, 0x9812, 0x6012, 256},  // hotkeys
      {0, 0x9813, 0x6013, 256},  // key events (function-key data)
      {0, 0x982D, 0x602D, 256},  // custom barcodes
      {0, 0x9816, 0x6016, 256},  // origins
      {0, 0x9819, 0x6019, 256},  // countries
      {0, 0x981A, 0x601A, 256},  // slaughterhouses
      {0, 0x981D, 0x601D, 256},  // cutting halls
      {0, 0x9814, 0x6014, 256},  // departments
      {0, 0x9815, 0x6015, 256},  // groups
      {0, 0x9817, 0x6017, 256},  // text messages
  };
}

}  // namespace scalesim
