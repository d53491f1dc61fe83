#include "scale_comm/viri_link.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>

#include "data/tovemencode.h"
#include "platform/debug_log.h"
#include "platform/serial.h"
#include "platform/thread.h"
#include "platform/tuning.h"
#include "platform/udp.h"
#include "scale_comm/pbus_frame.h"

namespace tovem {

namespace {

using platform::Chunk;
using platform::WaitResult;

// The reader's port wait is cut short by every write request and by a stop,
// so its own length only bounds how long a silent line keeps it asleep.
constexpr std::chrono::milliseconds kReaderSlice{250};
// The serial wait counts in steps of this length.
constexpr int32_t kSerialStepMs = 100;
constexpr std::chrono::milliseconds kCloseSettle{50};

const uint8_t kOpBoxAnswer[2] = {0x10, 0x06};

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A header whose start byte and header sum are right: the sender is a VIRI
// device and the machine id field can be trusted.
bool HeaderAddsUp(std::span<const uint8_t> bytes) {
  if (bytes.size() < static_cast<size_t>(kViriHeaderSize)) return false;
  if (bytes[0] != 0xAA && bytes[0] != 0xAB) return false;
  return TTovemencode::Sum8(bytes.first(12)) == bytes[12];
}

enum class Notice { kNone, kScale, kOpBox };

Notice NoticeOf(const THecrprotocol& f) {
  if (f.Option == poScale && f.command == kViriScaleNotify) return Notice::kScale;
  if (f.Option == poOpBox && f.command == kViriOpBoxNotify) return Notice::kOpBox;
  return Notice::kNone;
}

std::vector<uint8_t> DataOf(const THecrprotocol& f) {
  const size_t n = std::min(static_cast<size_t>(std::max<int32_t>(f.ALength, 0)), f.RevBuffer.size());
  return std::vector<uint8_t>(f.RevBuffer.begin(), f.RevBuffer.begin() + static_cast<ptrdiff_t>(n));
}

// Whether a frame answers the current command. An error reply never does;
// it yields the scale's code only when it carries one: four data bytes at
// least, the second of them "E".
bool MatchReply(const TccViriCommand& current, const THecrprotocol& f, int32_t& scale_code) {
  scale_code = -1;
  if (f.command == kViriErrorReply) {
    if (f.ALength >= 4 && f.RevBuffer.size() >= 4 && f.RevBuffer[1] == 0x45)
      scale_code = f.RevBuffer[2] * 256 + f.RevBuffer[3];
    return false;
  }
  switch (current.Status) {
    case ifUpload:
      return f.command == current.Command || f.command == kViriAck;
    case ifDownload:
    case ifConnection:
      return f.command == kViriAck;
    default:
      return false;
  }
}

void Log(std::string_view text) { platform::AppendDebugLog(text); }

}  // namespace

struct TViriLink::Impl {
  explicit Impl(TViriLink& owner) : self(owner) {}

  TViriLink& self;

  // ------------------------------------------------ settings and identity
  mutable std::mutex settings_mutex;
  std::string host;
  std::string comm_name;
  int32_t baud = 0;
  int32_t timeout = 500;
  int32_t retry = 3;
  int32_t port = kViriScalePort;
  TCommunicationMode mode = cmCOM;
  std::string machine_id;
  TScaleOption kind = soNULL;
  TDeviceInformation information;
  std::atomic<bool> check_frames{true};

  mutable std::mutex event_mutex;
  TViriLinkErrorEvent on_error;
  TViriLinkNotifyEvent on_scale_notify;
  TViriLinkNotifyEvent on_opbox_notify;

  platform::CancelSignal cancel;

  // ------------------------------------------------------------ transport
  // Held by every exchange, raw send, Connect and Disconnect, so that the
  // transport is never closed or reopened under an exchange.
  std::mutex exchange_mutex;
  std::atomic<bool> connected{false};
  TCommunicationMode open_mode = cmUDP;

  platform::UdpSocket udp;
  std::string scale_address;  // canonical dotted form
  uint16_t scale_port = 0;
  std::vector<uint8_t> udp_stream;  // the UDP replies of this exchange so far

