// Chunk streams on files and in memory: the concrete ISave/ILoad pairs.
//
// Byte layout (format version 2, the one written). Every integer is
// little-endian, whatever the byte order of the machine that writes or reads
// it.
//
//   offset  size  field
//   0       8     magic, the ASCII bytes "VORNCHNK"
//   8       4     uint32 format version, 2
//   12      4     uint32 reserved, 0
//   16      8     uint64 stated length: the whole stream's size in bytes, this
//                 header included
//   24      ...   a sequence of top-level chunks, up to the end of the stream
//
// A chunk is
//
//   0       2     uint16 id
//   2       8     uint64 payload length L
//   10      L     payload: raw bytes and/or nested chunks, in the order the
//                 writer chose
//
// Nothing else lies between chunks and the stream ends exactly where its last
// top-level chunk ends. A chunk's payload never reaches past its parent's.
//
// A chunk that was begun but never ended, and a stream that was never
// finished, keep the placeholder length 0xFFFFFFFFFFFFFFFF, which no reader
// accepts. The stated length is filled in only when the writer is told the
// save is complete (ChunkSaveStream::Finish, ChunkFileSave::Close), so a save
// that failed or was abandoned leaves a stream that every reader refuses.
//
// A reader compares the stated length with the size of the stream it was given
// before it opens any chunk: a stream cut anywhere (between two top-level
// chunks too) or followed by stray bytes is refused as a whole. Within the
// stream every length is checked against its parent, so a stream whose stated
// length was forged is still refused at the first chunk that overruns.
//
// Version 1 (still read, no longer written) has a 16-byte header: magic,
// version 1, reserved 0, and no stated length; its chunks start at offset 16.
// It keeps no count of what was saved, so a version-1 stream cut exactly
// between two top-level chunks reads as a valid, shorter stream. A reader
// refuses any version above 2.
//
// Nesting is limited to kChunkMaxDepth open chunks, on both sides, so that a
// hostile stream cannot make a reader's chunk stack grow without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chunk_io.h"

// The first 8 bytes of every stream.
inline constexpr char kChunkFileMagic[8] = {'V', 'O', 'R', 'N', 'C', 'H', 'N', 'K'};
// The format version written, and the highest one read.
inline constexpr std::uint32_t kChunkFileVersion = 2;
// Bytes of the stream header written (version 2), of a version-1 header, and of
// each chunk header.
inline constexpr std::size_t kChunkFileHeaderSize = 24;
inline constexpr std::size_t kChunkFileHeaderSizeV1 = 16;
inline constexpr std::size_t kChunkHeaderSize = 10;
// Most chunks open at once, in writers and readers alike.
inline constexpr std::size_t kChunkMaxDepth = 1024;

// The chunk bookkeeping shared by the file and memory writers. The derived
// class supplies the storage; this class lays out the bytes.
//
// Errors are sticky: once a write is refused (storage failure, a Write with no
// chunk open, a null buffer with a non-zero count, nesting beyond
// kChunkMaxDepth) every later BeginChunk/EndChunk does nothing and every Write
// answers IO_ERROR with 0 bytes accepted, because the stream no longer holds
// what the caller meant to write. A failed stream is never finished.
//
// The owner of the stream (not the savers that write into it) says when the
// save is complete, with Finish. Until then the header states no length and
// the stream is refused by every reader.
class ChunkSaveStream : public ISave {
 public:
  ChunkSaveStream(const ChunkSaveStream&) = delete;
  ChunkSaveStream& operator=(const ChunkSaveStream&) = delete;

