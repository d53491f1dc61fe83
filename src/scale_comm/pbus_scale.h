#pragma once
// TPBusscale: a device's connection to an older (kind-1) scale. It holds one
// P-Bus link and sends a byte stream to the scale in numbered 256-byte
// blocks, one P-Bus command per block, with progress and cancel.
//
// Threads: the settings are written by host threads (_Config through the
// device) and read by the task's thread when the connection opens, so they
// are guarded and reach the link only at Open. Cancel may come from any
// thread; everything else runs in the task's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "scale_comm/pbus.h"
#include "scale_comm/pbus_frame.h"

namespace tovem {

// Number of blocks of `size` bytes that hold `length` bytes: 0 for no bytes.
int32_t CountBlocks(int64_t length, int32_t size);

class TPBusscale {
 public:
  static constexpr size_t kBlockSize = 256;
  // Label formats and background maps number their blocks n + 256 k, so a
  // label number must fit below 256 and a label file in 256 blocks.
  static constexpr int32_t kLabelSlots = 256;

  TPBusscale();
  // Stops an exchange that may still wait, then frees the link.
  ~TPBusscale();
  TPBusscale(const TPBusscale&) = delete;
  TPBusscale& operator=(const TPBusscale&) = delete;

  // The scale's dotted IPv4 address.
  std::string Host() const;
  void SetHost(const std::string& value);
  // Settings of its P-Bus link, applied when the connection opens: serial
  // port name, serial rate, transport (tmTCPIP until the device says
  // otherwise).
  std::string CommName() const;
  void SetCommName(const std::string& value);
  TBaudRate BaudRate() const;
  void SetBaudRate(TBaudRate value);
  TMode Mode() const;
  void SetMode(TMode value);

  bool Active() const { return active_.load(); }
  // The S/N parsed from Host at the last open.
  uint32_t Address() const { return address_.load(); }

  // Progress of the block senders: (block number from 1, number of blocks)
  // after every accepted block. Set by the device before any task runs.
  std::function<void(int32_t position, int32_t max)> Onprogress;

  // Parses the address, opens the link and aims it at Host. Sends nothing.
  // Any error leaves the connection inactive.
  void Open();
  // Sends a time sync (whose answer does not matter) when the connection is
  // open, then closes the link. Never throws.
  void Close();
  // Stops a running sender before its next block; a block whose exchange is
  // under way is finished first.
  void Cancel() { cancel_.store(true); }
  bool Cancelled() const { return cancel_.load(); }
  void ClearCancel() { cancel_.store(false); }

  // The block sender: block k goes as `command` with parameter
  // step * k + base. False when the connection is not open, a block is not
  // accepted, the sender is cancelled, or a block's parameter would not fit
  // in 16 bits (it would land on another block's place); nothing is sent in
  // the last case. An empty stream sends nothing and gives true.
  bool SendBlocks(uint8_t command, const std::vector<uint8_t>& stream, uint16_t step, uint16_t base);

  bool SendPLUData(const std::vector<uint8_t>& stream);
  // Announces the discount blocks (0xB1) first; no block goes when refused.
  bool SendDiscount(const std::vector<uint8_t>& stream);
  // Announces the message blocks (14/27) first; no block goes when refused.
  bool SendSalemessage(const std::vector<uint8_t>& stream);
  bool SendHotkey(const std::vector<uint8_t>& stream);
  // Label format or background map n: false, with nothing sent, for a label
  // number outside 0..255 or a file of more than 256 blocks.
  bool SendLabelFormat(const std::vector<uint8_t>& stream, int32_t n);
  bool SendLabelBakMap(const std::vector<uint8_t>& stream, int32_t n);

  // 14/4: clears the scale's PLU table. Never throws.
  bool ClearPLUData();
  // 14/27: announces message blocks. Never throws.
  bool BeginSalemessage();

  void DoProgress(int32_t position, int32_t max);

  // The link, for the tests and for a device that needs to look at it.
  TPBusComm& Link() { return link_; }

 private:
  // A command with a zeroed data area; false on any error.
  bool SendBare(uint8_t command, uint16_t param);
  bool SendLabel(uint8_t command, const std::vector<uint8_t>& stream, int32_t n);

  mutable std::mutex mutex_;
  std::string host_;
  std::string comm_name_;
  TBaudRate baud_rate_ = tbr9600;
  TMode mode_ = tmTCPIP;

  TPBusComm link_;
  std::atomic<bool> active_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<uint32_t> address_{0};
};

}  // namespace tovem