  // The serial port belongs to the reader thread: it alone reads and
  // writes it; others hand it whole units to write.
  platform::SerialPort serial;
  std::unique_ptr<platform::Thread> reader;
  platform::CancelSignal reader_wake;

  struct WriteJob {
    std::vector<uint8_t> bytes;
    bool done = false;
    bool ok = false;
    std::string error;
  };
  // The port's write lock: guards the queue, and is held while a unit goes
  // out, so that no two units can ever mix on the line.
  std::mutex write_mutex;
  std::condition_variable write_cv;
  std::deque<std::shared_ptr<WriteJob>> writes;
  bool reader_alive = false;
  std::string reader_error;

  // What the reader shares with a waiting serial exchange.
  std::mutex rx_mutex;
  std::condition_variable rx_cv;
  std::vector<uint8_t> rx_tail;  // bytes not yet cut into units
  bool waiting = false;
  bool reply_taken = false;
  TccViriCommand current;
  std::vector<int32_t> pending_codes;  // scale error codes for the exchange to raise
  THecrprotocol ack_frame;             // the reader's own frame for acknowledgements

  // ------------------------------------------------------------ helpers
  void Raise(int32_t code) {
    TViriLinkErrorEvent handler;
    {
      std::lock_guard<std::mutex> lock(event_mutex);
      handler = on_error;
    }
    if (handler) handler(self, code);
  }

  void RaiseNotify(Notice notice, const std::vector<uint8_t>& data) {
    TViriLinkNotifyEvent handler;
    {
      std::lock_guard<std::mutex> lock(event_mutex);
      handler = notice == Notice::kScale ? on_scale_notify : on_opbox_notify;
    }
    if (handler) handler(self, data);
  }

  void SetMachineId(std::string id) {
    std::lock_guard<std::mutex> lock(settings_mutex);
    machine_id = std::move(id);
  }

  std::string MachineId() const {
    std::lock_guard<std::mutex> lock(settings_mutex);
    return machine_id;
  }

  // The acknowledgement of a notification: a poScale frame of its own with
  // the notification's machine id, address 0, parameter 0 and no data.
  std::vector<uint8_t> PackAck(const std::string& id) {
    ack_frame.command = kViriAck;
    ack_frame.Address = 0;
    ack_frame.ALength = 0;
    ack_frame.machineid = id;
    ack_frame.Option = poScale;
    std::vector<uint8_t> bytes;
    ack_frame.Pack({}, {}, bytes);
    return bytes;
  }

  // --------------------------------------------------------------- UDP
  bool FromScale(const Chunk& c) const { return c.from.address == scale_address && c.from.port == scale_port; }

  // A datagram of its own that holds one checked notification: answered
  // and kept away from the reply stream. True when it was one.
  bool AnswerUdpNotice(const Chunk& c) {
    THecrprotocol f;
    f.Chksum = true;
    f.ALength = static_cast<int32_t>(c.bytes.size());
    if (!f.Unpack(c.bytes)) return false;
    Notice notice = NoticeOf(f);
    if (notice == Notice::kNone) return false;
    Log(f.Log);
    if (notice == Notice::kScale) {
      std::vector<uint8_t> ack = PackAck(f.machineid);
      udp.Send(ack.data(), ack.size());
      SetMachineId(f.machineid);
    } else {
      udp.Send(kOpBoxAnswer, sizeof kOpBoxAnswer);
    }
    RaiseNotify(notice, DataOf(f));
    return true;
  }

  // What came before this exchange is no answer to it; its notifications
  // are still answered.
  void DrainUdp() {
    Chunk c;
    while (udp.Receive(c)) {
      if (FromScale(c)) AnswerUdpNotice(c);
    }
  }

