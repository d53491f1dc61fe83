#include "platform/immortal.h"

#include <mutex>

namespace tovem::platform {
namespace {

// Both trivially destructible, so they outlive every Immortal themselves.
std::mutex g_immortals_mutex;
ImmortalLink* g_immortals = nullptr;
static_assert(std::is_trivially_destructible_v<std::mutex>);

}  // namespace

void RegisterImmortal(ImmortalLink* link) {
  std::lock_guard<std::mutex> lock(g_immortals_mutex);
  link->next = g_immortals;
  g_immortals = link;
}

void ReleaseImmortals() {
  ImmortalLink* list;
  {
    std::lock_guard<std::mutex> lock(g_immortals_mutex);
    list = g_immortals;
    g_immortals = nullptr;
  }
  // Newest first: an object may use one constructed before it.
  for (ImmortalLink* link = list; link != nullptr;) {
    ImmortalLink* next = link->next;
    link->destroy(link->object);
    link = next;
  }
}

}  // namespace tovem::platform
