/*
 * Runs one request/reply exchange at a time with a scale, over whichever of two channels Connect
 * opened, UDP or serial. A catalogue row is packed into bytes, the channel sends them and waits as
 * often as its try policy allows, and the matching reply ends up in the frame object the request
 * was packed in. One mutex serialises exchanges, raw sends, opening and closing; a second guards
 * settings and identification results, so these can be read while an exchange is waiting. Connect
 * has to succeed before a command or raw send, and a set cancel makes exchanges fail until it is
 * cleared.
 */
#include "scale_comm/viri_link.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/debug_log.h"
#include "platform/paths.h"
#include "platform/tuning.h"
#include "scale_comm/pbus_frame.h"
#include "scale_comm/viri_serial_reader.h"
#include "scale_comm/viri_udp_channel.h"

namespace tovem {

namespace {

constexpr std::chrono::milliseconds kCloseSettle{50};

void Log(std::string_view text) { platform::AppendDebugLog(text); }

}  // namespace

// Private state of the link and the hooks its channels call back through. The channels get a
// reference to this object while it is still being constructed, so their constructors may keep it
// but must not use it.
struct TViriLink::Impl final : TViriLinkHooks {
  explicit Impl(TViriLink& owner) : self(owner), udp(*this), serial(*this) {}

  TViriLink& self;

  // Settings and what identification and replies learnt, under one lock.
  mutable std::mutex settings_mutex;
  TViriLinkSettings settings;
  std::string machine_id;
  TScaleOption kind = soNULL;
  TDeviceInformation information;
  // Atomic copy of the frame's Chksum switch, because the serial reader thread reads it for each
  // chunk it receives without taking the exchange lock.
  std::atomic<bool> check_frames{true};

  platform::CancelSignal cancel;

  // Held by every exchange, raw send, Connect and Disconnect, so that the
  // transport is never closed or reopened under an exchange.
  std::mutex exchange_mutex;
  std::atomic<bool> connected{false};
  TViriUdpChannel udp;
  TViriSerialReader serial;
  // Not owned: points at udp or serial above, and is null whenever connected is false. Both change
  // only under exchange_mutex.
  TViriReplyChannel* open = nullptr;  // the channel Connect opened

  TViriLinkSettings Settings() const {
    std::lock_guard<std::mutex> lock(settings_mutex);
    return settings;
  }

  // Runs fn with settings_mutex held. The mutex is not recursive, so fn must not call Settings,
  // MachineId or another Update.
  template <class Fn>
  void Update(Fn&& fn) {
    std::lock_guard<std::mutex> lock(settings_mutex);
    fn(settings);
  }

  std::string MachineId() const {
    std::lock_guard<std::mutex> lock(settings_mutex);
    return machine_id;
  }

  // ------------------------------------------------------------ hooks
  void Raise(int32_t code) override { self.OnError.Raise(self, code); }

  void RaiseNotify(TViriNotice notice, const std::vector<uint8_t>& data) override {
    (notice == TViriNotice::kScale ? self.OnScaleNotify : self.OnOpBoxNotify).Raise(self, data);
  }

  void SetMachineId(std::string id) override {
    std::lock_guard<std::mutex> lock(settings_mutex);
    machine_id = std::move(id);
  }

  // Requests are packed in this same frame, so a reply overwrites the request's fields. Retries
  // are unaffected because RunTries resends the bytes already packed.
  THecrprotocol& ReplyFrame() override { return self.frame_; }
  const platform::CancelSignal& Cancel() const override { return cancel; }
  bool CheckFrames() const override { return check_frames.load(); }

