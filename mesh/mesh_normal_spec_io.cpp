// Specified normals: the chunks they are saved in and loaded from.
//
// Loading treats the stream as outside input: every count is checked against
// the bytes the stream really holds before anything is sized for it, every
// record index against the records, and every corner id against the normals
// once the chunks are read.
#include <algorithm>
#include <cstdint>
#include <new>

#include "chunk_file.h"
#include "debug_print.h"
#include "mesh.h"
#include "mesh/chunk_rw.h"
#include "mesh/mesh_normal_spec_internal.h"
#include "mesh_normal_spec.h"

using VornMeshDetail::BitsFloat;
using VornMeshDetail::ChunkReader;
using VornMeshDetail::CornerSpecified;
using VornMeshDetail::FloatBits;
using VornMeshDetail::HeldFaces;
using VornMeshDetail::HeldNormals;
using VornMeshDetail::ReadAll;
using VornMeshDetail::ReadI32;
using VornMeshDetail::ReadU32;
using VornMeshDetail::WriteAll;
using VornMeshDetail::WriteI32;
using VornMeshDetail::WriteU32Chunk;
using VornSDK::GetLE32;
using VornSDK::PutLE32;

namespace {

// Chunk ids of a spec.
constexpr USHORT kFlagsChunk = 0x100;
constexpr USHORT kNormalsChunk = 0x110;
constexpr USHORT kExplicitChunk = 0x114;
constexpr USHORT kSelectionChunk = 0x118;
constexpr USHORT kFaceCountChunk = 0x120;
constexpr USHORT kFaceIndexChunk = 0x124;
constexpr USHORT kFaceChunk = 0x128;
constexpr USHORT kVersionChunk = 0x130;
// Chunk ids of a record, inside kFaceChunk.
constexpr USHORT kIdsChunk = 0x200;
constexpr USHORT kSpecifiedChunk = 0x210;

constexpr std::int32_t kSpecVersion = 1;

// Flag bits that travel with one channel only.
constexpr DWORD kGeomFlags = MeshNormalSpec::kNormalsComputed | MeshNormalSpec::kAngleWeighted;
constexpr DWORD kTopoFlags = MeshNormalSpec::kNormalsBuilt;

// Bytes of one saved normal, and the fewest bytes a face record can take in
// a stream (an index chunk with its int and an empty record chunk).
constexpr ULONG64 kNormalBytes = 12;
constexpr ULONG64 kMinRecordBytes = 2 * kChunkHeaderSize + 4;

// Normals moved per stream call: a large spec goes through a fixed buffer,
// not one allocation of its full size. A multiple of 12.
constexpr ULONG kIoBlockBytes = 4092;

// ---- loading ------------------------------------------------------------------------

// After the chunks: ids no normal can back become -1 and their corners
// unspecified. Answers how many of them were specified corners or held ids
// below -1, which no saver writes. Ids below -1 and specified corners
// without an id are always repaired; ids at or beyond the normals only when
// the stream carried the normals (`normalsLoaded`). A stream saved with the
// topology channel alone holds ids but no normals, and the normals may come
// from a later geometry stream: its ids must survive until then (readers
// skip ids beyond the normals meanwhile).
int RepairCornerIds(MeshNormalSpec& spec, bool normalsLoaded) {
  const int nf = HeldFaces(spec);
  const int nn = spec.numNormals;
  auto broken = [&](const MeshNormalFace& r, int k) {
    const int id = r.normalId[k];
    return id < -1 || (normalsLoaded && id >= nn) || (id < 0 && CornerSpecified(r, k));
  };
  bool any = false;
  for (int f = 0; f < nf && !any; ++f) {
    for (int k = 0; k < 3; ++k) any = any || broken(spec.faces[f], k);
  }
  if (!any) return 0;
  // The records may be shared with a shallow copy; FAlloc makes them ours.
  if (!spec.FAlloc(spec.numFaces, true)) throw UtilOutOfMemoryException();
  int reported = 0;
  for (int f = 0; f < nf; ++f) {
    MeshNormalFace& r = spec.faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      const bool specified = CornerSpecified(r, k);
      if (!broken(r, k)) continue;
      if (specified || id < -1) ++reported;
      r.normalId[k] = -1;
      r.SetSpecified(k, false);
    }
  }
  // The unspecified corners that lost an id get one from smoothing groups
  // at the next CheckNormals.
  spec.flags &= ~MeshNormalSpec::kNormalsBuilt;
  return reported;
}

