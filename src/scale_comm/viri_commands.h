#pragma once
// The VIRI command catalogue: one row per command a link can exchange, with
// its direction, block length, frame kind and six parameter bytes. Every link
// builds its own instance: the label rows' parameter byte carries a label
// number that must never leak from one device to another.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/scale_types.h"

namespace tovem {

class TViriCommandList;

class TccViriCommand {
 public:
  static constexpr const char* kClassName = "TccViriCommand";

  std::string Caption = kClassName;
  uint32_t Command = 0;          // the 16-bit code written into the frame
  TViriLinkStatus Status = ifNULL;
  int32_t ID = 0;                // the lookup key; mostly equal to Command
  int32_t ALength = 0;           // block length
  TProtocolOption Option = poScale;

  // Copies ID, Caption, Command, Status, ALength and Option; the parameter
  // bytes stay the target's own.
  void Assign(const TccViriCommand& source);
  // The trimmed caption, or the class name when that is empty.
  std::string GetDisplayName() const;
  // Index 0-5; outside that range GetParam gives 0 and SetParam does nothing.
  uint8_t GetParam(int index) const;
  void SetParam(int index, uint8_t value);
  const std::array<uint8_t, 6>& Params() const { return params_; }

 private:
  std::array<uint8_t, 6> params_{};
};

class TViriCommandList {
 public:
  TViriCommandList() = default;
  TViriCommandList(const TViriCommandList&) = delete;
  TViriCommandList& operator=(const TViriCommandList&) = delete;

  // A new row with ID = running item number + 1 and the defaults above.
  TccViriCommand& Add();
  TccViriCommand& GetItem(int32_t index) { return *rows_.at(static_cast<size_t>(index)); }
  const TccViriCommand& GetItem(int32_t index) const { return *rows_.at(static_cast<size_t>(index)); }
  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  void Clear() { rows_.clear(); }

  // Clears the list and adds the 191 catalogue rows in order.
  void BuildCommandTable();
  TccViriCommand& AddCommand(uint16_t code, std::string_view caption, TViriLinkStatus status,
                             int32_t alength, TProtocolOption option);
  TccViriCommand& AddCommandWithId(int32_t id, uint16_t code, std::string_view caption,
                                   TViriLinkStatus status, int32_t alength, TProtocolOption option);
  // The first row in catalogue order with this ID, or nullptr.
  TccViriCommand* FindCommand(int32_t id);
  const TccViriCommand* FindCommand(int32_t id) const;

 private:
  std::vector<std::unique_ptr<TccViriCommand>> rows_;
  int32_t next_id_ = 0;
};

}  // namespace tovem