  bool ExchangeUdp(const std::vector<uint8_t>& request, const TccViriCommand& row, int32_t retry_count,
                   int32_t timeout_ms) {
    udp_stream.clear();
    for (int32_t attempt = 0;; ++attempt) {
      if (cancel.IsSet()) return false;
      if (attempt > retry_count) {
        Raise(kViriAllTriesFailed);
        return false;
      }
      bool replied = false;
      try {
        // A port-unreachable makes Send give false: no answer will come,
        // and the try simply runs out.
        udp.Send(request.data(), request.size());
        platform::Deadline deadline =
            platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(std::max(timeout_ms, 0))));
        for (;;) {
          WaitResult r = udp.Wait(deadline, &cancel);
          if (r == WaitResult::kCancelled) return false;
          if (r != WaitResult::kReady) break;
          Chunk c;
          if (!udp.Receive(c)) continue;
          // Only the scale's own port answers; anything else is not even
          // looked at.
          if (!FromScale(c)) continue;
          if (AnswerUdpNotice(c)) continue;
          replied = TakeUdpReply(c, row);
          break;
        }
      } catch (const std::exception& e) {
        Raise(kViriSendFailed);
        Log(e.what());
        return false;
      }
      if (replied) return true;
      if (cancel.IsSet()) return false;
      Log("Retry:" + std::to_string(retry_count));
      Raise(kViriTryFailed);
    }
  }

  bool TakeUdpReply(const Chunk& c, const TccViriCommand& row) {
    // A datagram that begins a frame of its own is a new reply: the rest of
    // a reply cut short before it would otherwise hold every later reply
    // of this exchange in front of itself.
    if (HeaderAddsUp(c.bytes)) udp_stream.clear();
    udp_stream.insert(udp_stream.end(), c.bytes.begin(), c.bytes.end());
    THecrprotocol& frame = self.frame_;
    if (HeaderAddsUp(udp_stream)) SetMachineIdFromHeader(udp_stream);
    frame.ALength = static_cast<int32_t>(udp_stream.size());
    bool replied = false;
    if (frame.Unpack(udp_stream)) {
      int32_t scale_code = -1;
      replied = MatchReply(row, frame, scale_code);
      if (scale_code >= 0) Raise(scale_code);
      Log(frame.Log);
      udp_stream.clear();
    } else {
      Log(frame.Log);
      Raise(frame.ErrorID);
      if (frame.ErrorID != kViriErrShort && frame.ErrorID != kViriErrIncomplete) udp_stream.clear();
    }
    return replied;
  }

  void SetMachineIdFromHeader(std::span<const uint8_t> header) {
    SetMachineId(std::to_string(BigEndian32(header.data() + 1)));
  }

  // ------------------------------------------------------------ serial
  void StartReader() {
    {
      std::lock_guard<std::mutex> lock(write_mutex);
      writes.clear();
      reader_alive = true;
      reader_error.clear();
    }
    {
      std::lock_guard<std::mutex> lock(rx_mutex);
      rx_tail.clear();
    }
    reader = std::make_unique<platform::Thread>();
    if (!reader->Start([this] { ReaderBody(); })) {
      reader.reset();
      std::lock_guard<std::mutex> lock(write_mutex);
      reader_alive = false;
      throw platform::TransportError("Cannot start the reader of serial port " + serial.Name());
    }
  }

  void StopReader() {
    if (!reader) return;
    reader->RequestStop();
    reader_wake.Set();
    reader->Join();
    reader.reset();
    reader_wake.Clear();
    FailWrites("Serial port " + serial.Name() + " is closed");
  }

  void FailWrites(const std::string& why) {
    std::lock_guard<std::mutex> lock(write_mutex);
    reader_alive = false;
    if (reader_error.empty()) reader_error = why;
    for (auto& job : writes) {
      job->done = true;
      job->ok = false;
      job->error = reader_error;
    }
    writes.clear();
    write_cv.notify_all();
  }

  void ReaderBody() {
    try {
      while (!reader->StopRequested()) {
        reader_wake.Clear();
        RunWrites();
        if (reader->StopRequested()) break;
        WaitResult r = serial.Wait(platform::DeadlineIn(kReaderSlice), &reader_wake);
        if (r == WaitResult::kClosed) break;
        // A wait cut short by a write may have taken bytes already.
        Chunk c;
        while (serial.Receive(c)) Feed(c.bytes);
      }
    } catch (const std::exception& e) {
      FailWrites(e.what());
      return;
    }
    FailWrites("Serial port " + serial.Name() + " is closed");
  }

  void RunWrites() {
    std::lock_guard<std::mutex> lock(write_mutex);
    while (!writes.empty()) {
      std::shared_ptr<WriteJob> job = writes.front();
      writes.pop_front();
      try {
        job->ok = serial.Send(job->bytes.data(), job->bytes.size());
        if (!job->ok) job->error = "Serial write to " + serial.Name() + " failed";
      } catch (const std::exception& e) {
        job->ok = false;
        job->error = e.what();
      }
      job->done = true;
    }
    write_cv.notify_all();
  }

  // Hands one unit to the reader and waits until it is on the line. False
  // with the reason when it could not be written, or when a cancel came
  // before it was (the unit then never goes out).
  bool WriteSerial(std::vector<uint8_t> bytes, std::string& error, const platform::CancelSignal* stop) {
    auto job = std::make_shared<WriteJob>();
    job->bytes = std::move(bytes);
    auto wake = stop ? stop->Subscribe([this] {
      { std::lock_guard<std::mutex> lock(write_mutex); }
      write_cv.notify_all();
    })
                     : platform::CancelSignal::Subscription{};
    std::unique_lock<std::mutex> lock(write_mutex);
    if (!reader_alive) {
      error = reader_error.empty() ? "Serial port " + serial.Name() + " is not open" : reader_error;
      return false;
    }
    writes.push_back(job);
    reader_wake.Set();
    write_cv.wait(lock, [&] { return job->done || (stop && stop->IsSet()); });
    if (!job->done) {
      std::erase(writes, job);
      error = "cancelled";
      return false;
    }
    error = job->error;
    return job->ok;
  }

  // The reader thread: cut what has come into units and act on each.
  void Feed(const std::vector<uint8_t>& bytes) {
    struct Answer {
      Notice notice;
      std::vector<uint8_t> reply;  // what goes back on the line
      std::vector<uint8_t> data;   // the notification's data, for the event
    };
    std::vector<Answer> answers;
    {
      std::lock_guard<std::mutex> lock(rx_mutex);
      rx_tail.insert(rx_tail.end(), bytes.begin(), bytes.end());
      THecrprotocols units;
      units.Chksum = check_frames.load();
      size_t used = 0;
      units.SplitStream(rx_tail, &used);
      rx_tail.erase(rx_tail.begin(), rx_tail.begin() + static_cast<ptrdiff_t>(used));
      // What is left is one unit cut short, never longer than the largest
      // unit the splitter takes; should that ever fail, the oldest bytes
      // are the ones to lose.
      if (rx_tail.size() > static_cast<size_t>(kViriSplitBuffer))
        rx_tail.erase(rx_tail.begin(), rx_tail.end() - kViriSplitBuffer);
      for (int32_t i = 0; i < units.Count(); ++i) {
        const THecrprotocol& item = units.GetItem(i);
        // Raw units (a single 0x02, a P-Bus frame) are nobody's business
        // here; the splitter leaves their ErrorID untouched.
        if (item.ErrorID != kViriErrNone) continue;
        Notice notice = NoticeOf(item);
        if (notice == Notice::kScale) {
          answers.push_back({notice, PackAck(item.machineid), DataOf(item)});
          SetMachineId(item.machineid);
          continue;
        }
        if (notice == Notice::kOpBox) {
          answers.push_back({notice, std::vector<uint8_t>(kOpBoxAnswer, kOpBoxAnswer + 2), DataOf(item)});
          continue;
        }
        if (!waiting || reply_taken || item.Option != current.Option) continue;
        int32_t scale_code = -1;
        bool match = MatchReply(current, item, scale_code);
        if (scale_code >= 0) {
          pending_codes.push_back(scale_code);
          rx_cv.notify_all();
        }
        if (match) {
          self.frame_.Assign(item);
          SetMachineId(item.machineid);
          reply_taken = true;
          rx_cv.notify_all();
        }
      }
    }
    for (const Answer& a : answers) {
      WriteFromReader(a.reply);
      RaiseNotify(a.notice, a.data);
    }
  }

  // The reader's own writes go out at once, each a whole unit under the
  // write lock, so they fall between requests, never into one.
  void WriteFromReader(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(write_mutex);
    try {
      serial.Send(bytes.data(), bytes.size());
    } catch (const std::exception&) {
      // The next request meets the same fault and reports it.
    }
  }

  bool ExchangeComm(const std::vector<uint8_t>& request, const TccViriCommand& row, int32_t retry_count,
                    int32_t timeout_ms) {
    {
      std::lock_guard<std::mutex> lock(rx_mutex);
      current.Assign(row);
      pending_codes.clear();
      reply_taken = false;
      waiting = true;
    }
    bool result = RunComm(request, retry_count, timeout_ms);
    {
      std::lock_guard<std::mutex> lock(rx_mutex);
      waiting = false;
      pending_codes.clear();
    }
    return result;
  }

  bool RunComm(const std::vector<uint8_t>& request, int32_t retry_count, int32_t timeout_ms) {
    const int32_t steps = timeout_ms > 0 ? (timeout_ms + kSerialStepMs - 1) / kSerialStepMs : 0;
    for (int32_t attempt = 0;; ++attempt) {
      if (cancel.IsSet()) return false;
      if (attempt >= retry_count) {
        Raise(kViriAllTriesFailed);
        return false;
      }
      std::string error;
      if (!WriteSerial(request, error, &cancel)) {
        if (cancel.IsSet()) return false;
        Log(error);
        Raise(kViriSendFailed);
        return false;
      }
      platform::Deadline deadline = platform::DeadlineIn(platform::scaled(std::chrono::milliseconds(steps * kSerialStepMs)));
      if (WaitForSerialReply(deadline)) return true;
      if (cancel.IsSet()) return false;
      Log("Retry:" + std::to_string(attempt));
      Raise(kViriTryFailed);
    }
  }

  // Waits for the reader to take the reply, raising the scale error codes
  // it finds on the way in this thread.
  bool WaitForSerialReply(platform::Deadline deadline) {
    auto wake = cancel.Subscribe([this] {
      { std::lock_guard<std::mutex> lock(rx_mutex); }
      rx_cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(rx_mutex);
    for (;;) {
      if (!pending_codes.empty()) {
        std::vector<int32_t> codes;
        codes.swap(pending_codes);
        lock.unlock();
        for (int32_t code : codes) Raise(code);
        lock.lock();
        continue;
      }
      if (reply_taken) return true;
      if (cancel.IsSet()) return false;
      if (platform::SteadyClock::now() >= deadline) return false;
      rx_cv.wait_until(lock, deadline);
    }
  }

  // ---------------------------------------------------------- open/close
  void CloseTransport() {
    StopReader();
    serial.Close();
    udp.Close();
    udp_stream.clear();
    connected.store(false);
  }
};

// ====================================================================== link

TViriLink::TViriLink() : impl_(std::make_unique<Impl>(*this)), device_info_(std::make_unique<TDeviceInfo>()) {
  commands_.BuildCommandTable();
  frame_.Chksum = true;
  frame_.Chkcrc = true;
}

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
    TCommunicationMode mode;
    std::string host, comm;
    int32_t baud;
    {
      std::lock_guard<std::mutex> lock(impl_->settings_mutex);
      mode = impl_->mode;
      host = impl_->host;
      comm = impl_->comm_name;
      baud = impl_->baud;
    }
    bool ok = device_info_->Probe(mode, host, comm, baud);
    {
      std::lock_guard<std::mutex> lock(impl_->settings_mutex);
      impl_->kind = device_info_->Kind;
      impl_->information = device_info_->Information;
      if (ok) impl_->machine_id = device_info_->Information.MachineId;
    }
    return ok;
  } catch (...) {
    return false;
  }
}

