#include "chunk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "little_endian.h"

using VornSDK::GetLE16;
using VornSDK::GetLE32;
using VornSDK::GetLE64;
using VornSDK::PutLE16;
using VornSDK::PutLE32;
using VornSDK::PutLE64;

namespace {

// A begun chunk carries this length until EndChunk patches it, and a stream's
// header until Finish does. No reader can accept it (no stream is that long),
// so an unfinished chunk or stream is refused.
constexpr std::uint64_t kPlaceholderLength = ~std::uint64_t{0};

// Where a version-2 header keeps the stream's stated length.
constexpr std::uint64_t kStatedLengthOffset = 16;

// Size of the file writer's buffer and of the file reader's window.
constexpr std::size_t kFileBufferSize = 64 * 1024;

// Moves `n` bytes through repeated calls of io(done), each of which moves
// some of the bytes from `done` on and answers how many, as read, write,
// pread and pwrite do. A call interrupted by a signal is made again. Answers
// the bytes moved: fewer than `n` when a call moved none (the file ended),
// -1 when a call failed.
template <class Io>
ssize_t TransferFully(std::size_t n, Io io) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = io(done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// Reads until `n` bytes arrived or the file ended; the count read, or -1 on an
// error. pread never moves the descriptor's position.
ssize_t PreadFull(int fd, std::uint8_t* dst, std::size_t n, std::uint64_t offset) {
  return TransferFully(
      n, [&](std::size_t done) { return ::pread(fd, dst + done, n - done, static_cast<off_t>(offset + done)); });
}

}  // namespace

// ---------------------------------------------------------------------------
// ChunkSaveStream

void ChunkSaveStream::ResetStream() {
  open_.clear();
  size_ = 0;
  started_ = false;
  finished_ = false;
  failed_ = false;
  error_ = "";
}

bool ChunkSaveStream::StartStream() {
  ResetStream();
  started_ = true;
  std::uint8_t header[kChunkFileHeaderSize];
  std::memcpy(header, kChunkFileMagic, sizeof kChunkFileMagic);
  PutLE32(header + 8, kChunkFileVersion);
  PutLE32(header + 12, 0);
  PutLE64(header + kStatedLengthOffset, kPlaceholderLength);
  if (!Append(header, sizeof header)) {
    Fail("cannot write the stream header");
    return false;
  }
  size_ = sizeof header;
  return true;
}

IOResult ChunkSaveStream::Finish() {
  if (finished_) return IO_OK;
  if (!started_ || failed_) return IO_ERROR;
  // The length is stated only for a stream that holds everything its writer
  // began: a chunk left open means a saver stopped half way.
  if (!open_.empty()) {
    Fail("Finish with chunks still open");
    return IO_ERROR;
  }
  std::uint8_t length[8];
  PutLE64(length, size_);
  if (!Patch(kStatedLengthOffset, length)) {
    Fail("cannot write the stream length");
    return IO_ERROR;
  }
  finished_ = true;
  started_ = false;
  return IO_OK;
}

void ChunkSaveStream::Fail(const char* why) {
  if (failed_) return;
  failed_ = true;
  error_ = why;
}

void ChunkSaveStream::BeginChunk(USHORT id) {
  if (!started_ || failed_) return;
  if (open_.size() >= kChunkMaxDepth) {
    Fail("chunks nested deeper than kChunkMaxDepth");
    return;
  }
  try {
    open_.push_back(size_);
  } catch (const std::exception&) {
    Fail("out of memory for the chunk stack");
    return;
  }
  std::uint8_t header[kChunkHeaderSize];
  PutLE16(header, id);
  PutLE64(header + 2, kPlaceholderLength);
  if (!Append(header, sizeof header)) {
    open_.pop_back();
    Fail("cannot write a chunk header");
    return;
  }
  size_ += sizeof header;
}

void ChunkSaveStream::EndChunk() {
  if (!started_ || failed_ || open_.empty()) return;
  const std::uint64_t header = open_.back();
  open_.pop_back();
  std::uint8_t length[8];
  PutLE64(length, size_ - header - kChunkHeaderSize);
  if (!Patch(header + 2, length)) Fail("cannot patch a chunk length");
}

IOResult ChunkSaveStream::Write(const void* buf, ULONG nbytes, ULONG* nwritten) {
  if (nwritten) *nwritten = 0;
  if (!started_ || failed_) return IO_ERROR;
  // Bytes outside a chunk would break the format, and dropping them silently
  // would leave a stream without data its writer meant it to hold.
  if (open_.empty()) {
    Fail("Write with no chunk open");
    return IO_ERROR;
  }
  if (nbytes == 0) return IO_OK;
  if (buf == nullptr) {
    Fail("Write from a null buffer");
    return IO_ERROR;
  }
  if (!Append(static_cast<const std::uint8_t*>(buf), nbytes)) {
    Fail("cannot write chunk data");
    return IO_ERROR;
  }
  size_ += nbytes;
  if (nwritten) *nwritten = nbytes;
  return IO_OK;
}

// ---------------------------------------------------------------------------
// ChunkLoadStream

void ChunkLoadStream::StopStream() {
  open_.clear();
  total_ = 0;
  body_ = 0;
  pos_ = 0;
  version_ = 0;
  started_ = false;
  broken_ = false;
}

IOResult ChunkLoadStream::Refuse(const char* why) {
  error_ = why;
  return IO_ERROR;
}

IOResult ChunkLoadStream::StartStream(std::uint64_t total) {
  StopStream();
  error_ = "";
  if (total < kChunkFileHeaderSizeV1) return Refuse("stream shorter than its header");
  std::uint8_t header[kChunkFileHeaderSize];
  if (!Fetch(0, header, kChunkFileHeaderSizeV1)) return Refuse("cannot read the stream header");
  if (std::memcmp(header, kChunkFileMagic, sizeof kChunkFileMagic) != 0)
    return Refuse("not a chunk stream: wrong magic");
  const std::uint32_t version = GetLE32(header + 8);
  if (version > kChunkFileVersion) return Refuse("stream of a newer format version");
  if (version < 1) return Refuse("stream of an invalid format version");
  if (GetLE32(header + 12) != 0) return Refuse("reserved header field is not zero");
  std::uint64_t body = kChunkFileHeaderSizeV1;
  if (version >= 2) {
    // Judged before any chunk is opened: a loader never sees a stream that
    // lost its end or gained bytes after it, even one cut between chunks.
    if (total < kChunkFileHeaderSize) return Refuse("stream shorter than its header");
    if (!Fetch(kChunkFileHeaderSizeV1, header + kChunkFileHeaderSizeV1,
               kChunkFileHeaderSize - kChunkFileHeaderSizeV1))
      return Refuse("cannot read the stream header");
    const std::uint64_t stated = GetLE64(header + kStatedLengthOffset);
    if (stated == kPlaceholderLength) return Refuse("stream was never finished");
    if (total < stated) return Refuse("stream shorter than its stated length");
    if (total > stated) return Refuse("stream longer than its stated length");
    body = kChunkFileHeaderSize;
  }
  total_ = total;
  body_ = body;
  pos_ = body;
  version_ = version;
  started_ = true;
  return IO_OK;
}

IOResult ChunkLoadStream::OpenChunk() {
  if (!started_) return Refuse("no stream is open");
  if (broken_) return Refuse("the stream could not be read");
  const std::uint64_t end = LevelEnd();
  if (pos_ == end) return IO_END;
  // pos_ never passes the level's end, so end - pos_ cannot wrap.
  if (end - pos_ < kChunkHeaderSize) return Refuse("chunk header cut short");
  if (open_.size() >= kChunkMaxDepth) return Refuse("chunks nested deeper than kChunkMaxDepth");
  std::uint8_t header[kChunkHeaderSize];
  if (!Fetch(pos_, header, sizeof header)) {
    broken_ = true;
    return Refuse("cannot read a chunk header");
  }
  const std::uint64_t length = GetLE64(header + 2);
  if (length > end - pos_ - kChunkHeaderSize) return Refuse("chunk length exceeds its parent");
  const std::uint64_t payload = pos_ + kChunkHeaderSize;
  try {
    open_.push_back(Open{payload + length, length, GetLE16(header)});
  } catch (const std::exception&) {
    return Refuse("out of memory for the chunk stack");
  }
  pos_ = payload;
  return IO_OK;
}

USHORT ChunkLoadStream::CurChunkID() { return open_.empty() ? USHORT{0} : open_.back().id; }

IOResult ChunkLoadStream::CloseChunk() {
  if (!started_) return Refuse("no stream is open");
  if (open_.empty()) return Refuse("CloseChunk with no chunk open");
  // Skipping is only a move of the position: the skipped bytes are never read.
  pos_ = open_.back().end;
  open_.pop_back();
  return IO_OK;
}

IOResult ChunkLoadStream::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  if (!started_) return Refuse("no stream is open");
  if (broken_) return Refuse("the stream could not be read");
  if (open_.empty()) return Refuse("Read with no chunk open");
  if (nbytes == 0) return IO_OK;
  if (buf == nullptr) return Refuse("Read into a null buffer");
  const std::uint64_t n = std::min<std::uint64_t>(nbytes, open_.back().end - pos_);
  if (n > 0 && !Fetch(pos_, buf, static_cast<std::size_t>(n))) {
    broken_ = true;
    return Refuse("cannot read chunk data");
  }
  pos_ += n;
  if (nread) *nread = static_cast<ULONG>(n);
  if (n < nbytes) return Refuse("read past the end of the chunk");
  return IO_OK;
}

