#pragma once
// TDeviceInfo: finds out what kind of scale sits at a device's address,
// always over the P-Bus protocol, and keeps the kind and what a kind-2
// scale reports about itself.
//
// The probe and every other use of the P-Bus link (the VIRI link's closing
// time sync) are serialised by one lock; Cancel may come from any thread
// and stays in force until ClearCancel, which the device calls where it
// opens the device for a task.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "data/device_information.h"
#include "data/scale_types.h"
#include "scale_comm/pbus.h"

namespace tovem {

// Six ASCII characters that every identify request carries at data byte 3.
inline constexpr char kIdentifyTag[7] = "TVMIDQ";

class TDeviceInfo {
 public:
  TDeviceInfo();

  std::vector<uint8_t> ReplyStream;
  TDeviceInformation Information;
  TScaleOption Kind = soNULL;

  // Identifies the scale: true when its kind is known. Over UDP Host is the
  // scale's dotted address; over a serial port CommName and Baud are used.
  bool Probe(TCommunicationMode mode, const std::string& host, const std::string& comm_name, int32_t baud);

  // Ends a P-Bus wait in progress at once (from any thread).
  void Cancel() { PBus.Cancel(); }
  void ClearCancel() { PBus.ClearCancel(); }

  // Runs fn(PBus) under the lock that the probe holds, so that a time sync
  // never interleaves with a probe of another thread.
  template <class Fn>
  auto WithPBus(Fn&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fn(PBus);
  }

  TPBusComm PBus;

 private:
  bool Identify();
  bool TakeReply();
  std::mutex mutex_;
};

// The identify request's data area.
void FillIdentifyRequest(uint8_t* data256);

}  // namespace tovem
