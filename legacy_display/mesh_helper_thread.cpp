// The render-normal worker thread: its start with the first mesh, its stop
// with the last, and the job loop it runs.
#include "legacy_display/mesh_helper_thread.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "debug_print.h"
#include "sync.h"

namespace {

using VornSDK::Threads::Event;
using VornSDK::Threads::RecursiveMutex;
using VornSDK::Threads::Thread;

constexpr std::size_t kWorkerStackBytes = 0x40000;  // 256 KiB
constexpr DWORD kStopWaitMs = 1500;

struct HelperState {
  // Serialises the transitions of the user count: the objects made for one
  // 0 -> 1 transition exist completely before a 1 -> 0 transition is acted
  // on, and are gone completely before the next 0 -> 1.
  std::mutex transition;
  std::atomic<int> users{0};

  // Alive from the start of the thread to its stop; null otherwise. The
  // worker reads them only while it runs, and they are reset only after it
  // has been joined.
  std::unique_ptr<Event> quit;  // manual reset: once set, stays set
  std::unique_ptr<Event> work;  // auto reset
  std::unique_ptr<Event> done;  // auto reset
  std::unique_ptr<RecursiveMutex> handOver;
  Thread thread;

  MeshHelperThread::Job job;

  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
};

// Never destroyed: a Mesh with static storage duration may be destroyed at
// exit after this file's statics would have been, and its RemoveUser must
// still find the state.
HelperState& State() {
  static HelperState* state = new HelperState;
  return *state;
}

void RunJob(const MeshHelperThread::Job& job) {
  switch (job.kind) {
    case MeshHelperThread::kJobProjectRenderVertices:
      // The projection of render vertices needs the legacy window's
      // projection; it is fed by the snap-data builder together with that
      // window, which hands its jobs over through ProjectRenderVertices.
      break;
    default:
      break;
  }
}

// The worker's procedure. The work event comes first in the wait list, so a
// job handed over just before the stop still runs (and signals done) before
// the thread ends.
DWORD RenderNormalWorker(void* param) {
  HelperState& s = *static_cast<HelperState*>(param);
  Event* const events[2] = {s.work.get(), s.quit.get()};
  for (;;) {
    const int which = VornSDK::Threads::WaitForAny(events, 2, VornSDK::Threads::kInfinite);
    if (which == 0) {
      RunJob(s.job);
      s.done->Set();
    } else if (which == 1) {
      return 0;
    } else {
      // The events outlive the thread, so a failed wait means the process
      // state is corrupt; going on would hand jobs to a thread that cannot
      // see them.
      DebugPrint("MeshHelperThread: the worker's wait failed; aborting\n");
      std::abort();
    }
  }
}

void StartWorker(HelperState& s) {
  s.quit = std::make_unique<Event>(true, false);
  s.work = std::make_unique<Event>(false, false);
  s.done = std::make_unique<Event>(false, false);
  s.handOver = std::make_unique<RecursiveMutex>();
  s.job = MeshHelperThread::Job{};
  // Thread::Start reports a failure on the debug output itself; the meshes
  // work without the worker, and the stop below copes with a thread that
  // never started.
  if (s.thread.Start(&RenderNormalWorker, &s, kWorkerStackBytes)) s.starts.fetch_add(1);
}

// Tells the worker to end and joins it. A thread is never killed: killing it
// while it holds a lock (the allocator's, the hand-over mutex) would leave
// the process deadlocked or corrupt. The worker only ever blocks on its
// work/quit wait and runs finite jobs, so after the quit event it ends as
// soon as a job in progress is done; the 1500 ms wait only decides whether
// that took unusually long, which is reported before joining.
void StopWorker(HelperState& s) {
  s.quit->Set();
  if (s.thread.IsRunning() && !s.thread.Wait(kStopWaitMs)) {
    DebugPrint("MeshHelperThread: the worker did not end within %d ms of the quit signal; waiting for it\n",
               static_cast<int>(kStopWaitMs));
  }
  // Join answers false only when no thread was started.
  if (s.thread.Join()) s.stops.fetch_add(1);
  s.done.reset();
  s.work.reset();
  s.handOver.reset();
  s.quit.reset();
}

}  // namespace

void MeshHelperThread::AddUser() {
  HelperState& s = State();
  std::lock_guard<std::mutex> lock(s.transition);
  if (s.users.fetch_add(1) == 0) StartWorker(s);
}

void MeshHelperThread::RemoveUser() {
  HelperState& s = State();
  std::lock_guard<std::mutex> lock(s.transition);
  if (s.users.load() <= 0) {
    DebugPrint("MeshHelperThread::RemoveUser: no user left to remove\n");
    return;
  }
  if (s.users.fetch_sub(1) == 1) StopWorker(s);
}

int MeshHelperThread::UserCount() { return State().users.load(); }

bool MeshHelperThread::IsRunning() {
  HelperState& s = State();
  std::lock_guard<std::mutex> lock(s.transition);
  return s.thread.IsRunning();
}

namespace VornSDK::Testing {

MeshHelperThreadCounts GetMeshHelperThreadCounts() {
  HelperState& s = State();
  return MeshHelperThreadCounts{s.starts.load(), s.stops.load()};
}

}  // namespace VornSDK::Testing
