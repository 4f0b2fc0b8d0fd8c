// Events, the wait for the first of several events, the recursive mutex and
// threads, in the patterns the library's worker threads use.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/debug_print.h"
#include "host/sync.h"

using namespace VornSDK::Threads;

namespace {

// A generous bound for waits that must succeed: it only keeps a broken build
// from hanging the test run.
constexpr DWORD kHangGuardMs = 20000;

// ------------------------------------------------------------------- Event

TEST(Event, ManualStaysSetAutoIsConsumedOnce) {
  const struct {
    bool manual;
    bool initiallySet;
    bool firstWait, secondWait;
  } cases[] = {
      {true, false, false, false},
      {true, true, true, true},
      {false, false, false, false},
      {false, true, true, false},
  };
  for (const auto& c : cases) {
    Event e(c.manual, c.initiallySet);
    EXPECT_EQ(e.IsManualReset(), c.manual);
    EXPECT_EQ(e.Wait(0), c.firstWait) << c.manual << c.initiallySet;
    EXPECT_EQ(e.Wait(0), c.secondWait) << c.manual << c.initiallySet;
    e.Set();
    e.Set();  // a second Set while set is the same signal
    EXPECT_TRUE(e.Wait(0));
    EXPECT_EQ(e.Wait(0), c.manual);
    e.Set();
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
  }
}

TEST(Event, WaitTimesOutWhenNothingIsSet) {
  Event e(false);
  EXPECT_FALSE(e.Wait(0));
  EXPECT_FALSE(e.Wait(15));
  e.Set();
  EXPECT_TRUE(e.Wait(15));
}

TEST(Event, SetFromAnotherThreadWakesAWaitWithoutLimit) {
  Event e(false);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    e.Set();
  });
  EXPECT_TRUE(e.Wait(kInfinite));
  setter.join();
  EXPECT_FALSE(e.Wait(0));
}

// -------------------------------------------------------------- WaitForAny

TEST(WaitForAny, FirstSetInListOrderWinsAndOnlyItIsConsumed) {
  Event work(false);
  Event quit(true);
  Event* both[] = {&work, &quit};

  // Both set before the wait: the job is taken before the quit.
  work.Set();
  quit.Set();
  EXPECT_EQ(WaitForAny(both, 2, kInfinite), 0);
  EXPECT_EQ(WaitForAny(both, 2, kInfinite), 1) << "work was consumed";
  EXPECT_EQ(WaitForAny(both, 2, 0), 1) << "quit is manual-reset and stays set";

  // Two auto-reset events set: the second is left set for the next wait.
  Event a(false);
  Event b(false);
  Event* ab[] = {&a, &b};
  a.Set();
  b.Set();
  EXPECT_EQ(WaitForAny(ab, 2, 0), 0);
  EXPECT_EQ(WaitForAny(ab, 2, 0), 1);
  EXPECT_EQ(WaitForAny(ab, 2, 0), kWaitTimeout);
}

TEST(WaitForAny, TimesOut) {
  Event a(false);
  Event b(true);
  Event* ab[] = {&a, &b};
  EXPECT_EQ(WaitForAny(ab, 2, 0), kWaitTimeout);
  EXPECT_EQ(WaitForAny(ab, 2, 20), kWaitTimeout);
  b.Set();
  EXPECT_EQ(WaitForAny(ab, 2, 20), 1);
}

TEST(WaitForAny, BadArgumentsFailAtOnce) {
  Event a(true, true);
  Event* withNull[] = {&a, nullptr};
  std::vector<Event*> tooMany(kMaxWaitEvents + 1, &a);
  EXPECT_EQ(WaitForAny(nullptr, 1, kInfinite), kWaitFailed);
  EXPECT_EQ(WaitForAny(withNull, 0, kInfinite), kWaitFailed);
  EXPECT_EQ(WaitForAny(withNull, -1, kInfinite), kWaitFailed);
  EXPECT_EQ(WaitForAny(withNull, 2, kInfinite), kWaitFailed);
  EXPECT_EQ(WaitForAny(tooMany.data(), kMaxWaitEvents + 1, kInfinite), kWaitFailed);
  EXPECT_EQ(WaitForAny(tooMany.data(), kMaxWaitEvents, kInfinite), 0);
}

TEST(WaitForAny, OneEventInSeveralWaitsAndTwiceInOneList) {
  // A manual event shared by several waiting threads wakes them all; each
  // also waits on an event of its own that is never set.
  Event shared(true);
  constexpr int kWaiters = 6;
  std::vector<std::unique_ptr<Event>> own;
  for (int i = 0; i < kWaiters; ++i) own.push_back(std::make_unique<Event>(false));
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&, i] {
      Event* list[] = {own[i].get(), &shared, &shared};
      if (WaitForAny(list, 3, kHangGuardMs) == 1) woken.fetch_add(1);
    });
  }
  shared.Set();
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken.load(), kWaiters);
}

