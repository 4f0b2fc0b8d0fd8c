// MeshDelta::Save and MeshDelta::Load through the chunk file streams, against
// writing and reading the same number of bytes with plain stdio
// (bench_files.h). The delta edits the geodesic sphere of 1,003,520 faces
// (501,762 vertices): it moves every vertex, remaps every tenth face,
// changes the smoothing of every fifth, deletes every tenth vertex and face,
// creates 10^5 faces and holds replacement data of one vertex-data channel
// and a map channel. Loading goes into the same delta each time, as a scene
// reloaded into existing objects.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_meshes.h"
#include "chunk_file.h"
#include "mesh.h"
#include "mesh_delta.h"

namespace {

using vorn_bench::TempPath;

// The delta of the sphere, recorded once.
const MeshDelta* SphereDelta(benchmark::State& state) {
  static std::unique_ptr<MeshDelta> delta;
  if (delta) return delta.get();
  const Mesh* mesh = vorn_bench::SetUp(state, "sphere");
  if (mesh == nullptr) return nullptr;
  auto d = std::make_unique<MeshDelta>(*mesh);
  const int nv = mesh->numVerts;
  const int nf = mesh->numFaces;
  std::vector<VertMove> moves(static_cast<std::size_t>(nv));
  for (int i = 0; i < nv; ++i) moves[static_cast<std::size_t>(i)] = VertMove{static_cast<DWORD>(i), Point3(0.001f * (i % 7), 0, 0.5f)};
  d->Move(moves.data(), nv);
  for (int f = 0; f < nf; f += 10) {
    const DWORD v[3] = {static_cast<DWORD>(f % nv), 0, 0};
    d->FRemap(static_cast<DWORD>(f), 0x1, v);
  }
  std::vector<FaceSmooth> smooth;
  for (int f = 0; f < nf; f += 5) smooth.push_back(FaceSmooth{static_cast<DWORD>(f), 0xF, 0x2});
  d->FSmooth(smooth.data(), static_cast<int>(smooth.size()));
  std::vector<Face> created(100000);
  for (std::size_t k = 0; k < created.size(); ++k)
    created[k] = Face{{static_cast<DWORD>(k), static_cast<DWORD>(k + 1), static_cast<DWORD>(k + 2)}, 1, FaceEdgeVisAll};
  d->FCreate(created.data(), static_cast<int>(created.size()));
  d->AddMap(1);
  d->AddVertexData(1);
  BitArray verts(nv);
  for (int i = 0; i < nv; i += 10) verts.Set(i);
  d->VDelete(verts);
  BitArray faces(nf);
  for (int f = 0; f < nf; f += 10) faces.Set(f);
  d->FDelete(faces);
  delta = std::move(d);
  return delta.get();
}

// Saves the delta to `path` once and answers the file's size (0 on failure).
std::uintmax_t SavedSize(benchmark::State& state, const std::string& path) {
  const MeshDelta* d = SphereDelta(state);
  if (d == nullptr) return 0;
  ChunkFileSave save;
  if (save.Open(path) != IO_OK || d->Save(&save) != IO_OK || save.Close() != IO_OK) return 0;
  return std::filesystem::file_size(path);
}

void BM_DeltaSave(benchmark::State& state) {
  const std::string path = TempPath("dsave");
  const std::uintmax_t size = SavedSize(state, path);
  const MeshDelta* d = SphereDelta(state);
  if (size == 0 || d == nullptr) return state.SkipWithError("save failed");
  for (auto _ : state) {
    ChunkFileSave save;
    if (save.Open(path) != IO_OK || d->Save(&save) != IO_OK || save.Close() != IO_OK) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::filesystem::remove(path);
}

void BM_DeltaLoad(benchmark::State& state) {
  const std::string path = TempPath("dload");
  const std::uintmax_t size = SavedSize(state, path);
  if (size == 0) return state.SkipWithError("save failed");
  MeshDelta d;
  for (auto _ : state) {
    ChunkFileLoad load;
    if (load.Open(path) != IO_OK || d.Load(&load) != IO_OK) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::filesystem::remove(path);
}

void BM_DeltaPlainWrite(benchmark::State& state) {
  const std::string path = TempPath("dplainw");
  vorn_bench::PlainWrite(state, path, SavedSize(state, path));
}

void BM_DeltaPlainRead(benchmark::State& state) {
  const std::string path = TempPath("dplainr");
  vorn_bench::PlainRead(state, path, SavedSize(state, path), false);
}

}  // namespace

BENCHMARK(BM_DeltaSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaPlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaPlainRead)->Unit(benchmark::kMillisecond);
