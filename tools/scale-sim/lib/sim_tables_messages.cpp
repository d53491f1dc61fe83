// The scale's message, tare, receipt-text, nutrition-element, weight-unit,
// advertising and system-parameter tables.
#include "sim_tables.h"

namespace scalesim {

std::vector<ScaleTable> MessageAndParameterTables() {
  return {
      {0x9831, 0x982A, 0x6029, 512},  // sale messages, cleared first
      {0x9832, 0x9821, 0x6021, 512},  // ingredients, cleared first
      {0, 0x9810, 0x6010, 256},       // tares
      {0, 0x983E, 0x603E, 256},       // label advertisements
      {0, 0x983F, 0x603F, 256},       // receipt head
      {0, 0x9840, 0x6040, 256},       // receipt foot
      {0, 0x9834, 0x6032, 256},       // nutrition elements
      {0, 0x9823, 0x6022, 256},       // weight units
      {0, 0x9917, 0, 256},            // advertising lines: never uploaded
      {0, 0x9829, 0x6028, 256},       // system parameters: one block
  };
}

}  // namespace scalesim
