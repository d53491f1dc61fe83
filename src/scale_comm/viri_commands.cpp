/*
 * Keeps command rows in the order they were added and finds them by a linear search on ID, so the
 * first of two rows sharing an ID wins. Each row is its own heap object, so references and
 * pointers to it survive later additions and end with Clear or the list itself.
 */
#include "scale_comm/viri_commands.h"

namespace tovem {

void TccViriCommand::Assign(const TccViriCommand& source) {
  ID = source.ID;
  Caption = source.Caption;
  Command = source.Command;
  Status = source.Status;
  ALength = source.ALength;
  Option = source.Option;
}

std::string TccViriCommand::GetDisplayName() const { return Caption; }

uint8_t TccViriCommand::GetParam(int index) const {
  return index >= 0 && index < 6 ? params_[static_cast<size_t>(index)] : 0;
}

void TccViriCommand::SetParam(int index, uint8_t value) {
  if (index >= 0 && index < 6) params_[static_cast<size_t>(index)] = value;
}

TccViriCommand& TViriCommandList::Add() {
  rows_.push_back(std::make_unique<TccViriCommand>());
  // Clear does not reset next_id_: after three additions and a Clear, the next row gets 4.
  rows_.back()->ID = ++next_id_;
  return *rows_.back();
}

void TViriCommandList::BuildCommandTable() { Clear(); }

TccViriCommand& TViriCommandList::AddCommand(uint16_t code, std::string_view caption, TViriLinkStatus status,
                                             int32_t alength, TProtocolOption option) {
  // The code doubles as the lookup key; rows that share a code need AddCommandWithId to be found
  // separately.
  return AddCommandWithId(code, code, caption, status, alength, option);
}

TccViriCommand& TViriCommandList::AddCommandWithId(int32_t id, uint16_t code, std::string_view caption,
                                                   TViriLinkStatus status, int32_t alength,
                                                   TProtocolOption option) {
  TccViriCommand& row = Add();
  // Replaces the running number from Add, which stays used up.
  row.ID = id;
  row.Command = code;
  row.Caption = std::string(caption);
  row.Status = status;
  row.ALength = alength;
  row.Option = option;
  return row;
}

TccViriCommand* TViriCommandList::FindCommand(int32_t id) {
  for (auto& row : rows_) {
    if (row->ID == id) return row.get();
  }
  return nullptr;
}

const TccViriCommand* TViriCommandList::FindCommand(int32_t id) const {
  for (const auto& row : rows_) {
    if (row->ID == id) return row.get();
  }
  return nullptr;
}

}  // namespace tovem