bool TViriLink::PBusTimeSync() {
  try {
    return device_info_->WithPBus([](TPBusComm& pbus) {
      pbus.ClearCancel();
      pbus.Data.fill(0);
      uint32_t sn = 0;
      try {
        // After serial probes there is no address: nothing is sent.
        sn = ParseSN(pbus.RemoteHost(), true);
      } catch (const InvalidSN&) {
        return false;
      }
      bool ok = false;
      try {
        ok = pbus.TimeSync(sn);
      } catch (...) {
        ok = false;
      }
      try {
        pbus.SetOpen(false);  // gives the shared P-Bus endpoint back
      } catch (...) {
      }
      return ok;
    });
  } catch (...) {
    return false;
  }
}

bool TViriLink::Connect() {
  std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
  impl_->CloseTransport();
  TCommunicationMode mode;
  std::string host, comm;
  int32_t baud, port;
  {
    std::lock_guard<std::mutex> s(impl_->settings_mutex);
    mode = impl_->mode;
    host = impl_->host;
    comm = impl_->comm_name;
    baud = impl_->baud;
    port = impl_->port;
  }
  try {
    impl_->open_mode = mode;
    if (mode == cmUDP) {
      if (port < 0 || port > 65535) throw platform::TransportError("Invalid UDP port " + std::to_string(port));
      impl_->scale_address = platform::CanonicalIPv4(host);
      impl_->scale_port = static_cast<uint16_t>(port);
      impl_->udp.SetRemote(impl_->scale_address, impl_->scale_port);
      impl_->udp.Open();
    } else {
      impl_->serial.SetName(comm);
      // No rate set: the port keeps the one it has.
      if (baud > 0) impl_->serial.SetBaudRate(baud);
      impl_->serial.Open();
      impl_->StartReader();
    }
    impl_->connected.store(true);
    return true;
  } catch (const std::exception& e) {
    impl_->CloseTransport();
    Log(e.what());
    impl_->Raise(kViriOpenFailed);
    return false;
  }
}

