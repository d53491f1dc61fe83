#pragma once
// Statics that stay usable to the very end of the process.
//
// At process exit the C++ runtime destroys a module's statics before the
// module's own finalisation runs, and our finalisation is what stops the
// workers: a worker still sending at that moment would find its registries,
// paths and tables gone. So everything a worker may touch lives in an
// Immortal, which the runtime never destroys. The library's unload frees
// them itself (ReleaseImmortals), once no worker is left, so that a module
// unloaded and loaded again leaves no heap behind.
//
// Rule: a static of the library (namespace scope or function-local) whose
// type has a non-trivial destructor is an Immortal. Trivially destructible
// statics (atomics, plain arrays, a mutex where the target makes it so)
// stay as they are.
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tovem::platform {

struct ImmortalLink {
  void* object = nullptr;
  void (*destroy)(void*) = nullptr;
  ImmortalLink* next = nullptr;
};

// Thread-safe; the link must live as long as the process.
void RegisterImmortal(ImmortalLink* link);

// Destroys every registered object, the last constructed first, and forgets
// them. Only for the module's unload after every worker has ended: nothing
// may use an Immortal afterwards.
void ReleaseImmortals();

// Tag for the constructor that builds the object from what a function
// returns: braced initialisers (a data kind's table) cannot be forwarded.
struct MadeBy {};
inline constexpr MadeBy kMadeBy{};

template <class T>
class Immortal {
 public:
  template <class... Args>
    requires(sizeof...(Args) == 0 || !std::is_same_v<std::decay_t<std::tuple_element_t<0, std::tuple<Args...>>>, MadeBy>)
  explicit Immortal(Args&&... args) {
    Keep(new (storage_) T(std::forward<Args>(args)...));
  }
  template <class Make>
  Immortal(MadeBy, Make&& make) {
    Keep(new (storage_) T(std::forward<Make>(make)()));
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() { return get(); }
  const T& operator*() const { return get(); }
  T* operator->() { return &get(); }
  const T* operator->() const { return &get(); }

 private:
  void Keep(T* object) {
    link_.object = object;
    link_.destroy = [](void* p) { static_cast<T*>(p)->~T(); };
    RegisterImmortal(&link_);
  }

  alignas(T) unsigned char storage_[sizeof(T)];
  ImmortalLink link_;
};

// For a namespace-scope object that code running at load may already use:
// built as the module's statics are, never destroyed. Whatever heap it
// holds, the owner gives back at unload.
template <class T>
union NeverDestroyed {
  NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
  T value;
};

}  // namespace tovem::platform