  // ------------------------------------------------------------ tries
  // Sends the request and awaits its reply, as often as the channel's try
  // count allows.
  bool RunTries(TViriReplyChannel& channel, const std::vector<uint8_t>& request, int32_t retry_count,
                int32_t timeout_ms) {
    const TViriTryPolicy policy = channel.Tries(retry_count);
    // With sends = 3 and a silent scale, attempts 0, 1 and 2 each end in 50008, then attempt 3
    // raises 50004 and gives up. With sends = 0 the first pass raises 50004 and nothing is sent.
    for (int32_t attempt = 0;; ++attempt) {
      if (cancel.IsSet()) return false;
      if (attempt >= policy.sends) {
        Raise(kViriAllTriesFailed);
        return false;
      }
      std::string error;
      TViriAwait result = TViriAwait::kFailed;
      switch (channel.Send(request, true, error)) {
        case TViriSent::kSent:
        // A lost send is waited for like a good one, so it uses up a try and its time-out instead
        // of ending the exchange.
        case TViriSent::kLost:
          result = channel.AwaitReply(timeout_ms, error);
          break;
        case TViriSent::kCancelled:
          return false;
        // The result keeps its starting value kFailed, so the exchange ends through SendFailed
        // without another try.
        case TViriSent::kFailed:
          break;
      }
      switch (result) {
        case TViriAwait::kReply:
          return true;
        case TViriAwait::kCancelled:
          return false;
        case TViriAwait::kFailed:
          SendFailed(policy, error);
          return false;
        case TViriAwait::kNoReply:
          break;
      }
      // Checked again because a cancel may arrive just after the wait ran out; a cancelled
      // exchange must not leave a retry line or a 50008.
      if (cancel.IsSet()) return false;
      Log(policy.RetryLine(attempt));
      Raise(kViriTryFailed);
    }
  }

  // The channel's policy decides whether the log line or the 50007 event comes first; the serial
  // channel logs first.
  void SendFailed(const TViriTryPolicy& policy, const std::string& error) {
    if (policy.log_before_send_error) Log(error);
    Raise(kViriSendFailed);
    if (!policy.log_before_send_error) Log(error);
  }

  // The request frame of a row, packed in the link's frame object with the
  // link's machine id; empty when it cannot be built.
  std::vector<uint8_t> PackRequest(const TccViriCommand& row, TProtocolOption option, std::span<const uint8_t> data,
                                   std::span<const uint8_t> para, uint16_t address, int32_t data_length) {
    THecrprotocol& frame = self.frame_;
    // Taken afresh for each request, so an id learnt from an earlier reply or notification is in
    // the next frame.
    frame.machineid = MachineId();
    frame.command = static_cast<uint16_t>(row.Command);
    frame.Option = option;
    frame.Address = address;
    frame.ALength = data_length;
    std::vector<uint8_t> bytes;
    if (frame.Pack(data, para, bytes) == 0) return {};
    Log(frame.Log);
    return bytes;
  }