ULONG64 ChunkLoadStream::CurChunkLength() {
  if (!started_) return 0;
  return open_.empty() ? total_ - body_ : open_.back().length;
}

ULONG64 ChunkLoadStream::RemainingInChunk() {
  if (!started_) return 0;
  return LevelEnd() - pos_;
}

// ---------------------------------------------------------------------------
// ChunkFileSave

ChunkFileSave::ChunkFileSave() { buf_.reserve(kFileBufferSize); }

ChunkFileSave::~ChunkFileSave() {
  // Only a finished stream is worth its last bytes; anything else is a save
  // that stopped half way and stays unfinished in the file.
  if (!IsOpen()) return;
  if (Finished()) Close();
  else CloseFile();
}

IOResult ChunkFileSave::Open(const std::string& path) {
  if (IsOpen()) return IO_ERROR;
  ResetStream();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fail("cannot create the file");
    return IO_ERROR;
  }
  fd_ = fd;
  buf_.clear();
  flushed_ = 0;
  if (!StartStream()) {
    Close();
    return IO_ERROR;
  }
  return IO_OK;
}

IOResult ChunkFileSave::Close() {
  if (!IsOpen()) return IO_ERROR;
  // A storage failure already lost bytes; flushing what is left would only
  // write a stream with a hole in it.
  const bool storage_ok = !Failed();
  if (Depth() > 0) Fail("Close with chunks still open");
  Finish();
  // A flush that fails part way leaves the file shorter than the length just
  // stated, so it is refused like any cut stream.
  if (storage_ok && !Flush()) Fail("cannot write the file");
  CloseFile();
  return Failed() ? IO_ERROR : IO_OK;
}

