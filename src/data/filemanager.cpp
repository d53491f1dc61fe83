#include "data/filemanager.h"

namespace tovem {

TFilemanager::TFilemanager() = default;
TFilemanager::~TFilemanager() = default;

}  // namespace tovem
