#pragma once
// The process-wide writer of "Debug.log" in the "Debug" folder beside the
// host's main executable. All devices append to the one file; lines never
// split or interleave, and a failed append never fails the operation that
// was logging.
#include <string>
#include <string_view>

namespace tovem::platform {

// Full path of the log file.
std::string DebugLogPath();

// Appends `text` and CR LF at the end of the file, creating the file and,
// one level, its folder when missing. Lines are kept in memory, each
// thread's in the order they came, and written together, whole, in one call
// (never split or interleaved, with other processes' either): by the thread
// whose line finds the oldest kept one 20 ms old or 64 KB gathered, or by a
// flush.
// Never throws; false when the line could not be kept or a write it made
// failed.
bool AppendDebugLog(std::string_view text);

// Writes every line appended before the call, from any thread, and returns
// when they are in the file; false when some could not be written. The
// task runner flushes at the end of every task, so a host that looks at the
// log after a completion finds the task's lines.
bool FlushDebugLog();

// Within the library, between its start and its unload: a thread of the
// log's own, started with the first line kept, writes every 100 ms what has
// waited 20 ms, so that a thread that stops logging (a scale that does not
// answer, a host callback that does not return) leaves its last lines in
// the file. Stopping ends and joins that thread; a flush should follow.
void EnableDebugLogFlusher();
void StopDebugLogFlusher();

// At process exit, when other threads may have died holding the log's lock:
// writes what is kept only when nobody holds it.
void FlushDebugLogAtExit();

}  // namespace tovem::platform
