#pragma once
// A firmware download's status record, handed from the updater through the
// device to the facade, which turns it into host callbacks.
#include <cstdint>
#include <string>

namespace tovem {

struct TUProgrammeEventAge {
  std::string Msg;
  int32_t Status = 2;  // 0 failed, 1 complete, 2 in progress
  int32_t Total = 0;
  int32_t Position = 0;
};

}  // namespace tovem
