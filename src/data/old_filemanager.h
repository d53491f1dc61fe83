#pragma once
// One table per data kind of the older P-Bus scales. Every task runner owns
// one beside its TFilemanager: the collections of the listed kinds that live
// here (a kind whose entry names khOldFiles), each its own instance even when
// the kind also lives in the TFilemanager.
#include "data/filemanager.h"

namespace tovem {

class TOldFilemanager {
 public:
  TOldFilemanager() : Kinds(khOldFiles) {}
  TOldFilemanager(const TOldFilemanager&) = delete;
  TOldFilemanager& operator=(const TOldFilemanager&) = delete;

  TKindCollections Kinds;

  template <class Collection>
  Collection& Of() {
    return Kinds.Of<Collection>();
  }
};

}  // namespace tovem
