#include "platform/immortal.h"

#include <atomic>

namespace tovem::platform {
namespace {

// Trivially destructible, so it outlives every Immortal itself; no lock,
// since a mutex need not be trivially destructible on every target.
std::atomic<ImmortalLink*> g_immortals{nullptr};
static_assert(std::is_trivially_destructible_v<std::atomic<ImmortalLink*>>);

}  // namespace

void RegisterImmortal(ImmortalLink* link) {
  link->next = g_immortals.load(std::memory_order_relaxed);
  while (!g_immortals.compare_exchange_weak(link->next, link, std::memory_order_release,
                                            std::memory_order_relaxed)) {
  }
}

void ReleaseImmortals() {
  // Newest first: an object may use one constructed before it.
  for (ImmortalLink* link = g_immortals.exchange(nullptr, std::memory_order_acquire); link != nullptr;) {
    ImmortalLink* next = link->next;
    link->destroy(link->object);
    link = next;
  }
}

}  // namespace tovem::platform
