// Private copies of all channels of a mesh (NewAndCopyChannelData with
// MeshChannelAll) against one plain memcpy of the same number of bytes, and
// the parallel copy against a parallel memcpy (the same bytes cut into
// pieces copied by the task scheduler's threads), each between page-aligned
// buffers written once before the loop.
//
// The mesh has N faces, N/2 vertices with vertex flags and two vertex-data
// channels, face, edge, vertex and hidden sets, a visible-edge list of N/2
// entries, vertex colours and three texture maps (N/2 map vertices and N map
// faces each). Each NewAndCopy iteration allocates and fills the copies and
// releases the blocks they replace, as a mesh does that copies channels it
// shares before writing them. The copy runs as parallel tasks; the serial
// variant pins the task scheduler to one thread to show what that buys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "tests/support/channel_fixtures.h"
#include "heap.h"
#include "mesh.h"

namespace {

vorn_test::ChannelShape BenchShape(int faces) {
  vorn_test::ChannelShape s;
  s.numFaces = faces;
  s.numVerts = faces / 2;
  s.numTexMaps = 3;
  s.numMapVerts = faces / 2;
  s.seed = 1;
  return s;
}

void RunNewAndCopy(benchmark::State& state) {
  Mesh mesh;
  vorn_test::FillAllChannels(mesh, BenchShape(static_cast<int>(state.range(0))));
  const std::size_t bytes = vorn_test::ChannelBytes(mesh, MeshChannelAll);
  for (auto _ : state) {
    mesh.channelContainer.NewAndCopyChannelData(MeshChannelAll);
    benchmark::DoNotOptimize(static_cast<Face*>(mesh.faces));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_NewAndCopyAllChannels(benchmark::State& state) { RunNewAndCopy(state); }

void BM_NewAndCopyAllChannelsSerial(benchmark::State& state) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  RunNewAndCopy(state);
}

// Two page-aligned buffers of `bytes`, both written once, so that the loops
// measure copying, not first-touch page faults.
struct CopyBuffers {
  explicit CopyBuffers(std::size_t n)
      : bytes(n),
        from(static_cast<unsigned char*>(VornHeapOperators::operator new(n, std::align_val_t{4096}))),
        to(static_cast<unsigned char*>(VornHeapOperators::operator new(n, std::align_val_t{4096}))) {
    std::memset(from, 1, n);
    std::memset(to, 0, n);
  }
  ~CopyBuffers() {
    VornHeapOperators::operator delete(from, std::align_val_t{4096});
    VornHeapOperators::operator delete(to, std::align_val_t{4096});
  }
  CopyBuffers(const CopyBuffers&) = delete;
  CopyBuffers& operator=(const CopyBuffers&) = delete;
  std::size_t bytes;
  unsigned char* from;
  unsigned char* to;
};

void RunPlainCopy(benchmark::State& state, bool parallel) {
  Mesh mesh;
  vorn_test::FillAllChannels(mesh, BenchShape(static_cast<int>(state.range(0))));
  CopyBuffers b(vorn_test::ChannelBytes(mesh, MeshChannelAll));
  // Pieces of 256 KiB: as many as the parallel copy has work for.
  constexpr std::size_t kPiece = 256 * 1024;
  const std::size_t pieces = (b.bytes + kPiece - 1) / kPiece;
  for (auto _ : state) {
    if (parallel) {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pieces), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          const std::size_t at = i * kPiece;
          std::memcpy(b.to + at, b.from + at, std::min(kPiece, b.bytes - at));
        }
      });
    } else {
      std::memcpy(b.to, b.from, b.bytes);
    }
    benchmark::DoNotOptimize(b.to);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.bytes));
  state.counters["MiB"] = static_cast<double>(b.bytes) / (1024.0 * 1024.0);
}

// The baseline of the serial copy.
void BM_PlainCopySameBytes(benchmark::State& state) { RunPlainCopy(state, false); }
// The baseline of the parallel copy.
void BM_ParallelMemcpySameBytes(benchmark::State& state) { RunPlainCopy(state, true); }

BENCHMARK(BM_NewAndCopyAllChannels)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewAndCopyAllChannelsSerial)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopySameBytes)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParallelMemcpySameBytes)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
