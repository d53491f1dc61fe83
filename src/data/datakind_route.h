#pragma once
// How a data kind travels: its routing rows, kept beside its table and read
// by the task runner, and the entry that puts the kind on the list of every
// kind (datakind_list.h).
//
// A routing row is data only: the task code it serves, the direction, the
// VIRI command codes of its transfer and of a clear before it, the names of
// its debug dumps. The task runner looks the senders and receivers up by
// command code and runs every row the same way:
//
//   download: load the host file; build the image (the records, or the
//             kind's second image); dump it; run the clear, when the row
//             names one, under the raised time-out; send. When the row names
//             a second transfer and the first succeeded: build its image,
//             dump it, send it.
//   upload:   receive into the runner's scratch stream; dump it; decode it
//             into the collection; write the host file.
//
// A row of a kind that has no collection yet fails with nothing sent.
#include <cstdint>
#include <memory>
#include <vector>

#include "data/task_codes.h"

namespace tovem {

class TKindEngine;
class TOwnedCollectionbase;

enum TRouteDirection : uint8_t {
  rdDownload,
  rdUpload,
  rdNothing,  // the task has nothing to do on this scale kind and succeeds
};

// Which image of the collection a transfer carries.
enum TKindImage : uint8_t {
  kiRecords,  // BuildRecords: the records in the table's shape
  kiSecond,   // BuildSecondImage: the map, or the kind's own second image
};

// Which dispatcher takes the row, and so which container of the runner
// holds the collection.
enum TRouteScale : uint8_t {
  rsLink,  // VIRI-link scales; the runner's TFilemanager
  rsBus,   // older P-Bus scales; the runner's TOldFilemanager
};

struct TKindRoute {
  TTaskCode Task = tcDownloadPLUData;
  TRouteDirection Direction = rdDownload;
  // The sender's command (downloads) or the receiver's (uploads).
  uint16_t Command = 0;
  // Written when debug dumps are on; null for none.
  const char* Dump = nullptr;
  // A command without data run after the build and before the send, under
  // the raised time-out; when it fails nothing is sent. 0: none.
  uint16_t Clear = 0;
  TKindImage Image = kiRecords;
  // A second transfer sent only when the first succeeded. 0: none.
  uint16_t ThenCommand = 0;
  const char* ThenDump = nullptr;
  TKindImage ThenImage = kiSecond;
  TRouteScale Scale = rsLink;
};

// Where a kind's collection lives; a kind may live in both containers, each
// holding its own collection.
enum TKindHolders : uint8_t {
  khNone = 0,
  khFiles = 1,     // TFilemanager
  khOldFiles = 2,  // TOldFilemanager
};
constexpr TKindHolders operator|(TKindHolders a, TKindHolders b) {
  return static_cast<TKindHolders>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

struct TKindEntry {
  const char* Name = "";
  // Every table of the kind (a kind of several record types has several).
  std::vector<const TKindEngine*> Tables;
  // Creates the kind's collection; null while the kind has none.
  std::unique_ptr<TOwnedCollectionbase> (*Collection)() = nullptr;
  TKindHolders Holders = khFiles;
  std::vector<TKindRoute> Routes;
};

namespace kind {

template <class Collection>
std::unique_ptr<TOwnedCollectionbase> NewCollectionOf() {
  return std::make_unique<Collection>();
}
// The collection a kind's rows use.
template <class Collection>
constexpr auto Holds() {
  return &NewCollectionOf<Collection>;
}

}  // namespace kind

}  // namespace tovem

// Defines the entry of a data kind. Written at the start of a line in a
// source file of src/data, it also puts the kind on the list of every kind:
// the build collects these lines.
#define TOVEM_DATA_KIND(Id) const ::tovem::TKindEntry& DataKind_##Id()