// Reads the chunks of one spec into it. A face count sizes the records,
// which the record chunks after it fill one by one; what can only be judged
// once every chunk is read (the version, records left unfilled, ids without
// normals) Finish judges.
class SpecLoader {
 public:
  SpecLoader(MeshNormalSpec& spec, ILoad* iload)
      : spec_(spec), iload_(iload), reader_(iload, "MeshNormalSpec::Load") {}

  IOResult ReadChunks() {
    return reader_.ForEachChunk([this](USHORT id) { return ReadChunk(id); },
                                [this](USHORT id) { return id == kFaceCountChunk ? SizeFaces() : IO_OK; });
  }

  // After every chunk was read: data written before the version chunk
  // existed has its computed normals recomputed, the normals do not count as
  // built while a record is unfilled, the bit sets cover the normals, and
  // ids no normal can back are cleared.
  void Finish() {
    if (version_ == 0) spec_.flags &= ~MeshNormalSpec::kNormalsComputed;
    if (unfilled_.AnyBitSet()) spec_.flags &= ~MeshNormalSpec::kNormalsBuilt;
    if (spec_.normalExplicit.GetSize() < spec_.numNormals) spec_.normalExplicit.SetSize(spec_.numNormals, 1);
    if (spec_.normalSel.GetSize() < spec_.numNormals) spec_.normalSel.SetSize(spec_.numNormals, 1);
    const int repaired = RepairCornerIds(spec_, normalsLoaded_);
    if (repaired > 0) {
      DebugPrint("MeshNormalSpec::Load: %d corners named no normal and were made unspecified\n", repaired);
    }
  }

 private:
  IOResult ReadChunk(USHORT id) {
    switch (id) {
      case kFlagsChunk: {
        std::uint32_t v = 0;
        const IOResult r = ReadU32(iload_, v);
        if (r == IO_OK) spec_.flags = v;
        return r;
      }
      case kNormalsChunk:
        normalsLoaded_ = true;
        return ReadNormals(id);
      case kExplicitChunk: return spec_.normalExplicit.Load(iload_);
      case kSelectionChunk: return spec_.normalSel.Load(iload_);
      case kFaceCountChunk: {
        const IOResult r = ReadI32(iload_, faceCount_);
        if (r == IO_OK && faceCount_ < 0) return reader_.Reject(id, "negative count");
        return r;
      }
      case kFaceIndexChunk: return ReadI32(iload_, faceIndex_);
      case kFaceChunk: return ReadRecord(id);
      case kVersionChunk: return ReadI32(iload_, version_);
      default: return IO_OK;
    }
  }

  // 0x110: the count, checked against the chunk's bytes before the normals
  // are sized, then the vectors through a fixed buffer.
  IOResult ReadNormals(USHORT id) {
    std::int32_t n = 0;
    IOResult r = reader_.ReadCount(id, kNormalBytes, n);
    if (r != IO_OK) return r;
    // Clears the bit sets from the old count on and zeroes the new vectors.
    if (!spec_.SetNumNormals(n)) return reader_.Reject(id, "normals could not be sized");
    BYTE buf[kIoBlockBytes];
    ULONG64 left = static_cast<ULONG64>(n) * kNormalBytes;
    Point3* out = spec_.normals;
    while (left > 0) {
      const ULONG bytes = left < kIoBlockBytes ? static_cast<ULONG>(left) : kIoBlockBytes;
      r = ReadAll(iload_, buf, bytes);
      if (r != IO_OK) return r;
      for (ULONG b = 0; b < bytes; b += 12, ++out) {
        *out = Point3(BitsFloat(GetLE32(buf + b)), BitsFloat(GetLE32(buf + b + 4)), BitsFloat(GetLE32(buf + b + 8)));
      }
      left -= bytes;
    }
    return IO_OK;
  }

