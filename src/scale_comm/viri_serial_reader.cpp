#include "scale_comm/viri_serial_reader.h"

#include <algorithm>
#include <chrono>

#include "platform/tuning.h"

namespace tovem {

namespace {

using platform::Chunk;
using platform::WaitResult;

// The reader's port wait is cut short by every write request and by a stop,
// so its own length only bounds how long a silent line keeps it asleep.
constexpr std::chrono::milliseconds kReaderSlice{250};
// The serial wait counts in steps of this length.
constexpr int32_t kSerialStepMs = 100;

}  // namespace

void TViriSerialReader::Open(const TViriLinkSettings& settings) {
  Close();
  serial_.SetName(settings.comm_name);
  // No rate set: the port keeps the one it has.
  if (settings.baud > 0) serial_.SetBaudRate(settings.baud);
  serial_.Open();
  StartReader();
}

void TViriSerialReader::Close() {
  StopReader();
  serial_.Close();
}

TViriTryPolicy TViriSerialReader::Tries(int32_t retry_count) const {
  TViriTryPolicy p;
  p.sends = retry_count;
  p.log_before_send_error = true;
  return p;
}

void TViriSerialReader::BeginExchange(const TccViriCommand& row) {
  std::lock_guard<std::mutex> lock(rx_mutex_);
  // Whatever came since the last reply or notification, a unit cut short
  // above all, is no part of this exchange's reply.
  rx_tail_.clear();
  current_.Assign(row);
  pending_codes_.clear();
  reply_taken_ = false;
  waiting_ = true;
}

void TViriSerialReader::EndExchange() {
  std::lock_guard<std::mutex> lock(rx_mutex_);
  waiting_ = false;
  pending_codes_.clear();
}

TViriSent TViriSerialReader::Send(std::span<const uint8_t> bytes, bool cancellable, std::string& error) {
  const platform::CancelSignal* stop = cancellable ? &link_.Cancel() : nullptr;
  if (Write(std::vector<uint8_t>(bytes.begin(), bytes.end()), error, stop)) return TViriSent::kSent;
  return stop && stop->IsSet() ? TViriSent::kCancelled : TViriSent::kFailed;
}

TViriAwait TViriSerialReader::AwaitReply(int32_t timeout_ms, std::string&) {
  if (WaitForReply(timeout_ms)) return TViriAwait::kReply;
  return link_.Cancel().IsSet() ? TViriAwait::kCancelled : TViriAwait::kNoReply;
}

// ------------------------------------------------------------------ reader

void TViriSerialReader::StartReader() {
  {
    std::lock_guard<std::mutex> lock(write_mutex_);
    writes_.clear();
    reader_alive_ = true;
    reader_error_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(rx_mutex_);
    rx_tail_.clear();
  }
  reader_ = std::make_unique<platform::Thread>();
  if (!reader_->Start([this] { ReaderBody(); })) {
    reader_.reset();
    std::lock_guard<std::mutex> lock(write_mutex_);
    reader_alive_ = false;
    throw platform::TransportError("Cannot start the reader of serial port " + serial_.Name());
  }
}

void TViriSerialReader::StopReader() {
  if (!reader_) return;
  reader_->RequestStop();
  reader_wake_.Set();
  reader_->Join();
  reader_.reset();
  reader_wake_.Clear();
  FailWrites("Serial port " + serial_.Name() + " is closed");
}

void TViriSerialReader::FailWrites(const std::string& why) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  reader_alive_ = false;
  if (reader_error_.empty()) reader_error_ = why;
  for (auto& job : writes_) {
    job->done = true;
    job->ok = false;
    job->error = reader_error_;
  }
  writes_.clear();
  write_cv_.notify_all();
}

void TViriSerialReader::ReaderBody() {
  try {
    while (!reader_->StopRequested()) {
      reader_wake_.Clear();
      RunWrites();
      if (reader_->StopRequested()) break;
      WaitResult r = serial_.Wait(platform::DeadlineIn(kReaderSlice), &reader_wake_);
      if (r == WaitResult::kClosed) break;
      // A wait cut short by a write may have taken bytes already.
      Chunk c;
      while (serial_.Receive(c)) Feed(c.bytes);
    }
  } catch (const std::exception& e) {
    // A line that failed for good: nothing more is read or written, and
    // every write from now on reports why.
    FailWrites(e.what());
    return;
  }
  FailWrites("Serial port " + serial_.Name() + " is closed");
}

void TViriSerialReader::RunWrites() {
  std::unique_lock<std::mutex> lock(write_mutex_);
  while (!writes_.empty()) {
    std::shared_ptr<WriteJob> job = writes_.front();
    writes_.pop_front();
    lock.unlock();
    bool ok = false;
    std::string error;
    try {
      // Until the unit has left the port; a cancel cuts it short and drops
      // what is not out yet.
      ok = serial_.Send(job->bytes.data(), job->bytes.size(), job->stop);
      if (!ok) error = "Serial write to " + serial_.Name() + " failed";
    } catch (const platform::TransportError& e) {
      error = e.what();
    }
    lock.lock();
    job->ok = ok;
    job->error = std::move(error);
    job->done = true;
    write_cv_.notify_all();
  }
}

