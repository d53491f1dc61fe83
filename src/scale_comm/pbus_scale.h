#pragma once
// The connection object of an older (kind-1) scale, as the device item
// holds it. For now it keeps the settings that the device writes through to
// it and its cancel flag; the connection and its block senders come with
// the older scales' tasks. Until then Open leaves it inactive, so every
// kind-1 transfer fails before anything is sent.
//
// Settings are written by host threads and read by the task's thread, so
// they are guarded; Cancel may come from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "scale_comm/pbus_frame.h"

namespace tovem {

class TPBusscale {
 public:
  // The scale's dotted IPv4 address.
  std::string Host() const;
  void SetHost(const std::string& value);
  // Settings of its P-Bus link: serial port name, serial rate, transport.
  std::string CommName() const;
  void SetCommName(const std::string& value);
  TBaudRate BaudRate() const;
  void SetBaudRate(TBaudRate value);
  TMode Mode() const;
  void SetMode(TMode value);

  bool Active() const { return active_.load(); }

  // Progress of its block senders; set by the device before any task runs.
  std::function<void(int32_t position, int32_t max)> Onprogress;

  // Not connected yet: stays inactive.
  void Open();
  void Close();
  void Cancel() { cancel_.store(true); }
  bool Cancelled() const { return cancel_.load(); }
  void ClearCancel() { cancel_.store(false); }

 private:
  mutable std::mutex mutex_;
  std::string host_;
  std::string comm_name_;
  TBaudRate baud_rate_ = tbr9600;
  TMode mode_ = tmTCPIP;
  std::atomic<bool> active_{false};
  std::atomic<bool> cancel_{false};
};

}  // namespace tovem
