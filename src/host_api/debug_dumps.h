#pragma once
// The debug dumps: when the host's "system.ini" has "open" = 1 in section
// "debug", task runners save the record streams they encode or receive into
// the "Debug" folder beside the host executable, under a fixed name per data
// kind. Switching multithread mode on turns the dumps off until the library
// is loaded again.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovem {

class TDebug {
 public:
  // Reads the switch from "system.ini" in the host executable's folder.
  TDebug();

  bool Enabled() const { return FEnabled.load(); }
  // Nothing switches the dumps on again while the library stays loaded.
  void Disable() { FEnabled.store(false); }

  // Replaces Debug/<name> with the bytes when dumps are on, creating the
  // folder when needed. A dump is a by-product: one that cannot be written
  // (folder not creatable, file held by another writer) is skipped and never
  // fails the task that asked for it. True when the file was written.
  bool Dump(const uint8_t* data, size_t size, const std::string& name) noexcept;
  template <class Bytes>
  bool Dump(const Bytes& bytes, const std::string& name) noexcept {
    return Dump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);
  }

 private:
  std::atomic<bool> FEnabled{false};
};

// The library's one TDebug; null while the library is not started (unit
// tests that run a task runner on its own then dump nothing).
TDebug* GlobalDebug();
void SetGlobalDebug(TDebug* debug);

}  // namespace tovem
