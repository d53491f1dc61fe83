#pragma once
// The VIRI link over a serial line. A reader thread owns the port: it alone
// reads and writes it. It takes the bytes, cuts them into frames (each
// checked by header sum and CRC when the link checks frames; a bad one is
// skipped and the stream resynchronises), answers the notifications a
// scale sends unasked and hands the reply that matches the waiting
// exchange over to it. Others hand it whole units to write; the reader
// writes every unit, a request or an acknowledgement, one after the other,
// so that no two units ever mix on the line. A request's write ends early
// on the link's cancel: the rest of the unit never goes out, and the port
// stays open for the next write.
//
// Scale error codes that the reader finds are raised in the exchange's
// thread while it waits; the notification events in the reader thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cancel.h"
#include "platform/serial.h"
#include "platform/thread.h"
#include "scale_comm/viri_channel.h"

namespace tovem {

class TViriSerialReader final : public TViriReplyChannel {
 public:
  explicit TViriSerialReader(TViriLinkHooks& link) : link_(link) {}
  ~TViriSerialReader() override { Close(); }

  // Opens the port and starts the reader.
  void Open(const TViriLinkSettings& settings) override;
  // Ends the reader; writes still queued fail.
  void Close() override;
  // RetryCount sends (none when it is 0); each "Retry:" line carries the
  // number of the failed try.
  TViriTryPolicy Tries(int32_t retry_count) const override;
  // Clears the receive stream.
  void BeginExchange(const TccViriCommand& row) override;
  void EndExchange() override;
  // Waits until the reader has written the unit.
  TViriSent Send(std::span<const uint8_t> bytes, bool cancellable, std::string& error) override;
  // Polls in whole steps of 100 ms, as long as the time-out, rounded up.
  TViriAwait AwaitReply(int32_t timeout_ms, std::string& error) override;

 private:
  struct WriteJob {
    std::vector<uint8_t> bytes;
    const platform::CancelSignal* stop = nullptr;  // ends the write early
    bool done = false;
    bool ok = false;
    std::string error;
  };

  void StartReader();
  void StopReader();
  void FailWrites(const std::string& why);
  void ReaderBody();
  void RunWrites();
  bool Write(std::vector<uint8_t> bytes, std::string& error, const platform::CancelSignal* stop);
  void Feed(const std::vector<uint8_t>& bytes);
  void WriteFromReader(const std::vector<uint8_t>& bytes);
  bool WaitForReply(int32_t timeout_ms);

  TViriLinkHooks& link_;
  platform::SerialPort serial_;
  std::unique_ptr<platform::Thread> reader_;
  platform::CancelSignal reader_wake_;

  // Guards the write queue and the jobs' results; never held while a unit
  // goes out, so that a cancel can wake the writer's caller meanwhile.
  std::mutex write_mutex_;
  std::condition_variable write_cv_;
  std::deque<std::shared_ptr<WriteJob>> writes_;
  bool reader_alive_ = false;
  std::string reader_error_;

  // What the reader shares with a waiting exchange.
  std::mutex rx_mutex_;
  std::condition_variable rx_cv_;
  std::vector<uint8_t> rx_tail_;  // bytes not yet cut into units
  bool waiting_ = false;
  bool reply_taken_ = false;
  TccViriCommand current_;
  std::vector<int32_t> pending_codes_;  // scale error codes for the exchange to raise
  THecrprotocol ack_frame_;             // the reader's own frame for acknowledgements
};

}  // namespace tovem