void TViriLink::Disconnect() {
  try {
    device_info_->Cancel();
    PBusTimeSync();
    {
      std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
      impl_->CloseTransport();
    }
    platform::CancelSignal pause;
    pause.SleepUntil(platform::DeadlineIn(platform::scaled(kCloseSettle)));
  } catch (...) {
  }
}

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
    if (!impl_->connected.load()) {
      impl_->Raise(kViriNotConnected);
      return false;
    }
    int32_t retry, timeout;
    {
      std::lock_guard<std::mutex> s(impl_->settings_mutex);
      retry = impl_->retry;
      timeout = impl_->timeout;
    }
    if (impl_->open_mode == cmUDP) {
      // Before the request is packed, so that it carries the machine id of
      // a notification answered here.
      try {
        impl_->DrainUdp();
      } catch (const std::exception& e) {
        impl_->Raise(kViriSendFailed);
        Log(e.what());
        return false;
      }
    }
    {
      std::lock_guard<std::mutex> s(impl_->settings_mutex);
      frame_.machineid = impl_->machine_id;
    }
    frame_.command = static_cast<uint16_t>(command.Command);
    frame_.Option = command.Option;
    frame_.Address = address;
    frame_.ALength = data_length;
    std::vector<uint8_t> bytes;
    if (frame_.Pack(data, para, bytes) == 0) return false;
    Log(frame_.Log);
    bool ok = impl_->open_mode == cmUDP ? impl_->ExchangeUdp(bytes, command, retry, timeout)
                                        : impl_->ExchangeComm(bytes, command, retry, timeout);
    if (ok && command.Status == ifUpload) data = DataOf(frame_);
    return ok;
  } catch (...) {
    return false;
  }
}

