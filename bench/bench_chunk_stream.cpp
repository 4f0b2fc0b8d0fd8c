// Throughput of the file-backed chunk stream against a plain buffered
// std::FILE write and read of the same payload, written and read in 64 KiB
// pieces on both sides. The chunk stream frames the payload either as 64 KiB
// chunks or as one chunk. Files live in a private temp directory that is
// removed at exit; reads come from the page cache, so the figures compare the
// layers' own costs, not the disk.
#include "chunk_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kMiB = 1024 * 1024;
constexpr USHORT kChunkId = 0x0A01;

// The private directory for this run, removed when the program ends.
class BenchDir {
 public:
  BenchDir() {
    dir_ = fs::temp_directory_path() / ("vorn_bench_chunk_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

BenchDir& Dir() {
  static BenchDir dir;
  return dir;
}

const std::vector<std::uint8_t>& Piece() {
  static const std::vector<std::uint8_t> piece = [] {
    std::vector<std::uint8_t> p(kPiece);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return p;
  }();
  return piece;
}

// Writes `payload` bytes as chunks of `chunk` bytes (0: one chunk), in
// kPiece-sized Write calls. False on any stream error.
bool WriteChunkFile(const std::string& path, std::size_t payload, std::size_t chunk) {
  ChunkFileSave save;
  if (save.Open(path) != IO_OK) return false;
  const std::size_t per_chunk = chunk ? chunk : payload;
  for (std::size_t done = 0; done < payload;) {
    save.BeginChunk(kChunkId);
    const std::size_t end = std::min(payload, done + per_chunk);
    for (; done < end; done += kPiece) {
      const auto n = static_cast<ULONG>(std::min(kPiece, end - done));
      if (save.Write(Piece().data(), n, nullptr) != IO_OK) return false;
    }
    save.EndChunk();
  }
  return save.Close() == IO_OK;
}

bool WritePlainFile(const std::string& path, std::size_t payload) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < payload; done += kPiece) {
    const std::size_t n = std::min(kPiece, payload - done);
    ok = std::fwrite(Piece().data(), 1, n, f) == n;
  }
  return std::fclose(f) == 0 && ok;
}

void BM_ChunkStreamWrite(benchmark::State& state) {
  const std::size_t payload = static_cast<std::size_t>(state.range(0)) * kMiB;
  const std::size_t chunk = static_cast<std::size_t>(state.range(1));
  const std::string path = Dir().File("chunk_write.bin");
  for (auto _ : state) {
    if (!WriteChunkFile(path, payload, chunk)) {
      state.SkipWithError("chunk stream write failed");
      break;
    }
  }
  fs::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload));
}

void BM_PlainFileWrite(benchmark::State& state) {
  const std::size_t payload = static_cast<std::size_t>(state.range(0)) * kMiB;
  const std::string path = Dir().File("plain_write.bin");
  for (auto _ : state) {
    if (!WritePlainFile(path, payload)) {
      state.SkipWithError("plain write failed");
      break;
    }
  }
  fs::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload));
}

void BM_ChunkStreamRead(benchmark::State& state) {
  const std::size_t payload = static_cast<std::size_t>(state.range(0)) * kMiB;
  const std::size_t chunk = static_cast<std::size_t>(state.range(1));
  const std::string path = Dir().File("chunk_read.bin");
  if (!WriteChunkFile(path, payload, chunk)) {
    state.SkipWithError("cannot prepare the file");
    return;
  }
  std::vector<std::uint8_t> dst(kPiece);
  for (auto _ : state) {
    ChunkFileLoad load;
    std::size_t total = 0;
    bool ok = load.Open(path) == IO_OK;
    while (ok && load.OpenChunk() == IO_OK) {
      while (ok && load.RemainingInChunk() > 0) {
        const auto n = static_cast<ULONG>(std::min<ULONG64>(kPiece, load.RemainingInChunk()));
        ok = load.Read(dst.data(), n, nullptr) == IO_OK;
        benchmark::DoNotOptimize(dst.data());
        total += n;
      }
      ok = ok && load.CloseChunk() == IO_OK;
    }
    if (!ok || total != payload) {
      state.SkipWithError("chunk stream read failed");
      break;
    }
  }
  fs::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload));
}

void BM_PlainFileRead(benchmark::State& state) {
  const std::size_t payload = static_cast<std::size_t>(state.range(0)) * kMiB;
  const std::string path = Dir().File("plain_read.bin");
  if (!WritePlainFile(path, payload)) {
    state.SkipWithError("cannot prepare the file");
    return;
  }
  std::vector<std::uint8_t> dst(kPiece);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t total = 0;
    if (f) {
      std::size_t n;
      while ((n = std::fread(dst.data(), 1, kPiece, f)) > 0) {
        benchmark::DoNotOptimize(dst.data());
        total += n;
      }
      std::fclose(f);
    }
    if (total != payload) {
      state.SkipWithError("plain read failed");
      break;
    }
  }
  fs::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload));
}

// Arguments: payload in MiB, chunk size in bytes (0: the payload as one chunk).
void ChunkArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"MiB", "chunk"});
  for (int mib : {1, 16, 64})
    for (int chunk : {static_cast<int>(kPiece), 0}) b->Args({mib, chunk});
  b->Unit(benchmark::kMillisecond);
}

void PlainArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"MiB"});
  for (int mib : {1, 16, 64}) b->Args({mib});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlainFileWrite)->Apply(PlainArgs);
BENCHMARK(BM_ChunkStreamWrite)->Apply(ChunkArgs);
BENCHMARK(BM_PlainFileRead)->Apply(PlainArgs);
BENCHMARK(BM_ChunkStreamRead)->Apply(ChunkArgs);

}  // namespace
