// The thread budget of the mesh's parallel loops and the arenas that hold a
// budget's threads.
#include "mesh/parallel_loops.h"

#include <mutex>

#include <tbb/task_arena.h>

#include "thread_tools.h"

namespace VornMeshDetail {

namespace {

// Budgets above this share the largest arena.
constexpr int kMaxArenaThreads = 256;

}  // namespace

int LoopThreadBudget(int items) {
  const int budget = VornSDK::PerformanceTools::ThreadTools::GetNumberOfThreads(1, items);
  return budget < 0 ? 0 : budget;
}

int LoopThreads(int items, int grain) {
  int threads = LoopThreadBudget(items);
  if (threads == 0) threads = tbb::this_task_arena::max_concurrency();
  const long long pairs = (static_cast<long long>(items) + 2LL * grain - 1) / (2LL * grain);
  if (pairs < threads) threads = static_cast<int>(pairs);
  return threads < 1 ? 1 : threads;
}

void RunInArena(int threads, void (*loop)(void*), void* context) {
  if (threads > kMaxArenaThreads) threads = kMaxArenaThreads;
  // Made once per size and never destroyed: an arena torn down by static
  // destruction could outlive the scheduler it belongs to.
  static std::mutex lock;
  static tbb::task_arena* arenas[kMaxArenaThreads + 1] = {};
  tbb::task_arena* arena = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (arenas[threads] == nullptr) arenas[threads] = new tbb::task_arena(threads);
    arena = arenas[threads];
  }
  arena->execute([loop, context] { loop(context); });
}

}  // namespace VornMeshDetail
