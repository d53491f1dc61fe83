#include "scale_comm/viri_link.h"

namespace tovem {

struct TViriLink::Impl {
  mutable std::mutex mutex;
  std::string host, comm_name, machine_id = "0";
  int32_t baud = 0, timeout = 500, retry = 3, port = kViriScalePort;
  TCommunicationMode mode = cmCOM;
  bool connected = false;
  platform::CancelSignal cancel;
  TViriLinkErrorEvent on_error;
  TViriLinkNotifyEvent on_scale_notify, on_opbox_notify;
};

TViriLink::TViriLink() : impl_(std::make_unique<Impl>()), device_info_(std::make_unique<TDeviceInfo>()) {
  commands_.BuildCommandTable();
  frame_.Chksum = true;
  frame_.Chkcrc = true;
}

TViriLink::~TViriLink() = default;

bool TViriLink::Probe() { return Identify(); }
bool TViriLink::PBusTimeSync() { return false; }
bool TViriLink::Identify() { return false; }
bool TViriLink::ExecuteCommand(const TccViriCommand&, std::vector<uint8_t>&, std::span<const uint8_t>, uint16_t,
                               int32_t) {
  return false;
}
bool TViriLink::SendCommandOnly(const TccViriCommand&, const std::vector<uint8_t>&, std::span<const uint8_t>,
                                uint16_t, int32_t) {
  return false;
}
bool TViriLink::Connect() { return false; }
void TViriLink::Disconnect() {}
void TViriLink::Cancel() { impl_->cancel.Set(); }
void TViriLink::ClearCancel() { impl_->cancel.Clear(); }
bool TViriLink::Cancelled() const { return impl_->cancel.IsSet(); }
bool TViriLink::Connected() const { return false; }
TccViriCommand* TViriLink::FindCommand(int32_t id) { return commands_.FindCommand(id); }
std::string TViriLink::GetMachineId() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->machine_id;
}
void TViriLink::SetMachineId(const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->machine_id = text;
}
int32_t TViriLink::GetReplyLength() const { return frame_.ALength; }
void TViriLink::SetChksum(bool on) { frame_.Chksum = on; }
void TViriLink::SetChkcrc(bool on) { frame_.Chkcrc = on; }
bool TViriLink::SendRaw(const uint8_t*, size_t) { return false; }

#define TOVEM_SETTING(Type, Get, Set, field)              \
  Type TViriLink::Get() const {                            \
    std::lock_guard<std::mutex> lock(impl_->mutex);        \
    return impl_->field;                                   \
  }                                                        \
  void TViriLink::Set(Type value) {                        \
    std::lock_guard<std::mutex> lock(impl_->mutex);        \
    impl_->field = value;                                  \
  }
TOVEM_SETTING(int32_t, BaudRate, SetBaudRate, baud)
TOVEM_SETTING(TCommunicationMode, Mode, SetMode, mode)
TOVEM_SETTING(int32_t, Timeout, SetTimeout, timeout)
TOVEM_SETTING(int32_t, RetryCount, SetRetryCount, retry)
TOVEM_SETTING(int32_t, Port, SetPort, port)
#undef TOVEM_SETTING

std::string TViriLink::Host() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->host;
}
void TViriLink::SetHost(const std::string& value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->host = value;
}
std::string TViriLink::CommName() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->comm_name;
}
void TViriLink::SetCommName(const std::string& value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->comm_name = value;
}
TScaleOption TViriLink::Kind() const { return soNULL; }
TDeviceInformation TViriLink::Information() const { return TDeviceInformation(); }
void TViriLink::SetOnError(TViriLinkErrorEvent handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->on_error = std::move(handler);
}
void TViriLink::SetOnScaleNotify(TViriLinkNotifyEvent handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->on_scale_notify = std::move(handler);
}
void TViriLink::SetOnOpBoxNotify(TViriLinkNotifyEvent handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->on_opbox_notify = std::move(handler);
}

}  // namespace tovem
