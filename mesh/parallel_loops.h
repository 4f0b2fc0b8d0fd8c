// Internal: the one parallel-loop helper of the mesh sources that follow the
// host's thread budget. Not installed.
//
// The loops run on oneTBB. A loop is cut into blocks of at least `grain`
// items, and threads join only as there are blocks for them: a mesh of a
// few thousand elements is built on the calling thread alone and never
// waits for threads to wake, and a thread the machine does not schedule
// leaves its blocks to the others (work is taken, not assigned), so more
// threads never make a loop slower. Bodies write disjoint elements, so
// results never depend on how the range was cut.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace VornMeshDetail {

// The host's budget for a loop over `items` items (thread type 1): 0 for
// none (the runtime's threads), 1 for serial, n for n threads.
int LoopThreadBudget(int items);

// The threads a loop over `items` items in blocks of `grain` gets: the
// budget (the machine's threads without one), but no more than there are
// pairs of blocks, so that a thread woken for the loop has work enough to
// pay for waking it.
int LoopThreads(int items, int grain);

// Runs `loop` inside a oneTBB arena of `threads` threads (one per budget,
// made on first use and kept).
void RunInArena(int threads, void (*loop)(void*), void* context);

// Calls body(begin, end) on blocks that together cover [0, n) exactly once:
// the whole range on the calling thread when LoopThreads answers 1,
// otherwise as a parallel loop in an arena of that many threads. An
// exception of a body reaches the caller once the loop has stopped.
template <class Body>
void ParallelBlocks(int n, int grain, const Body& body) {
  if (n <= 0) return;
  if (grain < 1) grain = 1;
  const int threads = n > grain ? LoopThreads(n, grain) : 1;
  if (threads == 1) {
    body(0, n);
    return;
  }
  struct Context {
    int n;
    int grain;
    const Body* body;
  } context{n, grain, &body};
  auto loop = [](void* p) {
    const Context& c = *static_cast<const Context*>(p);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, c.n, c.grain),
        [&c](const tbb::blocked_range<int>& r) { (*c.body)(r.begin(), r.end()); }, tbb::auto_partitioner());
  };
  RunInArena(threads, loop, &context);
}

}  // namespace VornMeshDetail
