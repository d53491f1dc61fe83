#pragma once
// The list of every data kind: each source file of src/data that defines a
// kind with TOVEM_DATA_KIND is on it, in the order of the file names.
#include <cstdint>
#include <span>

#include "data/datakind_route.h"

namespace tovem {

std::span<const TKindEntry* const> AllKinds();

// The row that serves a task code on a scale kind, and the kind it belongs
// to; a kind that has its collection is preferred over the routing data of
// one that has none yet. Null when no kind routes the code.
struct TFoundRoute {
  const TKindEntry* Kind = nullptr;
  const TKindRoute* Route = nullptr;
  explicit operator bool() const { return Route != nullptr; }
};
TFoundRoute FindRoute(TTaskCode Task, TRouteScale Scale);

}  // namespace tovem
