// Mesh::Save and Mesh::Load through the chunk file streams, against writing
// and reading the same number of bytes with plain stdio. Meshes of 10^5 and
// 10^6 faces (a grid of quads) with two map channels.
//
// The read baselines read into page-aligned buffers (the kernel copies into
// a buffer at a page offset several times slower, which would make the
// baseline, not the load, look slow). The fresh variants make a new mesh (a
// new buffer) per iteration from the host heap, after one untimed round, so
// that they measure the steady state of the allocator rather than whatever
// the benchmarks before them left behind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "chunk_file.h"
#include "heap.h"
#include "mesh.h"

namespace {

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

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("vorn_bench_") + name + "_" + std::to_string(::getpid()))).string();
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

// The baseline: the same byte count written with one fwrite.
void BM_PlainWrite(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  const std::string path = TempPath("plainw");
  const std::vector<char> bytes(SavedSize(faces, path), 1);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      state.SkipWithError("write failed");
      break;
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  std::filesystem::remove(path);
}

// A page-aligned buffer from the host heap, as large arrays of a mesh are.
struct PageBuffer {
  explicit PageBuffer(std::size_t n)
      : bytes(static_cast<char*>(VornHeapOperators::operator new(n, std::align_val_t{4096}))) {}
  ~PageBuffer() { VornHeapOperators::operator delete(bytes, std::align_val_t{4096}); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  char* bytes;
};

bool ReadWhole(const std::string& path, char* buf, std::uintmax_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const bool ok = std::fread(buf, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

// The baselines: the same byte count read with one fread, into a
// page-aligned buffer kept across reads (as BM_MeshLoad reuses the mesh's
// arrays) or into a new one per read (as BM_MeshLoadFresh allocates them).
void PlainRead(benchmark::State& state, bool fresh) {
  const int faces = static_cast<int>(state.range(0));
  const std::string path = TempPath(fresh ? "plainfresh" : "plainr");
  const std::uintmax_t size = SavedSize(faces, path);
  PageBuffer kept(size);
  if (!ReadWhole(path, kept.bytes, size)) state.SkipWithError("read failed");
  for (auto _ : state) {
    std::unique_ptr<PageBuffer> own(fresh ? new PageBuffer(size) : nullptr);
    char* buf = fresh ? own->bytes : kept.bytes;
    if (!ReadWhole(path, buf, size)) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::filesystem::remove(path);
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
