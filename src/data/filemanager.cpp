/*
 * Creates one collection for each listed kind that has one and belongs to the given holder, and
 * finds it again by entry address.
 */
#include "data/filemanager.h"

namespace tovem {

TKindCollections::TKindCollections(TKindHolders Holder) {
  for (const TKindEntry* kind : AllKinds()) {
    if (kind->Collection == nullptr || (kind->Holders & Holder) == 0) continue;
    held_.emplace_back(kind, kind->Collection());
  }
}

TOwnedCollectionbase* TKindCollections::Of(const TKindEntry& Kind) {
  for (auto& held : held_) {
    if (held.first == &Kind) return held.second.get();
  }
  return nullptr;
}

// Kinds must be initialised before PLUItems, which refers into it.
TFilemanager::TFilemanager() : Kinds(khFiles), PLUItems(Kinds.Of<TPLUItems>()) {}
TFilemanager::~TFilemanager() = default;

}  // namespace tovem
