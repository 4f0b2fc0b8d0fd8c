#include "sync.h"

#include <pthread.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>

#include "debug_print.h"

namespace VornSDK::Threads {
namespace Detail {

// One wait in progress. It registers one link with each event it waits for,
// so that a Set wakes exactly the waits that involve that event.
struct Waiter {
  std::condition_variable cv;
};

struct WaitLink {
  Waiter* waiter = nullptr;
  WaitLink* prev = nullptr;
  WaitLink* next = nullptr;
};

}  // namespace Detail

namespace {

// One lock guards the state and the waiter lists of every event. A wait on
// several events must test them all and register with them all atomically
// with respect to Set, or a Set between the test and the registration would
// be missed; one lock gives that without any lock ordering between events.
// Events change rarely (a few per job), so contention is no concern.
// Constant-initialised, so events made during static initialisation work.
constinit std::mutex g_eventLock;

using Clock = std::chrono::steady_clock;

}  // namespace

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

Event::~Event() {
  std::lock_guard<std::mutex> lock(g_eventLock);
  assert(waiters_ == nullptr && "Event destroyed while a wait is on it");
}

void Event::Set() {
  std::lock_guard<std::mutex> lock(g_eventLock);
  set_ = true;
  for (Detail::WaitLink* l = waiters_; l != nullptr; l = l->next) l->waiter->cv.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(g_eventLock);
  set_ = false;
}

bool Event::Wait(DWORD timeoutMs) {
  Event* self = this;
  return WaitForAny(&self, 1, timeoutMs) == 0;
}

int WaitForAny(Event* const* events, int count, DWORD timeoutMs) {
  if (events == nullptr || count < 1 || count > kMaxWaitEvents) return kWaitFailed;
  for (int i = 0; i < count; ++i) {
    if (events[i] == nullptr) return kWaitFailed;
  }
  // The index of the first set event, consuming it when auto-reset; -1 when
  // none is set. Runs with g_eventLock held.
  const auto takeFirstSet = [events, count]() {
    for (int i = 0; i < count; ++i) {
      Event* e = events[i];
      if (e->set_) {
        if (!e->manual_) e->set_ = false;
        return i;
      }
    }
    return -1;
  };

  std::unique_lock<std::mutex> lock(g_eventLock);
  int result = takeFirstSet();
  if (result >= 0) return result;
  if (timeoutMs == 0) return kWaitTimeout;

  Detail::Waiter waiter;
  Detail::WaitLink links[kMaxWaitEvents];
  for (int i = 0; i < count; ++i) {
    Detail::WaitLink& l = links[i];
    l.waiter = &waiter;
    l.next = events[i]->waiters_;
    if (l.next != nullptr) l.next->prev = &l;
    events[i]->waiters_ = &l;
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool timedOut = false;
    if (timeoutMs == kInfinite) {
      waiter.cv.wait(lock);
    } else {
      timedOut = waiter.cv.wait_until(lock, deadline) == std::cv_status::timeout;
    }
    // Tested after a timeout too: a Set that raced with the deadline counts.
    result = takeFirstSet();
    if (result >= 0 || timedOut) break;
  }

  for (int i = 0; i < count; ++i) {
    Detail::WaitLink& l = links[i];
    if (l.prev != nullptr) {
      l.prev->next = l.next;
    } else {
      events[i]->waiters_ = l.next;
    }
    if (l.next != nullptr) l.next->prev = l.prev;
  }
  return result >= 0 ? result : kWaitTimeout;
}

struct Thread::State {
  Procedure proc = nullptr;
  void* param = nullptr;
  pthread_t handle{};
  bool joined = false;  // touched only by the owner of the Thread object

  std::mutex mutex;
  std::condition_variable endedCv;
  bool ended = false;
  DWORD exitCode = 0;
};

void* Thread::Main(void* arg) {
  // The thread holds its own reference to the state, so the Thread object may
  // go away (detached) while the procedure runs.
  auto* ref = static_cast<std::shared_ptr<Thread::State>*>(arg);
  std::shared_ptr<Thread::State> st = std::move(*ref);
  delete ref;
  const DWORD code = st->proc(st->param);
  {
    std::lock_guard<std::mutex> lock(st->mutex);
    st->exitCode = code;
    st->ended = true;
  }
  st->endedCv.notify_all();
  return nullptr;
}

namespace {

std::size_t StackSizeFor(std::size_t requested) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
  std::size_t size = requested < static_cast<std::size_t>(PTHREAD_STACK_MIN) ? PTHREAD_STACK_MIN : requested;
  if (size > SIZE_MAX - pageSize) return 0;
  return (size + pageSize - 1) / pageSize * pageSize;
}

}  // namespace

Thread::Thread() = default;

Thread::~Thread() {
  if (state_ == nullptr || state_->joined) return;
  if (pthread_equal(pthread_self(), state_->handle)) {
    pthread_detach(state_->handle);
  } else {
    pthread_join(state_->handle, nullptr);
  }
}

bool Thread::Start(Procedure proc, void* param, std::size_t stackBytes) {
  if (proc == nullptr) {
    DebugPrint("Thread::Start: no procedure given\n");
    return false;
  }
  if (state_ != nullptr && !state_->joined) {
    DebugPrint("Thread::Start: this object still holds a thread that was not joined\n");
    return false;
  }
  std::shared_ptr<State> st;
  std::shared_ptr<State>* ref = nullptr;
  try {
    st = std::make_shared<State>();
    ref = new std::shared_ptr<State>(st);
  } catch (const std::bad_alloc&) {
    DebugPrint("Thread::Start: out of memory\n");
    return false;
  }
  st->proc = proc;
  st->param = param;

  pthread_attr_t attr;
  int err = pthread_attr_init(&attr);
  if (err == 0 && stackBytes != 0) {
    const std::size_t size = StackSizeFor(stackBytes);
    err = size == 0 ? EINVAL : pthread_attr_setstacksize(&attr, size);
    if (err != 0) DebugPrint("Thread::Start: a stack of %zu bytes cannot be had (error %d)\n", stackBytes, err);
  }
  if (err == 0) {
    err = pthread_create(&st->handle, &attr, &Thread::Main, ref);
    if (err != 0) DebugPrint("Thread::Start: the system cannot make a thread (error %d)\n", err);
  }
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete ref;
    return false;
  }
  state_ = std::move(st);
  return true;
}

bool Thread::Wait(DWORD timeoutMs) {
  if (state_ == nullptr) return false;
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (timeoutMs == kInfinite) {
    state_->endedCv.wait(lock, [this] { return state_->ended; });
  } else {
    state_->endedCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return state_->ended; });
  }
  return state_->ended;
}

bool Thread::Join() {
  if (state_ == nullptr || state_->joined) return false;
  if (pthread_equal(pthread_self(), state_->handle)) return false;
  pthread_join(state_->handle, nullptr);
  state_->joined = true;
  return true;
}

bool Thread::IsRunning() const {
  if (state_ == nullptr) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return !state_->ended;
}

DWORD Thread::ExitCode() const {
  if (state_ == nullptr) return 0;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->ended ? state_->exitCode : 0;
}

}  // namespace VornSDK::Threads