// Hands one unit to the reader and waits until it has left the port. False
// with the reason when it could not be written, or at once when a stop
// comes first (the unit, or what is not out of it yet, never goes out).
bool TViriSerialReader::Write(std::vector<uint8_t> bytes, std::string& error, const platform::CancelSignal* stop) {
  auto job = std::make_shared<WriteJob>();
  job->bytes = std::move(bytes);
  job->stop = stop;
  platform::CancelSignal::Subscription wake;
  if (stop) {
    wake = stop->Subscribe([this] {
      { std::lock_guard<std::mutex> lock(write_mutex_); }
      write_cv_.notify_all();
    });
  }
  std::unique_lock<std::mutex> lock(write_mutex_);
  if (!reader_alive_) {
    error = reader_error_.empty() ? "Serial port " + serial_.Name() + " is not open" : reader_error_;
    return false;
  }
  writes_.push_back(job);
  reader_wake_.Set();
  write_cv_.wait(lock, [&] { return job->done || (stop && stop->IsSet()); });
  if (!job->done) {
    std::erase(writes_, job);
    error = "cancelled";
    return false;
  }
  error = job->error;
  return job->ok;
}

// The reader thread: cut what has come into units and act on each.
void TViriSerialReader::Feed(const std::vector<uint8_t>& bytes) {
  struct Answer {
    TViriNotice notice;
    std::vector<uint8_t> reply;  // what goes back on the line
    std::vector<uint8_t> data;   // the notification's data, for the event
  };
  std::vector<Answer> answers;
  {
    std::lock_guard<std::mutex> lock(rx_mutex_);
    // A notification and a reply taken clear the receive stream: what is
    // left of it once the units split off have been looked at goes.
    bool clear_tail = false;
    rx_tail_.insert(rx_tail_.end(), bytes.begin(), bytes.end());
    THecrprotocols units;
    units.Chksum = link_.CheckFrames();
    size_t used = 0;
    units.SplitStream(rx_tail_, &used);
    rx_tail_.erase(rx_tail_.begin(), rx_tail_.begin() + static_cast<ptrdiff_t>(used));
    // What is left is one unit cut short, never longer than the largest
    // unit the splitter takes; should that ever fail, the oldest bytes are
    // the ones to lose.
    if (rx_tail_.size() > static_cast<size_t>(kViriSplitBuffer))
      rx_tail_.erase(rx_tail_.begin(), rx_tail_.end() - kViriSplitBuffer);
    for (int32_t i = 0; i < units.Count(); ++i) {
      const THecrprotocol& item = units.GetItem(i);
      // Raw units (a single 0x02, a P-Bus frame) are nobody's business
      // here; the splitter leaves their ErrorID untouched.
      if (item.ErrorID != kViriErrNone) continue;
      TViriNotice notice = NoticeOf(item);
      if (notice == TViriNotice::kScale) {
        answers.push_back({notice, PackAck(ack_frame_, item.machineid), DataOf(item)});
        link_.SetMachineId(item.machineid);
        clear_tail = true;
        continue;
      }
      if (notice == TViriNotice::kOpBox) {
        answers.push_back(
            {notice, std::vector<uint8_t>(std::begin(kViriOpBoxAnswer), std::end(kViriOpBoxAnswer)), DataOf(item)});
        clear_tail = true;
        continue;
      }
      if (!waiting_ || reply_taken_ || item.Option != current_.Option) continue;
      int32_t scale_code = -1;
      bool match = MatchReply(current_, item, scale_code);
      if (scale_code >= 0) {
        pending_codes_.push_back(scale_code);
        rx_cv_.notify_all();
      }
      if (match) {
        link_.ReplyFrame().Assign(item);
        link_.SetMachineId(item.machineid);
        reply_taken_ = true;
        rx_cv_.notify_all();
        // Nothing behind the reply is looked at.
        clear_tail = true;
        break;
      }
    }
    if (clear_tail) rx_tail_.clear();
  }
  for (const Answer& a : answers) {
    WriteFromReader(a.reply);
    link_.RaiseNotify(a.notice, a.data);
  }
}

// The reader's own writes go out at once, each a whole unit from the
// reader's thread, so they fall between requests, never into one.
void TViriSerialReader::WriteFromReader(const std::vector<uint8_t>& bytes) {
  try {
    // A write that fails is the next request's to meet and report.
    serial_.Send(bytes.data(), bytes.size());
  } catch (const platform::TransportError&) {
    // So is a line that has failed for good.
  }
}

// Looks for the reply once every whole step, so that a scale on a serial
// line gets a step's pause after its answer before the next request, and
// a time-out is rounded up to whole steps. Scale error codes that the
// reader finds are raised in this thread as they come; a cancel ends the
// wait at once.
bool TViriSerialReader::WaitForReply(int32_t timeout_ms) {
  const platform::CancelSignal& cancel = link_.Cancel();
  auto wake = cancel.Subscribe([this] {
    { std::lock_guard<std::mutex> lock(rx_mutex_); }
    rx_cv_.notify_all();
  });
  const auto step = platform::scaled(std::chrono::milliseconds(kSerialStepMs));
  std::unique_lock<std::mutex> lock(rx_mutex_);
  platform::Deadline step_end = platform::SteadyClock::now();
  // A reply may be in before the first step begins (the reader writes the
  // request and can take the answer before this thread is back); the scale
  // still gets its step.
  for (int32_t waited = 0; waited < timeout_ms && (waited == 0 || !reply_taken_); waited += kSerialStepMs) {
    step_end += step;
    for (;;) {
      if (!pending_codes_.empty()) {
        std::vector<int32_t> codes;
        codes.swap(pending_codes_);
        lock.unlock();
        for (int32_t code : codes) link_.Raise(code);
        lock.lock();
        continue;
      }
      if (cancel.IsSet()) return false;
      if (platform::SteadyClock::now() >= step_end) break;
      rx_cv_.wait_until(lock, step_end);
    }
  }
  return reply_taken_;
}

}  // namespace tovem
