/*
 * Expands the build's list of kinds twice, into declarations and into one static list of entries,
 * which FindRoute walks in order to match a task and scale.
 */
#include "data/datakind_list.h"

#include <vector>

// The build writes one TOVEM_KIND(Id) line per kind it found into this file.
#include "data/datakind_list.inc"
#include "platform/immortal.h"

namespace tovem {

#define TOVEM_KIND(Id) const TKindEntry& DataKind_##Id();
TOVEM_KIND_LIST
#undef TOVEM_KIND

std::span<const TKindEntry* const> AllKinds() {
  static const platform::Immortal<std::vector<const TKindEntry*>> all(std::vector<const TKindEntry*>{
#define TOVEM_KIND(Id) &DataKind_##Id(),
      TOVEM_KIND_LIST
#undef TOVEM_KIND
  });
  return *all;
}

TFoundRoute FindRoute(TTaskCode Task, TRouteScale Scale) {
  TFoundRoute found;
  for (const TKindEntry* kind : AllKinds()) {
    for (const TKindRoute& route : kind->Routes) {
      if (route.Task != Task || route.Scale != Scale) continue;
      if (kind->Collection != nullptr) return {kind, &route};
      // Only a fallback: a later match whose kind has a collection still wins, otherwise the first
      // match is returned.
      if (!found) found = {kind, &route};
    }
  }
  return found;
}

}  // namespace tovem
