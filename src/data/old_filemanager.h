#pragma once
// One table per data kind of the older P-Bus scales. Every task runner owns
// one beside its TFilemanager. The tables land with the older scales' record
// formats; until then the container is empty and the P-Bus dispatcher has
// nothing to load.
namespace tovem {

class TOldFilemanager {
 public:
  TOldFilemanager() = default;
  TOldFilemanager(const TOldFilemanager&) = delete;
  TOldFilemanager& operator=(const TOldFilemanager&) = delete;

  // In this order, each not yet:
  // TRebateManager RebateManager;   // time discount table, format selector 1
  // TPluDataSet PluDataSet;         // PLU records
  // THotkeyitems Hotkeyitems;       // hotkeys, a collection of its own
  // TMessageItems MessageItems;     // messages
};

}  // namespace tovem
