// Chunk streams: the persistence interfaces through which meshes, deltas and
// their extension data are saved and loaded.
//
// A stream is a tree of chunks. Each chunk has a 16-bit id and a payload that
// holds either raw bytes or further chunks (or both, in the order the writer
// chose). The byte layout on disk is described in chunk_file.h.
//
// Loading contract relied on by every loader in the library:
//  - `ILoad::Read` never reads past the end of the open chunk. When fewer bytes
//    remain than were asked for it copies only what remains (never more than
//    the caller asked for), reports that count and answers IO_ERROR.
//  - `ILoad::RemainingInChunk` tells how many payload bytes are still unread in
//    the open chunk, so a loader can check a count read from the stream before
//    it allocates storage for it.
#pragma once

#include "vorn_types.h"

// Result of a stream operation. IO_OK is 0 by contract; callers compare with
// IO_OK only and return other values unchanged.
enum IOResult : int {
  IO_OK = 0,     // the operation succeeded
  IO_END = 1,    // OpenChunk: no further chunk at this level
  IO_ERROR = 2,  // malformed data, short read, or a failed write
};

// Writes chunks. Chunks nest: BeginChunk opens a chunk inside the open one,
// EndChunk closes the innermost. A saver writes into the stream it is handed
// and never ends it: the stream's owner says when the whole save is complete
// (chunk_file.h), so that a save cut short is never read back as whole.
class ISave {
 public:
  virtual ~ISave() = default;
  // Opens a chunk with the given id inside the current one.
  virtual void BeginChunk(USHORT id) = 0;
  // Closes the innermost open chunk; does nothing when none is open.
  virtual void EndChunk() = 0;
  // Appends bytes to the innermost open chunk. `nwritten` (may be null)
  // receives the number of bytes accepted. Answers IO_ERROR when the data
  // could not be written (the stream then stays in error).
  virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwritten) = 0;
};

// Reads chunks written by an ISave. A stream of the current format that lost
// its end, or gained bytes after it, is refused as it is opened, before any
// chunk is read (chunk_file.h).
class ILoad {
 public:
  virtual ~ILoad() = default;
  // Opens the next chunk inside the current one (or at the top level).
  // IO_OK when a chunk was opened, IO_END when the current level holds no
  // further chunk, IO_ERROR when the next header is cut short or claims more
  // bytes than its parent holds.
  virtual IOResult OpenChunk() = 0;
  // Id of the innermost open chunk (0 when none is open).
  virtual USHORT CurChunkID() = 0;
  // Leaves the innermost open chunk, skipping whatever of it was not read.
  virtual IOResult CloseChunk() = 0;
  // Reads exactly `nbytes` from the open chunk into `buf`. `nread` (may be
  // null) receives the number of bytes copied. See the contract above.
  virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
  // Payload length of the innermost open chunk (of the whole stream's top
  // level when none is open).
  virtual ULONG64 CurChunkLength() = 0;
  // Payload bytes of the innermost open chunk not yet read or skipped.
  virtual ULONG64 RemainingInChunk() = 0;
};
