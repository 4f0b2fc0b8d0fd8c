// Shows what the ThreadSanitizer build can see: one parallel loop of each kind
// (oneTBB, OpenMP), either sound or with a deliberate race. CI runs every mode
// and expects the sound loops silent and the racy ones reported here; it is no
// test of the suite, since it exists to fail.
//
//   vorn_tsan_probe tbb-sound | tbb-race | omp-sound | omp-race
//
// Each piece of a loop first waits until another thread has joined the loop,
// so two threads are inside the body at once whatever the machine's load. The
// wait is an atomic rendezvous before the body's accesses: it orders nothing
// that follows it, so only the scheduler's own hand-off and join can make the
// sound loops clean.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace {

constexpr int kPieces = 8;
constexpr int kThreads = 4;

// Waits (up to a few seconds) until at least two pieces have started.
void Rendezvous(std::atomic<int>& started) {
  started.fetch_add(1, std::memory_order_relaxed);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (started.load(std::memory_order_relaxed) < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

// Runs body(i) for every piece i, in a oneTBB loop of one piece per task.
void TbbLoop(const std::function<void(int)>& body) {
  std::atomic<int> started{0};
  tbb::task_arena arena(kThreads);
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<int>(0, kPieces, 1), [&](const tbb::blocked_range<int>& r) {
      Rendezvous(started);
      for (int i = r.begin(); i < r.end(); ++i) body(i);
    }, tbb::simple_partitioner());
  });
}

// The same in an OpenMP loop of one piece per iteration.
void OmpLoop(const std::function<void(int)>& body) {
  std::atomic<int> started{0};
#pragma omp parallel for schedule(static, 1) num_threads(kThreads)
  for (int i = 0; i < kPieces; ++i) {
    Rendezvous(started);
    body(i);
  }
}

// Each piece writes its own slot; the caller reads them all after the loop.
template <void (*Loop)(const std::function<void(int)>&)>
long Sound() {
  std::vector<long> slots(kPieces, 0);
  Loop([&](int i) { slots[i] = i + 1; });
  long sum = 0;
  for (long s : slots) sum += s;
  return sum;
}

// Every piece adds into one plain counter.
template <void (*Loop)(const std::function<void(int)>&)>
long Racy() {
  long sum = 0;
  Loop([&](int i) { sum += i + 1; });
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  struct Mode {
    const char* name;
    long (*run)();
  } const modes[] = {{"tbb-sound", Sound<TbbLoop>}, {"tbb-race", Racy<TbbLoop>},
                     {"omp-sound", Sound<OmpLoop>}, {"omp-race", Racy<OmpLoop>}};
  if (argc == 2) {
    for (const Mode& m : modes) {
      if (std::strcmp(argv[1], m.name) == 0) {
        std::printf("%s: sum %ld\n", m.name, m.run());
        return 0;
      }
    }
  }
  std::fprintf(stderr, "usage: vorn_tsan_probe tbb-sound | tbb-race | omp-sound | omp-race\n");
  return 2;
}
