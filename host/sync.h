// Threads and their synchronisation for the library's worker threads: events
// (manual- or auto-reset), a wait for the first of several events, a
// recursive mutex, and a thread with a chosen stack size.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "vorn_types.h"

namespace VornSDK::Threads {

// Timeout meaning "wait without limit".
inline constexpr DWORD kInfinite = 0xFFFFFFFF;
// WaitForAny answers: the index of the event it returns, or one of these.
inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;
// Most events one WaitForAny accepts.
inline constexpr int kMaxWaitEvents = 64;

namespace Detail {
struct WaitLink;
}

// A signal that threads wait for. A manual-reset event stays set until
// Reset; every wait while it is set returns at once. An auto-reset event is
// consumed by the one wait that returns it: each Set lets exactly one wait
// through (a Set while already set is lost, as with any flag).
// Every operation is thread-safe. An event must outlive every wait on it.
class Event {
 public:
  explicit Event(bool manualReset, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Sets the event and wakes its waiters.
  void Set();
  // Clears the event.
  void Reset();
  // Waits up to `timeoutMs` (0 polls, kInfinite waits without limit) for the
  // event to be set. Answers true when it was (consuming it when auto-reset),
  // false on timeout.
  bool Wait(DWORD timeoutMs = kInfinite);

  bool IsManualReset() const noexcept { return manual_; }

 private:
  friend int WaitForAny(Event* const* events, int count, DWORD timeoutMs);

  const bool manual_;
  bool set_;                              // guarded by the process-wide event lock
  Detail::WaitLink* waiters_ = nullptr;  // waits registered on this event
};

// Waits up to `timeoutMs` (0 polls, kInfinite waits without limit) until one
// of `events[0..count)` is set, and answers the index of the first set event
// in list order; when several are set, the lowest index wins. Only that event
// is consumed, and only when it is auto-reset. Answers kWaitTimeout when
// none was set in time, and kWaitFailed, at once, when `events` is null,
// `count` is outside 1..kMaxWaitEvents or an entry is null.
// A Set that happens at any moment during the wait is seen; an event may be
// in several concurrent waits.
int WaitForAny(Event* const* events, int count, DWORD timeoutMs);

// A mutex that the thread owning it may lock again; it is free once unlocked
// as many times as locked. Usable with std::lock_guard / std::unique_lock.
class RecursiveMutex {
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  // Takes the mutex when free or owned by this thread; answers whether it did.
  bool try_lock() { return m_.try_lock(); }

 private:
  std::recursive_mutex m_;
};

// A thread of the library's own, started on a procedure with one parameter.
//
// There is no way to kill a thread: a thread stopped in the middle of its
// work may hold a lock (the allocator's, an I/O lock, one of the library's)
// or be half-way through changing shared data, which would leave the process
// deadlocked or corrupt. A worker is stopped by telling it to end (an event
// it waits for) and then joined.
class Thread {
 public:
  // The thread's procedure: runs on the new thread with the start
  // parameter; its answer is the thread's exit code. It must not throw: an
  // exception leaving it ends the process.
  using Procedure = DWORD (*)(void* param);

  Thread();
  // Joins a thread that was started and not joined: destroy a Thread only
  // once it has been told to end. (On its own thread, it lets the thread run
  // on detached instead.)
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `proc(param)` on a new thread whose stack is at least
  // `stackBytes` (0: the system's default; small sizes are raised to the
  // system's minimum). Answers false, with a line on the debug output, when
  // `proc` is null, this object already runs a thread that was not joined,
  // or the system cannot make the thread.
  bool Start(Procedure proc, void* param, std::size_t stackBytes = 0);

  // Waits up to `timeoutMs` (0 polls, kInfinite waits without limit) for the
  // thread to end. Answers whether it has ended; false when none was started.
  bool Wait(DWORD timeoutMs);
  // Waits without limit for the thread to end and releases it, so that the
  // object can start another. Answers false when there is nothing to join
  // (none started, already joined) or when called on the thread itself.
  bool Join();
  // Whether a thread was started and has not yet ended.
  bool IsRunning() const;
  // Exit code of the ended thread; 0 while it runs or when none ended.
  DWORD ExitCode() const;

 private:
  struct State;
  static void* Main(void* arg);  // the pthread start routine

  std::shared_ptr<State> state_;  // shared with the running thread
};

}  // namespace VornSDK::Threads