  // Writes a chunk header with a placeholder length; EndChunk fills it in.
  void BeginChunk(USHORT id) override;
  // Patches the innermost chunk's length; does nothing when none is open.
  void EndChunk() override;
  // Appends to the innermost open chunk. `buf` may be null only when `nbytes`
  // is 0. Answers IO_ERROR (and accepts nothing) when no chunk is open, the
  // stream is not started or already failed, or the bytes cannot be stored.
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwritten) override;

  // Ends the stream: states its total length in the header. Afterwards the
  // stream takes nothing more (BeginChunk/EndChunk do nothing, Write answers
  // IO_ERROR) and its bytes are a complete stream. IO_OK on success and on a
  // second call; IO_ERROR, leaving the length unstated, when no stream was
  // started, a write was refused, or a chunk is still open (the stream is then
  // put in error).
  IOResult Finish();

  // Number of chunks begun and not yet ended.
  std::size_t Depth() const { return open_.size(); }
  // True once Finish succeeded.
  bool Finished() const { return finished_; }
  // True once a write was refused (see above).
  bool Failed() const { return failed_; }
  // Why the stream failed, or an empty string while it has not.
  const char* LastError() const { return error_; }

 protected:
  ChunkSaveStream() = default;

  // Forgets any previous stream and its error; the stream is not started.
  void ResetStream();
  // Resets, then writes the stream header; false (and failed) when the header
  // cannot be stored.
  bool StartStream();
  // Leaves the stream not started: writes are refused until StartStream.
  // Finished() keeps its answer.
  void StopStream() { started_ = false; }
  // Puts the stream in error with a reason (a string literal), keeping the
  // first reason given.
  void Fail(const char* why);

  // Appends `n` bytes (`data` non-null when n > 0) at the end of the stream.
  virtual bool Append(const std::uint8_t* data, std::size_t n) = 0;
  // Overwrites 8 already appended bytes at absolute `offset`.
  virtual bool Patch(std::uint64_t offset, const std::uint8_t bytes[8]) = 0;

 private:
  std::vector<std::uint64_t> open_;  // absolute offsets of open chunk headers
  std::uint64_t size_ = 0;           // bytes appended so far
  bool started_ = false;
  bool finished_ = false;
  bool failed_ = false;
  const char* error_ = "";
};

// The chunk walking shared by the file and memory readers. The derived class
// supplies random access to the stream's bytes; this class checks every header
// against the bytes its parent (or the stream) really holds before it trusts
// the length, so a corrupted or truncated stream is refused with IO_ERROR and
// nothing is ever allocated from a length read from the stream.
//
// A version-2 stream is accepted only when its stated length is the size it
// was given (see the layout above); a version-1 stream is read as it always
// was.
//
// At the top level (no chunk open) Read answers IO_ERROR and CloseChunk answers
// IO_ERROR; CurChunkLength answers the bytes after the stream header and
// RemainingInChunk the top-level bytes not yet passed. A failed OpenChunk
// leaves the position where it was, so calling it again answers the same. A
// failure of the storage itself (an I/O error, a file that shrank since Open)
// is sticky: every later OpenChunk and Read answers IO_ERROR.
class ChunkLoadStream : public ILoad {
 public:
  ChunkLoadStream(const ChunkLoadStream&) = delete;
  ChunkLoadStream& operator=(const ChunkLoadStream&) = delete;

  // IO_OK when a chunk was opened, IO_END when the current level is exhausted,
  // IO_ERROR when the header is cut short, its length exceeds what the parent
  // holds, nesting would pass kChunkMaxDepth, or no stream is open.
  IOResult OpenChunk() override;
  // Id of the innermost open chunk; 0 when none is open.
  USHORT CurChunkID() override;
  // Skips the rest of the innermost chunk and leaves it; IO_ERROR when none is
  // open.
  IOResult CloseChunk() override;
  // Copies min(nbytes, RemainingInChunk()) bytes into `buf` and reports that
  // count in `nread` (may be null); IO_ERROR when that is fewer than asked,
  // when no chunk is open, or when `buf` is null with a non-zero count (then
  // nothing is copied).
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;
  // Payload length of the innermost open chunk; 0 when no stream is open.
  ULONG64 CurChunkLength() override;
  // Unread payload bytes of the innermost open chunk; 0 when no stream is open.
  ULONG64 RemainingInChunk() override;

  // Number of chunks currently open.
  std::size_t Depth() const { return open_.size(); }
  // Format version of the open stream (1 or 2); 0 when none is open.
  std::uint32_t FormatVersion() const { return started_ ? version_ : 0; }
  // Why the last refused operation was refused (empty when none was).
  const char* LastError() const { return error_; }

 protected:
  ChunkLoadStream() = default;

  // Checks the header of a stream of `total` bytes and positions the reader at
  // its first top-level chunk. IO_ERROR for a short, foreign or newer-version
  // stream, and for a version-2 stream that was never finished or whose size
  // is not its stated length; the reader then stays not started.
  IOResult StartStream(std::uint64_t total);
  // Forgets the stream; every operation then answers IO_ERROR.
  void StopStream();
  // Records the reason (a string literal) of a refusal and answers IO_ERROR.
  IOResult Refuse(const char* why);

  // Copies exactly `n` bytes at absolute `offset` into `dst`. Called only with
  // offset + n <= total and n > 0. False on a storage failure.
  virtual bool Fetch(std::uint64_t offset, void* dst, std::size_t n) = 0;

