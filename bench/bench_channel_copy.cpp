// Private copies of all channels of a mesh (NewAndCopyChannelData with
// MeshChannelAll) against one plain memcpy of the same number of bytes.
//
// The mesh has N faces, N/2 vertices with vertex flags and two vertex-data
// channels, face, edge, vertex and hidden sets, a visible-edge list of N/2
// entries, vertex colours and three texture maps (N/2 map vertices and N map
// faces each). Each NewAndCopy iteration allocates and fills the copies and
// releases the blocks they replace, as a mesh does that copies channels it
// shares before writing them. The copy runs as parallel tasks; the serial
// variant pins the task scheduler to one thread to show what that buys.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <tbb/global_control.h>

#include "tests/support/channel_fixtures.h"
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

void BM_PlainCopySameBytes(benchmark::State& state) {
  Mesh mesh;
  vorn_test::FillAllChannels(mesh, BenchShape(static_cast<int>(state.range(0))));
  const std::size_t bytes = vorn_test::ChannelBytes(mesh, MeshChannelAll);
  // Both buffers are written once first, so the loop measures copying, not
  // first-touch page faults.
  std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_NewAndCopyAllChannels)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewAndCopyAllChannelsSerial)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopySameBytes)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