  // Callers hold exchange_mutex. Calling it with nothing open is harmless, which lets Connect,
  // Disconnect and the destructor use it unconditionally.
  void CloseTransport() {
    if (open) open->Close();
    open = nullptr;
    connected.store(false);
  }
};

// ====================================================================== link

TViriLink::TViriLink() : impl_(std::make_unique<Impl>(*this)), device_info_(std::make_unique<TDeviceInfo>()) {
  commands_.BuildCommandTable();
  frame_.Chksum = true;
  frame_.Chkcrc = true;
  // The log's folder is there from the start, so a host can look for it;
  // a folder that cannot be made only costs the log lines.
  platform::EnsureDir(platform::DebugDir());
}

// The transport must close here, before the members go: closing the serial channel joins its
// reader thread, which writes to frame_ and raises the link's events. The lock first waits for a
// running exchange to finish.
TViriLink::~TViriLink() {
  std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
  impl_->CloseTransport();
}

bool TViriLink::Probe() {
  ClearCancel();
  return Identify();
}

bool TViriLink::Identify() {
  try {
    // Works on a copy of the settings, so settings_mutex is free during the slow probe and other
    // threads can still use the getters.
    const TViriLinkSettings s = impl_->Settings();
    bool ok = device_info_->Probe(s.mode, s.host, s.comm_name, s.baud);
    std::lock_guard<std::mutex> lock(impl_->settings_mutex);
    // Kind and information are taken over even when the probe returned false, but the machine id
    // only on success. If the probe throws, all three keep their old values.
    impl_->kind = device_info_->Kind;
    impl_->information = device_info_->Information;
    if (ok) impl_->machine_id = device_info_->Information.MachineId;
    return ok;
  } catch (const std::exception&) {
    // An identification that fails in any way is no identification.
    return false;
  }
}

bool TViriLink::PBusTimeSync() {
  try {
    return device_info_->WithPBus([](TPBusComm& pbus) {
      pbus.ClearCancel();
      pbus.Data.fill(0);
      // After serial probes there is no address: InvalidSN, and nothing
      // is sent.
      const uint32_t sn = ParseSN(pbus.RemoteHost(), true);
      // Closes the endpoint on every way out, including an exception from TimeSync.
      struct GiveBack {
        TPBusComm& pbus;
        ~GiveBack() { pbus.SetOpen(false); }  // the shared P-Bus endpoint
      } give_back{pbus};
      return pbus.TimeSync(sn);
    });
  } catch (const std::exception&) {
    // A sync that fails in any way has failed; the close goes on.
    return false;
  }
}

bool TViriLink::Connect() {
  std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
  impl_->CloseTransport();
  // The mode is read once here, so a later SetMode has no effect on the open channel until the
  // next Connect.
  const TViriLinkSettings s = impl_->Settings();
  TViriReplyChannel& channel = s.mode == cmUDP ? static_cast<TViriReplyChannel&>(impl_->udp) : impl_->serial;
  try {
    channel.Open(s);
  } catch (const platform::TransportError& e) {
    // Open may have got part of the way, for example with the serial port open but its reader
    // thread not started, so the channel is closed again.
    channel.Close();
    Log(e.what());
    impl_->Raise(kViriOpenFailed);
    return false;
  }
  impl_->open = &channel;
  impl_->connected.store(true);
  return true;
}

// The time sync goes out over the identification's P-Bus link, not this transport, so it needs no
// exchange lock and comes before the close.
void TViriLink::Disconnect() {
  device_info_->Cancel();
  PBusTimeSync();
  {
    std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
    impl_->CloseTransport();
  }
  // A local signal that nobody else can set, so the pause runs its full length even when the link
  // has been cancelled.
  platform::CancelSignal pause;
  pause.SleepUntil(platform::DeadlineIn(platform::scaled(kCloseSettle)));
}

// Takes no exchange lock; otherwise it would block behind the very exchange it is meant to end.
void TViriLink::Cancel() {
  impl_->cancel.Set();
  device_info_->Cancel();
}

void TViriLink::ClearCancel() {
  impl_->cancel.Clear();
  device_info_->ClearCancel();
}

bool TViriLink::Cancelled() const { return impl_->cancel.IsSet(); }
bool TViriLink::Connected() const { return impl_->connected.load(); }

bool TViriLink::ExecuteCommand(const TccViriCommand& command, std::vector<uint8_t>& data,
                               std::span<const uint8_t> para, uint16_t address, int32_t data_length) {
  try {
    std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
    if (!impl_->connected.load() || !impl_->open) {
      impl_->Raise(kViriNotConnected);
      return false;
    }
    TViriReplyChannel& channel = *impl_->open;
    // Time-out and try count are read per exchange, so changes apply from the next command without
    // reconnecting.
    const TViriLinkSettings s = impl_->Settings();
    // The exchange ends however it ends, so that the serial reader never
    // takes a reply for an exchange that has gone.
    struct Scope {
      TViriReplyChannel& channel;
      ~Scope() { channel.EndExchange(); }
    } scope{channel};
    // Must come before the send: the serial reader can take the answer before this thread starts
    // to wait, and it ignores replies while no exchange is open.
    channel.BeginExchange(command);
    std::vector<uint8_t> bytes = impl_->PackRequest(command, command.Option, data, para, address, data_length);
    // A request that cannot be packed fails here without an error event and without a try.
    bool ok = !bytes.empty() && impl_->RunTries(channel, bytes, s.retry, s.timeout);
    // On failure, or for a row that is not ifUpload, the caller's data stays as it was passed in.
    if (ok && command.Status == ifUpload) data = DataOf(frame_);
    return ok;
  } catch (const std::exception&) {
    // Whatever goes wrong on the way, the exchange has failed.
    return false;
  }
}

bool TViriLink::SendCommandOnly(const TccViriCommand& command, const std::vector<uint8_t>& data,
                                std::span<const uint8_t> para, uint16_t address, int32_t data_length) {
  std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
  if (!impl_->connected.load() || !impl_->open) {
    impl_->Raise(kViriNotConnected);
    return false;
  }
  // This packs into the shared frame, so Frame and GetReplyLength no longer describe the last
  // reply afterwards.
  std::vector<uint8_t> bytes = impl_->PackRequest(command, poScale, data, para, address, data_length);
  if (bytes.empty()) return false;
  std::string error;
  // Passing false makes the send ignore the link's cancel. The outcome reaches the caller only
  // through the log.
  if (impl_->open->Send(bytes, false, error) == TViriSent::kFailed) Log(error);
  return false;
}

bool TViriLink::SendRaw(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
  if (!impl_->connected.load() || !impl_->open) {
    impl_->Raise(kViriNotConnected);
    return false;
  }
  std::string error;
  TViriSent sent = impl_->open->Send(std::span<const uint8_t>(bytes, count), false, error);
  if (sent == TViriSent::kFailed) Log(error);
  return sent == TViriSent::kSent;
}

TccViriCommand* TViriLink::FindCommand(int32_t id) { return commands_.FindCommand(id); }

std::string TViriLink::GetMachineId() const { return impl_->MachineId(); }
void TViriLink::SetMachineId(const std::string& text) { impl_->SetMachineId(text); }
int32_t TViriLink::GetReplyLength() const { return frame_.ALength; }

void TViriLink::SetChksum(bool on) {
  frame_.Chksum = on;
  // Both copies must change together: frame_ holds the link's own switch, while the serial reader
  // sees only this one.
  impl_->check_frames.store(on);
}

void TViriLink::SetChkcrc(bool on) { frame_.Chkcrc = on; }

std::string TViriLink::Host() const { return impl_->Settings().host; }
void TViriLink::SetHost(const std::string& value) {
  impl_->Update([&](TViriLinkSettings& s) { s.host = value; });
}
std::string TViriLink::CommName() const { return impl_->Settings().comm_name; }
void TViriLink::SetCommName(const std::string& value) {
  impl_->Update([&](TViriLinkSettings& s) { s.comm_name = value; });
}
int32_t TViriLink::BaudRate() const { return impl_->Settings().baud; }
void TViriLink::SetBaudRate(int32_t value) {
  impl_->Update([&](TViriLinkSettings& s) { s.baud = value; });
}
TCommunicationMode TViriLink::Mode() const { return impl_->Settings().mode; }
void TViriLink::SetMode(TCommunicationMode value) {
  impl_->Update([&](TViriLinkSettings& s) { s.mode = value; });
}
int32_t TViriLink::Timeout() const { return impl_->Settings().timeout; }
void TViriLink::SetTimeout(int32_t value) {
  // Over a serial line the wait is rounded up to whole 100 ms steps: 250 runs the steps at 0, 100
  // and 200, so about 300 ms.
  impl_->Update([&](TViriLinkSettings& s) { s.timeout = value; });
}
int32_t TViriLink::RetryCount() const { return impl_->Settings().retry; }
void TViriLink::SetRetryCount(int32_t value) {
  impl_->Update([&](TViriLinkSettings& s) { s.retry = value; });
}
int32_t TViriLink::Port() const { return impl_->Settings().port; }
void TViriLink::SetPort(int32_t value) {
  impl_->Update([&](TViriLinkSettings& s) { s.port = value; });
}

// Kind and Information lock separately, so an identification finishing between the two calls can
// give values from different probes.
TScaleOption TViriLink::Kind() const {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  return impl_->kind;
}

TDeviceInformation TViriLink::Information() const {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  return impl_->information;
}

}  // namespace tovem
