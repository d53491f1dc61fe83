#pragma once
// Host callbacks that record what the library reports, in order, with the
// thread that reported it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/thread.h"
#include "tovem_api.h"

namespace tovem::testing {

struct HostEvent {
  char kind;  // 'p' progress, 'e' error, 'c' completion
  TovemHandle sender;
  int32_t a;
  int32_t b;
  uint64_t thread;
};

class Recorder {
 public:
  static Recorder& Get() {
    static Recorder r;
    return r;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    events_.clear();
  }
  void Add(HostEvent e) {
    std::lock_guard<std::mutex> lock(m_);
    events_.push_back(e);
  }
  std::vector<HostEvent> Events() const {
    std::lock_guard<std::mutex> lock(m_);
    return events_;
  }
  std::vector<HostEvent> Of(char kind) const {
    std::vector<HostEvent> out;
    for (const HostEvent& e : Events())
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  size_t Count(char kind) const { return Of(kind).size(); }

 private:
  mutable std::mutex m_;
  std::vector<HostEvent> events_;
};

inline void TOVEM_CALL RecordProgress(TovemHandle h, int32_t position, int32_t max) {
  Recorder::Get().Add({'p', h, position, max, platform::CurrentThreadId()});
}
inline void TOVEM_CALL RecordError(TovemHandle h, int32_t errid) {
  Recorder::Get().Add({'e', h, errid, 0, platform::CurrentThreadId()});
}
inline void TOVEM_CALL RecordComplete(TovemHandle h, TovemBool result) {
  Recorder::Get().Add({'c', h, result, 0, platform::CurrentThreadId()});
}

// The host's Boolean results as the exports return them.
constexpr TovemBool kTrue = -1;
constexpr TovemBool kFalse = 0;

// The (position, max) pairs and the results the host has heard, in order.
inline std::vector<std::pair<int32_t, int32_t>> HeardProgress() {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const HostEvent& e : Recorder::Get().Of('p')) out.emplace_back(e.a, e.b);
  return out;
}
inline std::vector<TovemBool> HeardCompletions() {
  std::vector<TovemBool> out;
  for (const HostEvent& e : Recorder::Get().Of('c')) out.push_back(e.a);
  return out;
}

// Lets a test act inside the host's completion callback, in the thread
// that calls it (a worker's, where it cannot take a request from its slot);
// a test that sets it clears it before it ends.
inline std::function<void(TovemHandle, TovemBool)> g_inside_completion;

inline void TOVEM_CALL CompleteAndAct(TovemHandle h, TovemBool result) {
  RecordComplete(h, result);
  if (g_inside_completion) g_inside_completion(h, result);
}

}  // namespace tovem::testing
