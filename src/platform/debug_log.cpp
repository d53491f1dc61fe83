#include "platform/debug_log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/paths.h"
#include "platform/thread.h"
#include "platform/immortal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#endif

namespace tovem::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Lines are kept and written together: a block of a transfer logs two
// lines, and writing each on its own (a system call or three apiece, and
// the workers of a fleet queueing for the file) cost more than the rest of
// the block's own work. Whoever appends once the oldest kept line has
// waited this long, or once this much has gathered, writes them all.
constexpr auto kMostDelay = std::chrono::milliseconds(20);
constexpr size_t kMostKept = 64 * 1024;

// Lines waiting to be written, by log path (the host folder of a test may
// change between lines).
struct Batch {
  std::string path;
  uint64_t host_dir_version = 0;  // of the host folder the path was built from
  std::string lines;              // each with its CR LF
};

// The lines of some threads, each thread's always in the same shard: the
// workers of a fleet, answered at about the same moments, met on one lock
// for every line. A thread's lines keep their order; the lines of threads
// of different shards go out in turns of a batch.
struct Shard {
  std::mutex mutex;
  std::condition_variable written;  // its writer has let go
  std::deque<Batch> batches;
  size_t kept = 0;                  // bytes in batches
  Clock::time_point oldest;         // when the first of them came
  bool writing = false;             // a thread is writing them
  // The room of the last batch written, for the next one.
  std::string spare;
};

// As many as the threads of a good-sized fleet, so that each has one alone.
constexpr unsigned kShards = 32;

struct Log {
  Shard shards[kShards];
  std::atomic<unsigned> next_shard{0};
  // One writer of the file at a time: the handle and its watch are shared.
  std::mutex file;
};

// The most room kept between batches; a batch that grew past it while
// another process held the file goes back to the allocator.
constexpr size_t kKeptRoom = 128 * 1024;

Log& TheLog() {
  // A worker may still log while the process exits.
  static Immortal<Log> log;
  return *log;
}

// Lines of a thread that stops logging (waiting for a scale, stuck in a
// host callback) would otherwise wait in memory for its next line: within
// the library a thread of its own writes what has waited long enough.
struct Flusher {
  std::mutex mutex;
  bool enabled = false;
  std::unique_ptr<Thread> thread;
  std::atomic<bool> running{false};
};

constexpr auto kFlusherPeriod = std::chrono::milliseconds(100);

Flusher& TheFlusher() {
  static Immortal<Flusher> f;
  return *f;
}

Shard& ShardOfThisThread(Log& log) {
  thread_local unsigned index = kShards;
  if (index == kShards) index = log.next_shard.fetch_add(1, std::memory_order_relaxed) % kShards;
  return log.shards[index];
}