 private:
  struct Open {
    std::uint64_t end;     // absolute offset just past the payload
    std::uint64_t length;  // payload length
    USHORT id;
  };
  std::uint64_t LevelEnd() const { return open_.empty() ? total_ : open_.back().end; }

  std::vector<Open> open_;
  std::uint64_t total_ = 0;
  std::uint64_t body_ = 0;  // offset of the first top-level chunk
  std::uint64_t pos_ = 0;
  std::uint32_t version_ = 0;
  bool started_ = false;
  bool broken_ = false;  // a Fetch failed: the storage can no longer be trusted
  const char* error_ = "";
};

// Writes a chunk stream to a file, through a fixed 64 KiB buffer. A length
// whose header has already left the buffer is patched in place in the file.
// Close finishes the stream; a writer destroyed without Close leaves the file
// unfinished, so a save abandoned half way (an exception, an early return) is
// refused by every reader.
class ChunkFileSave final : public ChunkSaveStream {
 public:
  ChunkFileSave();
  // Closes the file if still open. Unless Finish already succeeded, the stream
  // is left unfinished and the buffered bytes are dropped.
  ~ChunkFileSave() override;

  // Creates (or truncates) the file at `path` and writes the stream header.
  // IO_ERROR when the file cannot be created or written, or when a file is
  // already open (that one is left untouched).
  IOResult Open(const std::string& path);
  // Finishes the stream, flushes and closes the file. IO_ERROR when no file
  // was open, when chunks are still open or any write since Open failed (the
  // file is closed all the same and stays unfinished, so unreadable), or when
  // the last bytes cannot be written.
  IOResult Close();
  bool IsOpen() const { return fd_ >= 0; }

 protected:
  bool Append(const std::uint8_t* data, std::size_t n) override;
  bool Patch(std::uint64_t offset, const std::uint8_t bytes[8]) override;

 private:
  bool Flush();
  bool WriteAll(const std::uint8_t* data, std::size_t n);
  void CloseFile();

  int fd_ = -1;
  std::vector<std::uint8_t> buf_;  // pending bytes, starting at file offset flushed_
  std::uint64_t flushed_ = 0;      // bytes already handed to the file
};

// Writes a chunk stream into memory: Bytes() hold exactly what ChunkFileSave
// would have put in the file, header included. The header is written on
// construction; the owner calls Finish once everything is saved.
class MemorySave final : public ChunkSaveStream {
 public:
  MemorySave();

  // The stream so far. Until Finish succeeds the header states no length (and
  // chunks still open carry the placeholder length), so no reader accepts it.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // IO_OK when Bytes() are a complete stream: Finish succeeded; IO_ERROR
  // otherwise.
  IOResult Status() const;

 protected:
  bool Append(const std::uint8_t* data, std::size_t n) override;
  bool Patch(std::uint64_t offset, const std::uint8_t bytes[8]) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads a chunk stream from a file through a fixed 64 KiB buffer; skipped
// payloads are never read. The file's length is taken once at Open and every
// chunk is checked against it.
class ChunkFileLoad final : public ChunkLoadStream {
 public:
  ChunkFileLoad();
  ~ChunkFileLoad() override;

  // Opens `path` (closing any file opened before) and checks its header
  // against the file's size. IO_ERROR for a missing, unreadable or non-regular
  // file, or one StartStream refuses; no file is then open.
  IOResult Open(const std::string& path);
  // Closes the file; later operations answer IO_ERROR.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 protected:
  bool Fetch(std::uint64_t offset, void* dst, std::size_t n) override;

 private:
  bool ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n);

  int fd_ = -1;
  std::vector<std::uint8_t> buf_;  // a window of the file at buf_start_
  std::uint64_t buf_start_ = 0;
  std::size_t buf_len_ = 0;
};

// Reads a chunk stream from bytes held by the caller. The bytes are not
// copied: they must stay alive and unchanged until the next Open or the
// reader's destruction.
class MemoryLoad final : public ChunkLoadStream {
 public:
  MemoryLoad() = default;

  // Checks the header of `size` bytes at `data` (null only with size 0)
  // against that size. IO_ERROR for a stream StartStream refuses; nothing is
  // then open.
  IOResult Open(const void* data, std::size_t size);

 protected:
  bool Fetch(std::uint64_t offset, void* dst, std::size_t n) override;

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
