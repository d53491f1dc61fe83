#pragma once
// Regional formats pinned for tests, spelled out field by field so that
// expected texts hang neither on this machine's settings nor on defaults.
#include "data/regional.h"

namespace tovem::testing {

// '.' with "yyyy-MM-dd" and "HH:mm:ss".
inline TRegionalFormat IsoFormat() {
  TRegionalFormat f;
  f.DecimalSeparator = '.';
  f.ShortDateFormat = "yyyy-MM-dd";
  f.LongTimeFormat = "HH:mm:ss";
  return f;
}

// ',' with "dd.MM.yyyy" and "HH:mm:ss".
inline TRegionalFormat GermanFormat() {
  TRegionalFormat f;
  f.DecimalSeparator = ',';
  f.ShortDateFormat = "dd.MM.yyyy";
  f.LongTimeFormat = "HH:mm:ss";
  return f;
}

}  // namespace tovem::testing
