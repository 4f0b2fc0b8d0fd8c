// Mesh::Save and Mesh::Load through the chunk file streams, against writing
// and reading the same number of bytes with plain stdio. Meshes of 10^5 and
// 10^6 faces (a grid of quads) with two map channels.
//
// The baselines are those of bench_files.h. The fresh variants make a new
// mesh (a new buffer) per iteration from the host heap, after one untimed
// round, so that they measure the steady state of the allocator rather than
// whatever the benchmarks before them left behind.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_files.h"
#include "chunk_file.h"
#include "mesh.h"

namespace {

using vorn_bench::TempPath;

// A grid of quads, two faces each, with map channels 1 and 2 holding one map
// vertex per mesh vertex.
void BuildGrid(Mesh& mesh, int faces) {
  const int quads = faces / 2;
  const int nx = faces >= 1000000 ? 1000 : 250;
  const int ny = quads / nx;
  mesh.setNumVerts((nx + 1) * (ny + 1));
  mesh.setNumFaces(2 * nx * ny);
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) mesh.verts[j * (nx + 1) + i] = Point3(static_cast<float>(i), static_cast<float>(j), 0.0f);
  int f = 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const DWORD a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      mesh.faces[f] = Face{{a, b, c}, 1, FaceEdgeVis0 | FaceEdgeVis1};
      mesh.faces[f + 1] = Face{{a, c, d}, 1, FaceEdgeVis1 | FaceEdgeVis2};
      f += 2;
    }
  }
  for (int mp = 1; mp <= 2; ++mp) {
    mesh.setMapSupport(mp, 1);
    mesh.MakeMapPlanar(mp);
  }
}

Mesh& GridMesh(int faces) {
  static std::unique_ptr<Mesh> meshes[2];
  std::unique_ptr<Mesh>& m = meshes[faces >= 1000000 ? 1 : 0];
  if (!m) {
    m = std::make_unique<Mesh>();
    BuildGrid(*m, faces);
  }
  return *m;
}

// Saves the grid once and answers the file's size.
std::uintmax_t SavedSize(int faces, const std::string& path) {
  ChunkFileSave save;
  save.Open(path);
  GridMesh(faces).Save(&save);
  save.Close();
  return std::filesystem::file_size(path);
}

void BM_MeshSave(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  Mesh& mesh = GridMesh(faces);
  const std::string path = TempPath("save");
  for (auto _ : state) {
    ChunkFileSave save;
    if (save.Open(path) != IO_OK || mesh.Save(&save) != IO_OK || save.Close() != IO_OK) {
      state.SkipWithError("save failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}

void BM_MeshLoad(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  const std::string path = TempPath("load");
  const std::uintmax_t size = SavedSize(faces, path);
  Mesh mesh;
  for (auto _ : state) {
    ChunkFileLoad load;
    // Loading into the same mesh each time: its arrays already have the
    // right size, as in a scene reloaded into existing objects.
    if (load.Open(path) != IO_OK || mesh.Load(&load) != IO_OK) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::filesystem::remove(path);
}

bool LoadFresh(const std::string& path) {
  Mesh mesh;
  ChunkFileLoad load;
  return load.Open(path) == IO_OK && mesh.Load(&load) == IO_OK;
}

void BM_MeshLoadFresh(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  const std::string path = TempPath("fresh");
  const std::uintmax_t size = SavedSize(faces, path);
  if (!LoadFresh(path)) state.SkipWithError("load failed");
  for (auto _ : state) {
    if (!LoadFresh(path)) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::filesystem::remove(path);
}

// The baselines for the grid's saved size.
void BM_PlainWrite(benchmark::State& state) {
  const std::string path = TempPath("plainw");
  vorn_bench::PlainWrite(state, path, SavedSize(static_cast<int>(state.range(0)), path));
}

void PlainRead(benchmark::State& state, bool fresh) {
  const std::string path = TempPath(fresh ? "plainfresh" : "plainr");
  vorn_bench::PlainRead(state, path, SavedSize(static_cast<int>(state.range(0)), path), fresh);
}

void BM_PlainRead(benchmark::State& state) { PlainRead(state, false); }
void BM_PlainReadFresh(benchmark::State& state) { PlainRead(state, true); }

}  // namespace

BENCHMARK(BM_MeshSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoadFresh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadFresh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