bool TViriLink::SendCommandOnly(const TccViriCommand& command, const std::vector<uint8_t>& data,
                                std::span<const uint8_t> para, uint16_t address, int32_t data_length) {
  try {
    std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
    if (!impl_->connected.load()) {
      impl_->Raise(kViriNotConnected);
      return false;
    }
    {
      std::lock_guard<std::mutex> s(impl_->settings_mutex);
      frame_.machineid = impl_->machine_id;
    }
    frame_.command = static_cast<uint16_t>(command.Command);
    frame_.Option = poScale;
    frame_.Address = address;
    frame_.ALength = data_length;
    std::vector<uint8_t> bytes;
    if (frame_.Pack(data, para, bytes) == 0) return false;
    Log(frame_.Log);
    if (impl_->open_mode == cmUDP) {
      impl_->udp.Send(bytes.data(), bytes.size());
    } else {
      std::string error;
      if (!impl_->WriteSerial(std::move(bytes), error, nullptr)) Log(error);
    }
  } catch (const std::exception& e) {
    Log(e.what());
  }
  return false;
}

bool TViriLink::SendRaw(const uint8_t* bytes, size_t count) {
  try {
    std::lock_guard<std::mutex> lock(impl_->exchange_mutex);
    if (!impl_->connected.load()) {
      impl_->Raise(kViriNotConnected);
      return false;
    }
    if (impl_->open_mode == cmUDP) return impl_->udp.Send(bytes, count);
    std::string error;
    return impl_->WriteSerial(std::vector<uint8_t>(bytes, bytes + count), error, nullptr);
  } catch (const std::exception& e) {
    Log(e.what());
    return false;
  }
}

