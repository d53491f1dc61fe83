#include "platform/debug_log.h"

#include <chrono>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/paths.h"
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

// Lines waiting for the thread that writes now, by log path (the host
// folder of a test may change between lines).
struct Batch {
  std::string path;
  std::string lines;  // each with its CR LF
};

struct Queue {
  std::mutex mutex;
  std::deque<Batch> batches;
  bool writing = false;  // a thread is in the write loop
  // The room of the last batch written, for the next one: the lines of a
  // fleet's block gather anew all the time.
  std::string spare;
};

// The most room kept between batches; a batch that grew past it while
// another process held the file goes back to the allocator.
constexpr size_t kKeptRoom = 1 << 20;

Queue& TheQueue() {
  // A worker may still log while the process exits.
  static Immortal<Queue> q;
  return *q;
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

bool AppendDebugLog(std::string_view text) {
  // The workers of a fleet log two lines a block each: queueing them all on
  // one lock, each for its own write, made them wait for one another far
  // longer than the writing takes. A line that comes while another thread
  // writes is left to that thread, which writes what has gathered in one
  // call; nothing gets between the lines of one thread.
  Queue& q = TheQueue();
  bool writer = false;
  try {
    const std::string path = DebugLogPath();
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.batches.empty() || q.batches.back().path != path) {
        q.batches.push_back(Batch{path, std::move(q.spare)});
        q.batches.back().lines.clear();
      }
      std::string& lines = q.batches.back().lines;
      lines.append(text);
      lines.append("\r\n");
      if (q.writing) return true;
      q.writing = writer = true;
    }
    bool ok = true;
    Batch batch;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (batch.lines.capacity() > q.spare.capacity() && batch.lines.capacity() <= kKeptRoom)
          q.spare = std::move(batch.lines);
        if (q.batches.empty()) {
          q.writing = false;
          return ok;
        }
        batch = std::move(q.batches.front());
        q.batches.pop_front();
      }
      if (WriteOnce(batch.path, batch.lines)) continue;
      const size_t slash = batch.path.find_last_of("/\\");
      ok = slash != std::string::npos && EnsureDir(batch.path.substr(0, slash)) &&
           WriteOnce(batch.path, batch.lines) && ok;
    }
  } catch (const std::exception&) {
    // Out of memory: a writer drops the lines gathered so far and lets the
    // next line's thread write again.
    if (writer) {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.batches.clear();
      q.writing = false;
    }
    return false;
  }
}

}  // namespace tovem::platform