void ChunkFileSave::CloseFile() {
  // close can report a deferred write error (full disk on some file systems).
  if (::close(fd_) != 0 && errno != EINTR) Fail("cannot close the file");
  fd_ = -1;
  buf_.clear();
  StopStream();
}

bool ChunkFileSave::WriteAll(const std::uint8_t* data, std::size_t n) {
  return TransferFully(n, [&](std::size_t done) { return ::write(fd_, data + done, n - done); }) ==
         static_cast<ssize_t>(n);
}

bool ChunkFileSave::Flush() {
  if (buf_.empty()) return true;
  const bool ok = WriteAll(buf_.data(), buf_.size());
  if (ok) flushed_ += buf_.size();
  buf_.clear();
  return ok;
}

bool ChunkFileSave::Append(const std::uint8_t* data, std::size_t n) {
  if (n > kFileBufferSize - buf_.size() && !Flush()) return false;
  // A block at least as large as the buffer goes straight to the file; copying
  // it through the buffer would only cost a memcpy.
  if (n >= kFileBufferSize) {
    if (!WriteAll(data, n)) return false;
    flushed_ += n;
    return true;
  }
  // Fits in the reserved capacity, so this never allocates.
  buf_.insert(buf_.end(), data, data + n);
  return true;
}

bool ChunkFileSave::Patch(std::uint64_t offset, const std::uint8_t bytes[8]) {
  // A chunk header is appended whole (10 bytes never straddle a flush), so a
  // length field that starts in the buffer lies wholly in it.
  if (offset >= flushed_) {
    std::memcpy(buf_.data() + (offset - flushed_), bytes, 8);
    return true;
  }
  // The bytes straddle the buffer's start: put them all in the file first.
  if (offset + 8 > flushed_ && !Flush()) return false;
  return TransferFully(8, [&](std::size_t done) {
           return ::pwrite(fd_, bytes + done, 8 - done, static_cast<off_t>(offset + done));
         }) == 8;
}

