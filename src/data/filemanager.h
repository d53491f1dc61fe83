#pragma once
// One collection per data kind, for the VIRI-link and cloud-served scales.
// Every task runner owns one; the collections keep their items, lines and
// image between tasks, each load starting from its own file or stream.
//
// The collections are those of the kinds on the list of every kind
// (datakind_list.h) that live here: a kind that lands is held without a
// change to this file, and reached by its type or its list entry.
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "data/datakind_list.h"
#include "data/plu.h"
#include "data/salefile.h"

namespace tovem {

// The collections of every listed kind that lives in one container, in the
// order of the list.
class TKindCollections {
 public:
  explicit TKindCollections(TKindHolders Holder);
  TKindCollections(const TKindCollections&) = delete;
  TKindCollections& operator=(const TKindCollections&) = delete;

  // The collection of a kind; null when the kind has none here.
  TOwnedCollectionbase* Of(const TKindEntry& Kind);
  template <class Collection>
  Collection& Of() {
    // The exact class: ingredients are sale messages by descent, and each
    // kind has a collection of its own.
    for (auto& held : held_) {
      TOwnedCollectionbase& c = *held.second;
      if (typeid(c) == typeid(Collection)) return static_cast<Collection&>(c);
    }
    throw std::logic_error("no collection of this kind here");
  }

 private:
  std::vector<std::pair<const TKindEntry*, std::unique_ptr<TOwnedCollectionbase>>> held_;
};

class TFilemanager {
 public:
  TFilemanager();
  ~TFilemanager();
  TFilemanager(const TFilemanager&) = delete;
  TFilemanager& operator=(const TFilemanager&) = delete;

  TKindCollections Kinds;
  TPLUItems& PLUItems;  // one of Kinds, named as the cloud bridge and tasks use it
  TSalefile Salefile;   // the sales log, read by its own tasks

  template <class Collection>
  Collection& Of() {
    return Kinds.Of<Collection>();
  }
};

}  // namespace tovem