TEST(WaitForAny, EachSetOfAnAutoEventReleasesExactlyOneWaiter) {
  // Several consumers wait on one auto-reset item event; the producer sets
  // it once per item and waits until a consumer has taken it.
  Event item(false);
  Event taken(false);
  Event quit(true);
  constexpr int kConsumers = 4;
  constexpr int kItems = 3000;
  std::atomic<int> consumed{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([&] {
      Event* list[] = {&item, &quit};
      for (;;) {
        const int r = WaitForAny(list, 2, kHangGuardMs);
        if (r != 0) return;
        consumed.fetch_add(1);
        taken.Set();
      }
    });
  }
  int produced = 0;
  bool oneEach = true;
  for (; produced < kItems && oneEach; ++produced) {
    item.Set();
    if (!taken.Wait(kHangGuardMs)) break;  // a wake-up was lost
    oneEach = consumed.load() == produced + 1;
  }
  quit.Set();
  for (auto& t : consumers) t.join();
  EXPECT_TRUE(oneEach) << "one Set let more than one waiter through at item " << produced - 1;
  EXPECT_EQ(produced, kItems);
  EXPECT_EQ(consumed.load(), kItems);
}

TEST(WaitForAny, PingPongUnderLoadLosesNoWakeUp) {
  Event ping(false);
  Event pong(false);
  Event quit(true);
  constexpr int kRounds = 10000;
  std::atomic<bool> stopNoise{false};
  // Unrelated events set and waited on by other threads at the same time.
  std::vector<std::thread> noise;
  for (int n = 0; n < 3; ++n) {
    noise.emplace_back([&] {
      Event mine(false);
      while (!stopNoise.load()) {
        mine.Set();
        mine.Wait(0);
      }
    });
  }
  std::thread partner([&] {
    Event* list[] = {&ping, &quit};
    while (WaitForAny(list, 2, kHangGuardMs) == 0) pong.Set();
  });
  int rounds = 0;
  for (; rounds < kRounds; ++rounds) {
    ping.Set();
    if (!pong.Wait(kHangGuardMs)) break;
  }
  quit.Set();
  partner.join();
  stopNoise.store(true);
  for (auto& t : noise) t.join();
  EXPECT_EQ(rounds, kRounds);
}

// ---------------------------------------------------------- RecursiveMutex

TEST(RecursiveMutex, OwnerMayRelockOthersWaitForTheLastUnlock) {
  RecursiveMutex m;
  m.lock();
  EXPECT_TRUE(m.try_lock());
  auto othersTry = [&] {
    bool got = false;
    std::thread t([&] {
      got = m.try_lock();
      if (got) m.unlock();
    });
    t.join();
    return got;
  };
  EXPECT_FALSE(othersTry());
  m.unlock();
  EXPECT_FALSE(othersTry()) << "still held once";
  m.unlock();
  EXPECT_TRUE(othersTry());
  std::lock_guard<RecursiveMutex> guard(m);
  std::lock_guard<RecursiveMutex> again(m);
}

// ------------------------------------------------------------------ Thread

// The worker of the library's helper threads: waits for {work, quit}, runs
// each job and signals done; ends with exit code 7 on quit.
struct Worker {
  Event quit{true};
  Event work{false};
  Event done{false};
  int jobsRun = 0;  // written by the worker, read after done
  std::size_t stackSize = 0;
  bool abortedWait = false;

  static DWORD Main(void* param) {
    auto* w = static_cast<Worker*>(param);
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &w->stackSize);
      pthread_attr_destroy(&attr);
    }
    Event* list[] = {&w->work, &w->quit};
    for (;;) {
      const int r = WaitForAny(list, 2, kInfinite);
      if (r == 0) {
        ++w->jobsRun;
        w->done.Set();
      } else if (r == 1) {
        return 7;
      } else {
        w->abortedWait = true;
        return 99;
      }
    }
  }
};

// Tells the worker to end when a test leaves early, before its Thread object
// joins it.
struct QuitOnExit {
  Worker& w;
  ~QuitOnExit() { w.quit.Set(); }
};