// ---------------------------------------------------------------------------
// MemorySave

MemorySave::MemorySave() { StartStream(); }

IOResult MemorySave::Status() const { return Finished() && !Failed() ? IO_OK : IO_ERROR; }

bool MemorySave::Append(const std::uint8_t* data, std::size_t n) {
  try {
    bytes_.insert(bytes_.end(), data, data + n);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool MemorySave::Patch(std::uint64_t offset, const std::uint8_t bytes[8]) {
  std::memcpy(bytes_.data() + offset, bytes, 8);
  return true;
}

// ---------------------------------------------------------------------------
// ChunkFileLoad

ChunkFileLoad::ChunkFileLoad() : buf_(kFileBufferSize) {}

ChunkFileLoad::~ChunkFileLoad() { Close(); }

IOResult ChunkFileLoad::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refuse("cannot open the file");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return Refuse("not a readable regular file");
  }
  fd_ = fd;
  buf_start_ = 0;
  buf_len_ = 0;
  const IOResult r = StartStream(static_cast<std::uint64_t>(st.st_size));
  if (r != IO_OK) {
    ::close(fd_);
    fd_ = -1;
  }
  return r;
}

void ChunkFileLoad::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_len_ = 0;
  StopStream();
}

bool ChunkFileLoad::ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
  return PreadFull(fd_, dst, n, offset) == static_cast<ssize_t>(n);
}

bool ChunkFileLoad::Fetch(std::uint64_t offset, void* dst, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(dst);
  // Whatever of the request the window already holds is copied from it (a
  // header read usually brought in the start of the data that follows).
  if (offset >= buf_start_ && offset < buf_start_ + buf_len_) {
    const std::size_t have = std::min<std::uint64_t>(n, buf_start_ + buf_len_ - offset);
    std::memcpy(out, buf_.data() + (offset - buf_start_), have);
    out += have;
    offset += have;
    n -= have;
    if (n == 0) return true;
  }
  // The rest of a large request goes straight into the caller's memory rather
  // than through the window.
  if (n >= buf_.size() / 2) return ReadAt(offset, out, n);
  // Refill the window at the requested offset; a file that ends early (it
  // shrank since Open) gives fewer bytes than asked and fails the read.
  const ssize_t got = PreadFull(fd_, buf_.data(), buf_.size(), offset);
  if (got < 0 || static_cast<std::size_t>(got) < n) {
    buf_len_ = 0;
    return false;
  }
  buf_start_ = offset;
  buf_len_ = static_cast<std::size_t>(got);
  std::memcpy(out, buf_.data(), n);
  return true;
}

// ---------------------------------------------------------------------------
// MemoryLoad

IOResult MemoryLoad::Open(const void* data, std::size_t size) {
  StopStream();
  data_ = nullptr;
  size_ = 0;
  if (data == nullptr && size > 0) return Refuse("null data with a non-zero size");
  data_ = static_cast<const std::uint8_t*>(data);
  size_ = size;
  return StartStream(size);
}

bool MemoryLoad::Fetch(std::uint64_t offset, void* dst, std::size_t n) {
  std::memcpy(dst, data_ + offset, n);
  return true;
}
