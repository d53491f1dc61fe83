#pragma once
// One table per data kind of the older P-Bus scales. Every task runner owns
// one beside its TFilemanager; the tables are kept from task to task and
// each load refills its own.
#include "data/old_messages.h"
#include "data/old_plu.h"
#include "data/old_rebate.h"

namespace tovem {

class TOldFilemanager {
 public:
  TOldFilemanager() = default;
  TOldFilemanager(const TOldFilemanager&) = delete;
  TOldFilemanager& operator=(const TOldFilemanager&) = delete;

  TRebateManager RebateManager;  // time discount table, format 1
  TPluDataSet PluDataSet;        // PLU records
  // THotkeyitems Hotkeyitems;   // hotkeys, a collection of its own: comes
  //                             // with the hotkey table
  TMessageItems MessageItems;    // messages
};

}  // namespace tovem
