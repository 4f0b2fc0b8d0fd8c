// What the benchmarks of the savers and loaders share: temporary file names
// and the baselines they are measured against, writing and reading the same
// number of bytes with plain stdio.
//
// The read baselines read into page-aligned buffers (the kernel copies into
// a buffer at a page offset several times slower, which would make the
// baseline, not the load, look slow), kept across reads or made afresh per
// read from the host heap.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "heap.h"

namespace vorn_bench {

// A file name of this process in the temporary directory.
inline std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("vorn_bench_") + name + "_" + std::to_string(::getpid()))).string();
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

inline bool ReadWhole(const std::string& path, char* buf, std::uintmax_t size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const bool ok = std::fread(buf, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

// The write baseline: `size` bytes written to `path` with one fwrite per
// iteration; the file is removed afterwards.
inline void PlainWrite(benchmark::State& state, const std::string& path, std::uintmax_t size) {
  const std::vector<char> bytes(size, 1);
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

// The read baseline: the `size` bytes of the file at `path` read with one
// fread per iteration, into a buffer kept across reads or, with `fresh`,
// into a new one per read; the file is removed afterwards.
inline void PlainRead(benchmark::State& state, const std::string& path, std::uintmax_t size, bool fresh) {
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

}  // namespace vorn_bench