TccViriCommand* TViriLink::FindCommand(int32_t id) { return commands_.FindCommand(id); }

std::string TViriLink::GetMachineId() const { return impl_->MachineId(); }
void TViriLink::SetMachineId(const std::string& text) { impl_->SetMachineId(text); }
int32_t TViriLink::GetReplyLength() const { return frame_.ALength; }

void TViriLink::SetChksum(bool on) {
  frame_.Chksum = on;
  impl_->check_frames.store(on);
}

void TViriLink::SetChkcrc(bool on) { frame_.Chkcrc = on; }

#define TOVEM_LINK_SETTING(Type, Get, Set, field)         \
  Type TViriLink::Get() const {                            \
    std::lock_guard<std::mutex> lock(impl_->settings_mutex); \
    return impl_->field;                                   \
  }                                                        \
  void TViriLink::Set(Type value) {                        \
    std::lock_guard<std::mutex> lock(impl_->settings_mutex); \
    impl_->field = value;                                  \
  }
TOVEM_LINK_SETTING(int32_t, BaudRate, SetBaudRate, baud)
TOVEM_LINK_SETTING(TCommunicationMode, Mode, SetMode, mode)
TOVEM_LINK_SETTING(int32_t, Timeout, SetTimeout, timeout)
TOVEM_LINK_SETTING(int32_t, RetryCount, SetRetryCount, retry)
TOVEM_LINK_SETTING(int32_t, Port, SetPort, port)
#undef TOVEM_LINK_SETTING

std::string TViriLink::Host() const {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  return impl_->host;
}

void TViriLink::SetHost(const std::string& value) {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  impl_->host = value;
}

std::string TViriLink::CommName() const {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  return impl_->comm_name;
}

void TViriLink::SetCommName(const std::string& value) {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  impl_->comm_name = value;
}

TScaleOption TViriLink::Kind() const {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  return impl_->kind;
}

TDeviceInformation TViriLink::Information() const {
  std::lock_guard<std::mutex> lock(impl_->settings_mutex);
  return impl_->information;
}

void TViriLink::SetOnError(TViriLinkErrorEvent handler) {
  std::lock_guard<std::mutex> lock(impl_->event_mutex);
  impl_->on_error = std::move(handler);
}

void TViriLink::SetOnScaleNotify(TViriLinkNotifyEvent handler) {
  std::lock_guard<std::mutex> lock(impl_->event_mutex);
  impl_->on_scale_notify = std::move(handler);
}

void TViriLink::SetOnOpBoxNotify(TViriLinkNotifyEvent handler) {
  std::lock_guard<std::mutex> lock(impl_->event_mutex);
  impl_->on_opbox_notify = std::move(handler);
}

}  // namespace tovem