TEST(Thread, WorkerWithA256KiBStackRunsJobsAndEndsOnQuit) {
  Worker w;
  Thread t;
  QuitOnExit guard{w};
  EXPECT_FALSE(t.IsRunning());
  ASSERT_TRUE(t.Start(&Worker::Main, &w, 0x40000));
  EXPECT_TRUE(t.IsRunning());
  for (int i = 0; i < 500; ++i) {
    w.work.Set();
    ASSERT_TRUE(w.done.Wait(kHangGuardMs));
    ASSERT_EQ(w.jobsRun, i + 1);
  }
  EXPECT_GE(w.stackSize, 0x40000u);
  EXPECT_LT(w.stackSize, 0x100000u) << "the requested stack size was not used";
  EXPECT_FALSE(t.Wait(0));

  // Quit while a job is pending: the job runs and signals done first.
  w.work.Set();
  w.quit.Set();
  EXPECT_TRUE(w.done.Wait(kHangGuardMs));
  EXPECT_TRUE(t.Wait(kHangGuardMs));
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.ExitCode(), 7u);
  EXPECT_TRUE(t.Join());
  EXPECT_FALSE(t.Join()) << "nothing left to join";
  EXPECT_EQ(w.jobsRun, 501);
  EXPECT_FALSE(w.abortedWait);
}

TEST(Thread, StartsAgainOnlyAfterJoinAndRefusesBadRequests) {
  VornSDK::Testing::DebugPrintCapture capture;
  Thread t;
  EXPECT_FALSE(t.Wait(0));
  EXPECT_FALSE(t.Join());
  EXPECT_EQ(t.ExitCode(), 0u);
  EXPECT_FALSE(t.Start(nullptr, nullptr));

  Worker w;
  ASSERT_TRUE(t.Start(&Worker::Main, &w, 1));  // raised to the system's minimum
  EXPECT_FALSE(t.Start(&Worker::Main, &w)) << "still holds a running thread";
  w.quit.Set();
  EXPECT_TRUE(t.Join());
  EXPECT_EQ(t.ExitCode(), 7u);

  Worker w2;
  ASSERT_TRUE(t.Start(&Worker::Main, &w2));
  EXPECT_EQ(t.ExitCode(), 0u) << "the new thread has not ended";
  w2.quit.Set();
  EXPECT_TRUE(t.Join());
  EXPECT_NE(capture.Text().find("no procedure"), std::string::npos);
  EXPECT_NE(capture.Text().find("not joined"), std::string::npos);
}

TEST(Thread, StackThatCannotBeHadFails) {
  VornSDK::Testing::DebugPrintCapture capture;
  Worker w;
  Thread t;
  EXPECT_FALSE(t.Start(&Worker::Main, &w, SIZE_MAX));
  EXPECT_FALSE(t.Start(&Worker::Main, &w, std::size_t{1} << 46));
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(t.Join());
  EXPECT_NE(capture.Text().find("Thread::Start"), std::string::npos);
  // The object is still usable.
  ASSERT_TRUE(t.Start(&Worker::Main, &w, 0x20000));
  w.quit.Set();
  EXPECT_TRUE(t.Join());
}

struct SelfJoin {
  Thread* thread = nullptr;
  Event go{true};
  bool joinedSelf = true;
  static DWORD Main(void* param) {
    auto* s = static_cast<SelfJoin*>(param);
    s->go.Wait(kInfinite);
    s->joinedSelf = s->thread->Join();
    return 0;
  }
};

TEST(Thread, CannotJoinItself) {
  Thread t;
  SelfJoin s;
  s.thread = &t;
  ASSERT_TRUE(t.Start(&SelfJoin::Main, &s));
  s.go.Set();
  ASSERT_TRUE(t.Wait(kHangGuardMs));
  EXPECT_FALSE(s.joinedSelf);
  EXPECT_TRUE(t.Join());
}

TEST(Thread, DestructionJoinsAThreadToldToEnd) {
  Worker w;
  {
    Thread t;
    ASSERT_TRUE(t.Start(&Worker::Main, &w));
    w.quit.Set();
  }  // joins here; the worker's events stay alive until it has ended
  EXPECT_FALSE(w.abortedWait);
}

// A thread that destroys its own Thread object lets itself run on detached.
struct SelfDestroy {
  Thread* thread = nullptr;
  Event go{true};
  Event finished{true};
  static DWORD Main(void* param) {
    auto* s = static_cast<SelfDestroy*>(param);
    s->go.Wait(kInfinite);
    delete s->thread;
    s->finished.Set();
    return 0;
  }
};

TEST(Thread, DestroyedOnItsOwnThreadDetaches) {
  SelfDestroy s;
  s.thread = new Thread;
  ASSERT_TRUE(s.thread->Start(&SelfDestroy::Main, &s));
  s.go.Set();
  EXPECT_TRUE(s.finished.Wait(kHangGuardMs));
}

}  // namespace
