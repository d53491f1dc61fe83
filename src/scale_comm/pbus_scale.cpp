/*
 * Uploads tables to one scale over a TPBusComm link, block by block, and reports success as a
 * bool. Open copies the mutex-guarded settings into the link and sets active_, without which the
 * senders refuse to work; Close sends a time sync and gives the link back. Table senders go
 * through SendBlocks and single commands through SendBare, and both turn exceptions into false.
 */
#include "scale_comm/pbus_scale.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace tovem {

// Rounds up: 257 bytes in blocks of 256 make 2. The 64-bit length keeps the added size - 1 from
// overflowing.
int32_t CountBlocks(int64_t length, int32_t size) {
  if (length <= 0 || size <= 0) return 0;
  return static_cast<int32_t>((length + size - 1) / size);
}

TPBusscale::TPBusscale() { link_.Mode = tmTCPIP; }

// No time sync is sent from here; that takes a call of Close.
TPBusscale::~TPBusscale() { link_.Cancel(); }

std::string TPBusscale::Host() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_;
}

// An open link keeps its old host; the new one is read by the next Open.
void TPBusscale::SetHost(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = value;
}

std::string TPBusscale::CommName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return comm_name_;
}

void TPBusscale::SetCommName(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  comm_name_ = value;
}

TBaudRate TPBusscale::BaudRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return baud_rate_;
}

void TPBusscale::SetBaudRate(TBaudRate value) {
  std::lock_guard<std::mutex> lock(mutex_);
  baud_rate_ = value;
}

TMode TPBusscale::Mode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}

void TPBusscale::SetMode(TMode value) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = value;
}

void TPBusscale::Open() {
  active_.store(false);
  std::string host, comm;
  TBaudRate baud;
  TMode mode;
  {
    // The lock covers only the copying, so the accessors need not wait while the port is being
    // opened.
    std::lock_guard<std::mutex> lock(mutex_);
    host = host_;
    comm = comm_name_;
    baud = baud_rate_;
    mode = mode_;
  }
  try {
    // Parsed first, so a bad address throws before the link is changed. This applies in serial
    // mode too, since the value is the S/N for the closing time sync.
    address_.store(ParseSN(host, true));
    link_.Mode = mode;
    link_.CommName = comm;
    link_.SetBaudRate(baud);
    // An earlier cancel would otherwise stay in force and end the new session's exchanges.
    link_.ClearCancel();
    link_.SetOpen(true);
    link_.SetRemoteHost(host);
    link_.SetRemotePort(platform::kPBusPort);
    // Set last, so a failure in any step above leaves the senders refusing.
    active_.store(true);
  } catch (const std::exception&) {
    // The connection stays inactive and every sender says false.
  }
}

// The time sync needs the link still open, so it comes first. Closing the link is done even when
// inactive, which also covers an Open that failed halfway.
void TPBusscale::Close() {
  if (active_.load()) {
    try {
      link_.TimeSync(address_.load());
    } catch (const std::exception&) {
      // The scale keeps its clock; the close goes on.
    }
  }
  active_.store(false);
  try {
    link_.SetOpen(false);
  } catch (const std::exception&) {
  }
}

void TPBusscale::DoProgress(int32_t position, int32_t max) {
  if (Onprogress) Onprogress(position, max);
}

// Block k is sent with parameter base + step * k. With base 1016 and step 1, up to 64520 blocks
// fit, the last one at 65535. An empty stream sends nothing and returns true.
bool TPBusscale::SendBlocks(uint8_t command, const std::vector<uint8_t>& stream, uint16_t step, uint16_t base) {
  if (!active_.load()) return false;
  cancel_.store(false);
  const int32_t count = CountBlocks(static_cast<int64_t>(stream.size()), static_cast<int32_t>(kBlockSize));
  // Every block needs a parameter of its own: one that wrapped past 16 bits
  // would overwrite what an earlier block, or another table, put there.
  if (count > 0 && static_cast<uint64_t>(step) * static_cast<uint64_t>(count - 1) + base > 0xFFFF) return false;
  try {
    for (int32_t k = 0; k < count; ++k) {
      if (cancel_.load()) return false;
      // Clears what the previous block left, so a short last block is padded with zeros.
      link_.Data.fill(0);
      const size_t at = static_cast<size_t>(k) * kBlockSize;
      const size_t n = std::min(kBlockSize, stream.size() - at);
      std::memcpy(link_.Data.data(), stream.data() + at, n);
      const auto param = static_cast<uint16_t>(static_cast<uint32_t>(step) * static_cast<uint32_t>(k) + base);
      // The first block not accepted ends the transfer; blocks accepted before it are not taken
      // back.
      if (!link_.Send(command, param)) return false;
      DoProgress(k + 1, count);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Does not look at active_, so callers check it first.
bool TPBusscale::SendBare(uint8_t command, uint16_t param) {
  try {
    link_.Data.fill(0);
    return link_.Send(command, param);
  } catch (const std::exception&) {
    return false;
  }
}

bool TPBusscale::SendPLUData(const std::vector<uint8_t>& stream) {
  return SendBlocks(pbus::kPLUBlock, stream, 1, 0);
}

bool TPBusscale::SendDiscount(const std::vector<uint8_t>& stream) {
  if (!active_.load()) return false;
  // The announcement must be accepted before any block goes out; it is sent for an empty stream
  // too.
  if (!SendBare(pbus::kDiscountFollow, 0)) return false;
  return SendBlocks(pbus::kDiscountBlock, stream, 1, 0);
}

bool TPBusscale::SendSalemessage(const std::vector<uint8_t>& stream) {
  if (!BeginSalemessage()) return false;
  return SendBlocks(pbus::kMessageBlock, stream, 1, 0);
}

bool TPBusscale::SendHotkey(const std::vector<uint8_t>& stream) {
  return SendBlocks(pbus::kHotkeyBlock, stream, 1, pbus::kHotkeyBlockBase);
}

// With n below kLabelSlots and a step of kLabelSlots, no two labels share a parameter. In the
// command table's form n + 256 k, block 2 of label 3 gets 515.
bool TPBusscale::SendLabel(uint8_t command, const std::vector<uint8_t>& stream, int32_t n) {
  if (n < 0 || n >= kLabelSlots) return false;
  if (CountBlocks(static_cast<int64_t>(stream.size()), static_cast<int32_t>(kBlockSize)) > kLabelSlots)
    return false;
  return SendBlocks(command, stream, static_cast<uint16_t>(kLabelSlots), static_cast<uint16_t>(n));
}

bool TPBusscale::SendLabelFormat(const std::vector<uint8_t>& stream, int32_t n) {
  return SendLabel(pbus::kLabelFormatBlock, stream, n);
}

bool TPBusscale::SendLabelBakMap(const std::vector<uint8_t>& stream, int32_t n) {
  return SendLabel(pbus::kLabelMapBlock, stream, n);
}

bool TPBusscale::ClearPLUData() {
  if (!active_.load()) return false;
  return SendBare(pbus::kControl, pbus::kClearPLU);
}

bool TPBusscale::BeginSalemessage() {
  if (!active_.load()) return false;
  return SendBare(pbus::kControl, pbus::kMessagesFollow);
}

}  // namespace tovem
