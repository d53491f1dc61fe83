#include "platform/tuning.h"

namespace tovem::platform {

Tuning& tuning() {
  // Function-local so that no global with a constructor runs at load time.
  static Tuning instance;
  return instance;
}

}  // namespace tovem::platform
