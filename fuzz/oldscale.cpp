// Host texts of any kind through the older scales' three tables: a load
// either reads every line or says it did not, and what was read builds
// whole 64-byte PLU records, the 3256-byte discount table (or nothing, when
// a period cannot be encoded) and whole 256-byte message layouts whose
// last two bytes stay zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/old_messages.h"
#include "data/old_plu.h"
#include "data/old_rebate.h"

using namespace tovem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TRegionalFormat fmt = TRegionalFormat::Iso();

  TPluDataSet plu;
  plu.LoadLines(text, fmt);
  if (!plu.BuildStream()) std::abort();
  if (plu.Stream.size() % 64 != 0 || plu.Stream.size() / 64 > static_cast<size_t>(plu.Count())) std::abort();
  for (size_t at = 0; at < plu.Stream.size(); at += 64) {
    if (plu.Stream[at + 30] != 0xFF || plu.Stream[at + 31] != 0x01) std::abort();
  }

  TRebateManager discounts;
  discounts.LoadLines(text, fmt);
  if (discounts.Count() != TRebateManager::kPeriods) std::abort();
  if (discounts.BuildStream()) {
    if (discounts.Stream.size() != 3256) std::abort();
  } else if (!discounts.Stream.empty()) {
    std::abort();
  }

  TMessageItems messages;
  messages.LoadLines(text, fmt);
  if (!messages.BuildStream()) std::abort();
  if (messages.Stream.size() != static_cast<size_t>(messages.Count()) * 256) std::abort();
  for (size_t at = 0; at < messages.Stream.size(); at += 256) {
    if (messages.Stream[at + 254] != 0 || messages.Stream[at + 255] != 0) std::abort();
    for (size_t j = 0; j < 7; ++j) {
      const uint8_t line = messages.Stream[at + j];
      if (line != 0 && (line < 9 || line > 254)) std::abort();
    }
  }
  return 0;
}
