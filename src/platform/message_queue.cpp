/*
 * Passes calls from any thread to the thread that constructed the queue, which runs them in
 * Process. One mutex guards the queue, the closed flag and the reply states; a sender sleeps on
 * the shared condition until its own reply is marked finished.
 */
#include "platform/message_queue.h"

#include <stdexcept>

#include "platform/thread.h"

namespace tovem::platform {

MessageQueue::MessageQueue() : owner_(CurrentThreadId()) {}

void MessageQueue::Post(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  queue_.push_back({std::move(call), nullptr});
}

void MessageQueue::Send(std::function<void()> call) {
  // Waiting here would deadlock, since the owner is the thread that runs the queue.
  if (CurrentThreadId() == owner_) {
    call();
    return;
  }
  auto reply = std::make_shared<SendState>();
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) throw std::runtime_error("message queue closed");
  queue_.push_back({std::move(call), reply});
  done_.wait(lock, [&] { return reply->finished; });
  if (reply->error) std::rethrow_exception(reply->error);
}

size_t MessageQueue::Process() {
  std::deque<Pending> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The calls run without the lock, so they may post more; those wait for the next Process.
    batch.swap(queue_);
  }
  size_t count = 0;
  for (Pending& item : batch) {
    std::exception_ptr error;
    try {
      item.call();
    } catch (...) {
      error = std::current_exception();
    }
    ++count;
    if (item.reply) {
      std::lock_guard<std::mutex> lock(mutex_);
      item.reply->error = error;
      item.reply->finished = true;
    }
  }
  if (count) done_.notify_all();
  return count;
}

void MessageQueue::Close() {
  // Declared outside the lock's scope so that the dropped calls are destroyed after the mutex is
  // released.
  std::deque<Pending> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
    for (Pending& item : dropped) {
      if (!item.reply) continue;
      item.reply->error = std::make_exception_ptr(std::runtime_error("message queue closed"));
      item.reply->finished = true;
    }
  }
  done_.notify_all();
}

}  // namespace tovem::platform