#ifdef _WIN32
bool WriteOnce(const std::string& path, std::string_view line) {
  // Another process holding the file gets a few short tries.
  for (int attempt = 0; attempt < 20; ++attempt) {
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      BOOL ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      CloseHandle(h);
      return ok && written == line.size();
    }
    DWORD err = GetLastError();
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
#else
// One append handle for the whole process: opening and closing per line made
// the workers of a fleet queue on path look-ups. A log moved or deleted by
// the user is started afresh where the host expects it: on Linux the kernel
// tells us (a watch on the file and on its folder, read without waiting
// before each line), elsewhere the path is looked up again before each line.
struct Handle {
  int fd = -1;
  int watch = -1;  // inotify descriptor, Linux only
  std::string path;
  ~Handle() { Reset(); }
  void Reset() {
    if (fd >= 0) ::close(fd);
    if (watch >= 0) ::close(watch);
    fd = watch = -1;
  }
};

Handle& TheHandle() {
  // A worker may still log while the process exits.
  static Immortal<Handle> h;
  return *h;
}

bool SameFile(const Handle& h, const std::string& path) {
  struct stat at_path, held;
  if (::stat(path.c_str(), &at_path) != 0 || ::fstat(h.fd, &held) != 0) return false;
  return at_path.st_dev == held.st_dev && at_path.st_ino == held.st_ino;
}

#ifdef __linux__
// Watches the file and its folder; false when no watch could be set, which
// leaves the handle to the look-up before each line.
bool Watch(Handle& h, const std::string& path) {
  h.watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (h.watch < 0) return false;
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  // IN_ATTRIB: a deleted file's link count drops while we still hold it.
  if (::inotify_add_watch(h.watch, path.c_str(), IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB) < 0 ||
      ::inotify_add_watch(h.watch, dir.c_str(), IN_MOVE_SELF | IN_DELETE_SELF) < 0) {
    ::close(h.watch);
    h.watch = -1;
    return false;
  }
  return true;
}

// Whether anything happened to the file or its folder since the watch was
// set; any event, even a harmless one, only costs a re-open.
bool Touched(const Handle& h) {
  alignas(inotify_event) char events[4096];
  bool any = false;
  while (::read(h.watch, events, sizeof events) > 0) any = true;
  return any;
}
#else
bool Watch(Handle&, const std::string&) { return false; }
bool Touched(const Handle&) { return true; }
#endif

bool StillThePath(const Handle& h, const std::string& path) {
  if (h.path != path) return false;
  if (h.watch >= 0) return !Touched(h);
  return SameFile(h, path);
}

bool Open(Handle& h, const std::string& path) {
  h.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (h.fd < 0) return false;
  h.path = path;
  // The watch comes after the open: a file moved in between is caught by
  // the look-up that follows it.
  if (Watch(h, path) && !SameFile(h, path)) {
    h.Reset();
    return false;
  }
  return true;
}

bool WriteOnce(const std::string& path, std::string_view lines) {
  Handle& h = TheHandle();
  if (h.fd >= 0 && !StillThePath(h, path)) h.Reset();
  if (h.fd < 0 && !Open(h, path)) return false;
  // Other processes appending to the same file wait for us; the lines go
  // out in one write so that even a writer without the lock cannot split
  // them.
  ::flock(h.fd, LOCK_EX);
  size_t done = 0;
  bool ok = true;
  while (done < lines.size()) {
    ssize_t n = ::write(h.fd, lines.data() + done, lines.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::flock(h.fd, LOCK_UN);
  if (!ok) h.Reset();
  return ok;
}
#endif

}  // namespace

std::string DebugLogPath() { return JoinPath(DebugDir(), "Debug.log"); }

namespace {

bool WriteBatch(Log& log, const Batch& batch) {
  std::lock_guard<std::mutex> file(log.file);
  if (WriteOnce(batch.path, batch.lines)) return true;
  const size_t slash = batch.path.find_last_of("/\\");
  return slash != std::string::npos && EnsureDir(batch.path.substr(0, slash)) && WriteOnce(batch.path, batch.lines);
}

// The lock is held for the copy of a line: a thread that finds it taken
// tries again a few times before it sleeps, since the system's sleep and
// wake cost far more than the wait.
void LockBriefly(std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < 200; ++i) {
    if (lock.try_lock()) return;
    std::this_thread::yield();
  }
  lock.lock();
}

bool Due(const Shard& s, Clock::time_point now) {
  return s.kept >= kMostKept || (s.kept > 0 && now - s.oldest >= kMostDelay);
}

// Called with the shard's lock held and `writing` set by the caller; writes
// what has gathered, and again while what gathers meanwhile is due (`all`:
// until nothing is left), then lets go of `writing`. Nothing gets between
// the lines of one batch, and a shard's batches go out in their order.
bool WriteGathered(Log& log, Shard& s, std::unique_lock<std::mutex>& lock, bool all) {
  bool ok = true;
  std::deque<Batch> taken;
  try {
    while (!s.batches.empty() && (all || Due(s, Clock::now()))) {
      taken.swap(s.batches);
      s.kept = 0;
      lock.unlock();
      for (const Batch& batch : taken) ok = WriteBatch(log, batch) && ok;
      lock.lock();
      // The largest room goes back for the next lines.
      for (Batch& batch : taken)
        if (batch.lines.capacity() > s.spare.capacity() && batch.lines.capacity() <= kKeptRoom)
          s.spare = std::move(batch.lines);
      taken.clear();
    }
  } catch (const std::exception&) {
    // Out of memory while looking the folder up: what is left is dropped.
    if (!lock.owns_lock()) lock.lock();
    s.batches.clear();
    s.kept = 0;
    ok = false;
  }
  s.writing = false;
  s.written.notify_all();
  return ok;
}

// Writes the shards whose lines are due and that nobody holds.
void WriteDue(Log& log) {
  for (Shard& s : log.shards) {
    std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
    if (!lock.owns_lock() || s.writing || !Due(s, Clock::now())) continue;
    s.writing = true;
    WriteGathered(log, s, lock, false);
  }
}

void StartFlusherIfEnabled() {
  Flusher& f = TheFlusher();
  std::lock_guard<std::mutex> lock(f.mutex);
  if (!f.enabled || f.thread) return;
  try {
    f.thread = std::make_unique<Thread>();
    Thread* t = f.thread.get();
    if (!t->Start([t] {
          while (t->Sleep(kFlusherPeriod)) WriteDue(TheLog());
        })) {
      f.thread.reset();
      return;
    }
    f.running.store(true);
  } catch (const std::exception&) {
    f.thread.reset();
  }
}

}  // namespace

void EnableDebugLogFlusher() {
  Flusher& f = TheFlusher();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.enabled = true;
}

void StopDebugLogFlusher() {
  Flusher& f = TheFlusher();
  std::unique_ptr<Thread> thread;
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    f.enabled = false;
    thread = std::move(f.thread);
  }
  if (thread) {
    thread->RequestStop();
    thread->Join();
  }
  f.running.store(false);
}

