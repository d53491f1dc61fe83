#pragma once
// A queue of calls that one thread runs when it pumps its messages: our
// stand-in for a hidden window and its message queue. Other threads post a
// call (fire and forget) or send one (wait until the owner has run it; an
// exception thrown by the call is handed back to the sender).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace tovem::platform {

// What a waiting sender learns once its call has run.
struct SendState {
  bool finished = false;
  std::exception_ptr error;
};

class MessageQueue {
 public:
  // The queue belongs to the calling thread.
  MessageQueue();
  uint64_t Owner() const { return owner_; }

  // Queues the call; it runs at the owner's next Process. Dropped once the
  // queue is closed.
  void Post(std::function<void()> call);
  // Runs the call in the owner thread and waits for it. From the owner
  // itself the call runs at once. Throws what the call threw, and
  // std::runtime_error when the queue is closed before the call ran.
  void Send(std::function<void()> call);
  // Owner only: runs the calls queued so far, in order. Returns how many ran.
  size_t Process();
  // Drops what is queued; waiting senders are released with an error.
  void Close();

 private:
  struct Pending {
    std::function<void()> call;
    std::shared_ptr<SendState> reply;
  };
  uint64_t owner_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Pending> queue_;
  bool closed_ = false;
};

}  // namespace tovem::platform