  // 0x128: the record the last index chunk named (record 0 when none did).
  IOResult ReadRecord(USHORT id) {
    // The index comes from the stream: it must name a record.
    if (faceIndex_ < 0 || faceIndex_ >= HeldFaces(spec_)) {
      return reader_.RejectWith("face record %d is outside the %d face records", faceIndex_, spec_.numFaces);
    }
    MeshNormalFace record = spec_.faces[faceIndex_];
    const IOResult r = record.Load(iload_);
    if (r != IO_OK) return r;
    // The records may be shared with a shallow copy; FAlloc makes them ours.
    if (!spec_.FAlloc(spec_.numFaces, true)) return reader_.Reject(id, "face records could not be had");
    spec_.faces[faceIndex_] = record;
    unfilled_.Clear(faceIndex_);
    return IO_OK;
  }

  // After 0x120, judged against what follows it: every record takes at
  // least kMinRecordBytes, so a count the stream cannot hold is refused
  // before anything is sized for it.
  IOResult SizeFaces() {
    if (!reader_.Holds(faceCount_, kMinRecordBytes)) {
      return reader_.RejectWith("%d face records do not fit in the stream", faceCount_);
    }
    // SetNumFaces counts added records as not built; the records come from
    // the stream, so the flags read stay until they are judged.
    const DWORD loadedFlags = spec_.flags;
    const int before = spec_.numFaces;
    if (!spec_.SetNumFaces(faceCount_)) return reader_.Reject(kFaceCountChunk, "face records could not be sized");
    spec_.flags = loadedFlags;
    unfilled_.SetSize(faceCount_, 1);
    for (int f = before; f < faceCount_; ++f) unfilled_.Set(f);
    return IO_OK;
  }

  MeshNormalSpec& spec_;
  ILoad* iload_;
  ChunkReader reader_;
  std::int32_t faceCount_ = 0;
  int faceIndex_ = 0;
  std::int32_t version_ = 0;
  // Records a face count added that no record chunk has filled yet.
  BitArray unfilled_;
  // Whether the stream carried the normals (a geometry-channel save).
  bool normalsLoaded_ = false;
};

}  // namespace

// ---- MeshNormalFace -------------------------------------------------------------------

IOResult MeshNormalFace::Save(ISave* isave) const {
  if (isave == nullptr) return IO_ERROR;
  BYTE ids[12];
  for (int k = 0; k < 3; ++k) PutLE32(ids + 4 * k, static_cast<std::uint32_t>(normalId[k]));
  isave->BeginChunk(kIdsChunk);
  IOResult r = WriteAll(isave, ids, sizeof ids);
  isave->EndChunk();
  if (r != IO_OK || specified == 0) return r;
  const BYTE bits[4] = {specified, 0, 0, 0};
  isave->BeginChunk(kSpecifiedChunk);
  r = WriteAll(isave, bits, sizeof bits);
  isave->EndChunk();
  return r;
}