bool AppendDebugLog(std::string_view text) {
  Log& log = TheLog();
  Shard& s = ShardOfThisThread(log);
  try {
    // The path is built only when a batch begins or the host folder changed:
    // building it for every line took a process-wide lock and three
    // allocations a line.
    const uint64_t version = HostDirVersion();
    std::unique_lock<std::mutex> lock(s.mutex, std::defer_lock);
    LockBriefly(lock);
    const Clock::time_point now = Clock::now();
    if (s.batches.empty() || s.batches.back().host_dir_version != version) {
      s.batches.push_back(Batch{DebugLogPath(), version, std::move(s.spare)});
      s.batches.back().lines.clear();
    }
    std::string& lines = s.batches.back().lines;
    lines.append(text);
    lines.append("\r\n");
    if (s.kept == 0) s.oldest = now;
    s.kept += text.size() + 2;
    if (s.writing || !Due(s, now)) {
      lock.unlock();
      if (!TheFlusher().running.load(std::memory_order_relaxed)) StartFlusherIfEnabled();
      return true;
    }
    s.writing = true;
    return WriteGathered(log, s, lock, false);
  } catch (const std::exception&) {
    // Out of memory: the line is lost, nothing else.
    return false;
  }
}

bool FlushDebugLog() {
  Log& log = TheLog();
  bool ok = true;
  for (Shard& s : log.shards) {
    std::unique_lock<std::mutex> lock(s.mutex);
    // What another thread is writing was appended before this call too.
    s.written.wait(lock, [&] { return !s.writing; });
    if (s.batches.empty()) continue;
    s.writing = true;
    ok = WriteGathered(log, s, lock, true) && ok;
  }
  return ok;
}

void FlushDebugLogAtExit() {
  Log& log = TheLog();
  std::unique_lock<std::mutex> file(log.file, std::try_to_lock);
  if (!file.owns_lock()) return;
  file.unlock();
  for (Shard& s : log.shards) {
    std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
    if (!lock.owns_lock() || s.writing || s.batches.empty()) continue;
    s.writing = true;
    WriteGathered(log, s, lock, true);
  }
}

}  // namespace tovem::platform
