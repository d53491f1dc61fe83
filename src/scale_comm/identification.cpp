/*
 * Finds out which kind of scale answers, by asking over the P-Bus link. Probe tries a quick
 * connect on one port, then a slower one on the usual P-Bus port, and where needed sends an
 * identify request. Request and reply share PBus.Data, so TakeReply must directly follow a
 * successful Identify.
 */
#include "scale_comm/identification.h"

#include <cstring>

namespace tovem {

namespace {
constexpr uint16_t kCloudPort = 5003;
}  // namespace

void FillIdentifyRequest(uint8_t* data) {
  std::memset(data, 0, TPBusFrame::kDataSize);
  data[0] = 0xFF;
  data[1] = 0x0F;
  data[2] = 0x00;
  std::memcpy(data + 3, kIdentifyTag, 6);
}

TDeviceInfo::TDeviceInfo() {
  PBus.RetryInterval = 200;
  PBus.SetRetryCount(3);
}

bool TDeviceInfo::Identify() {
  FillIdentifyRequest(PBus.Data.data());
  return PBus.Request(pbus::kControl, pbus::kIdentify);
}

// The first three bytes choose the kind; a reply that matches neither pattern counts as soOLDKV9.
// Only the soQ8KV9 reply can still fail, when its information does not load, and Kind is set even
// then.
bool TDeviceInfo::TakeReply() {
  const auto& d = PBus.Data;
  Kind = soOLDKV9;
  if (d[0] == 0xAA && d[1] == 'Q' && d[2] == '8') {
    Kind = soQ8KV9;
    ReplyStream.assign(d.begin(), d.end());
    return Information.LoadFromStream(ReplyStream);
  }
  if (d[0] == 'N' && d[1] == 'B' && d[2] == '6') Kind = soQ8NB6;
  return true;
}

bool TDeviceInfo::Probe(TCommunicationMode mode, const std::string& host, const std::string& comm_name,
                        int32_t baud) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool result = false;
  uint32_t sn = 1234;
  try {
    if (mode == cmUDP) {
      // The address travels as a number; Connect formats it back into the remote host.
      sn = ParseSN(host, true);
      PBus.Mode = tmTCPIP;
    } else {
      PBus.Mode = tmRS232;
      PBus.CommName = comm_name;
      TBaudRate rate;
      if (BaudRateFromValue(baud, rate)) PBus.SetBaudRate(rate);
    }
  } catch (...) {
    return false;  // nothing sent, both kinds untouched
  }
  try {
    PBus.SetOpen(true);
    PBus.RetryInterval = 200;
    // Over UDP this allows two frames; a serial connect ignores the count.
    PBus.SetRetryCount(1);
    PBus.SetRemotePort(kCloudPort);
    if (PBus.Connect(sn)) {
      Kind = soQ8NB6;
      result = true;
      if (PBus.Mode == tmRS232) {
        // Over a serial line every kind hears this connect, so a quick
        // answer alone does not make a cloud-served scale: ask at once.
        PBus.RetryInterval = 1000;
        PBus.SetRetryCount(3);
        // Without an identify answer the result stays true and the kind soQ8NB6.
        if (Identify()) result = TakeReply();
      }
    } else {
      PBus.RetryInterval = 1000;
      PBus.SetRetryCount(3);
      PBus.SetRemotePort(platform::kPBusPort);
      if (PBus.Connect(sn) && Identify()) result = TakeReply();
    }
  } catch (...) {
    // The result stays as it was when the error came.
  }
  Information.Kind = Kind;
  try {
    PBus.SetOpen(false);
  } catch (...) {
  }
  return result;
}

}  // namespace tovem