IOResult MeshNormalFace::Load(ILoad* iload) {
  if (iload == nullptr) return IO_ERROR;
  MeshNormalFace loaded = *this;
  loaded.specified = 0;
  ChunkReader reader(iload, "MeshNormalFace::Load");
  const IOResult r = reader.ForEachChunk([&](USHORT id) {
    switch (id) {
      case kIdsChunk: {
        BYTE ids[12];
        const IOResult read = ReadAll(iload, ids, sizeof ids);
        if (read == IO_OK) {
          for (int k = 0; k < 3; ++k) loaded.normalId[k] = static_cast<int>(GetLE32(ids + 4 * k));
        }
        return read;
      }
      case kSpecifiedChunk: {
        BYTE bits[4];
        const IOResult read = ReadAll(iload, bits, sizeof bits);
        // Only corners 0-2 exist.
        if (read == IO_OK) loaded.specified = static_cast<BYTE>(bits[0] & 0x7u);
        return read;
      }
      default:
        return IO_OK;
    }
  });
  if (r == IO_OK) *this = loaded;
  return r;
}

// ---- MeshNormalSpec: saving --------------------------------------------------------------

IOResult MeshNormalSpec::Save(ISave* isave) const { return Save(isave, MeshChannelAll); }

IOResult MeshNormalSpec::Save(ISave* isave, DWORD channels) const {
  if (isave == nullptr) return IO_ERROR;
  const bool geom = (channels & MeshChannelGeom) != 0;
  const bool topo = (channels & MeshChannelTopo) != 0;

  IOResult r = WriteU32Chunk(isave, kVersionChunk, static_cast<std::uint32_t>(kSpecVersion));
  if (r != IO_OK) return r;
  const DWORD saved = (flags & ~(kGeomFlags | kTopoFlags)) | (geom ? flags & kGeomFlags : 0) | (topo ? flags & kTopoFlags : 0);
  if (saved != 0) {
    r = WriteU32Chunk(isave, kFlagsChunk, saved);
    if (r != IO_OK) return r;
  }

  const int nn = HeldNormals(*this);
  if (geom && nn >= 1) {
    isave->BeginChunk(kNormalsChunk);
    r = WriteI32(isave, nn);
    BYTE buf[kIoBlockBytes];
    ULONG used = 0;
    for (int i = 0; i < nn && r == IO_OK; ++i) {
      PutLE32(buf + used, FloatBits(normals[i].x));
      PutLE32(buf + used + 4, FloatBits(normals[i].y));
      PutLE32(buf + used + 8, FloatBits(normals[i].z));
      used += 12;
      if (used == kIoBlockBytes || i == nn - 1) {
        r = WriteAll(isave, buf, used);
        used = 0;
      }
    }
    isave->EndChunk();
    if (r != IO_OK) return r;
    const struct {
      USHORT id;
      const BitArray* bits;
    } sets[] = {{kExplicitChunk, &normalExplicit}, {kSelectionChunk, &normalSel}};
    for (const auto& s : sets) {
      if (!s.bits->AnyBitSet()) continue;
      isave->BeginChunk(s.id);
      r = s.bits->Save(isave);
      isave->EndChunk();
      if (r != IO_OK) return r;
    }
  }

  if (topo) {
    const int nf = HeldFaces(*this);
    if (nf != 0) {
      r = WriteU32Chunk(isave, kFaceCountChunk, static_cast<std::uint32_t>(nf));
      if (r != IO_OK) return r;
    }
    for (int i = 0; i < nf; ++i) {
      r = WriteU32Chunk(isave, kFaceIndexChunk, static_cast<std::uint32_t>(i));
      if (r != IO_OK) return r;
      isave->BeginChunk(kFaceChunk);
      r = faces[i].Save(isave);
      isave->EndChunk();
      if (r != IO_OK) return r;
    }
  }
  return IO_OK;
}

// ---- MeshNormalSpec: loading ---------------------------------------------------------------

IOResult MeshNormalSpec::Load(ILoad* iload) {
  if (iload == nullptr) return IO_ERROR;
  numNormals = 0;
  flags = 0;
  IOResult result = IO_ERROR;
  try {
    SpecLoader loader(*this, iload);
    result = loader.ReadChunks();
    if (result == IO_OK) loader.Finish();
  } catch (const std::bad_alloc&) {
    result = IO_ERROR;
  }
  if (result != IO_OK) ClearAndFree();
  return result;
}
