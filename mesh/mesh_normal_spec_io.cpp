// Specified normals: the chunks they are saved in and loaded from, their
// drawing and hit testing in a legacy window, their bounding box, the
// consistency check and the debug printouts.
//
// Loading treats the stream as outside input: every count is checked against
// the bytes the stream really holds before anything is sized for it, every
// record index against the records, and every corner id against the normals
// once the chunks are read. Drawing, hit testing and the bounding box only
// visit corners whose mesh vertex and normal exist, so a spec out of step
// with its mesh is drawn in part rather than read out of bounds.
#include <algorithm>
#include <cstdint>
#include <new>

#include "chunk_file.h"
#include "debug_print.h"
#include "graphics_window.h"
#include "mesh.h"
#include "mesh/chunk_rw.h"
#include "mesh_flags.h"
#include "mesh_normal_spec.h"
#include "sub_obj_hit_list.h"

using VornMeshDetail::BitsFloat;
using VornMeshDetail::ChunkReader;
using VornMeshDetail::FloatBits;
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

// The render-limit words the drawing and the hit test use (host values).
constexpr DWORD kDisplayLimitsAdd = 0x2;
constexpr DWORD kHitLimitsClear = 0x26;
constexpr DWORD kHitLimitsSet = 0x5001;
constexpr DWORD kHitLimitsClearCulled = 0x6;
constexpr DWORD kHitLimitsSetCulled = 0x5021;
// Hit flags.
constexpr DWORD kHitSelectedOnly = 0x1;
constexpr DWORD kHitUnselectedOnly = 0x4;
constexpr DWORD kHitStopAtFirst = 0x8;

// Normals moved per stream call: a large spec goes through a fixed buffer,
// not one allocation of its full size. A multiple of 12.
constexpr ULONG kIoBlockBytes = 4092;

// Records and normals the arrays really hold, whatever the counts say.
int HeldFaces(const MeshNormalSpec& s) {
  if (s.faces == nullptr) return 0;
  return std::max(0, std::min(s.numFaces, s.faceAlloc));
}

int HeldNormals(const MeshNormalSpec& s) {
  if (s.normals == nullptr) return 0;
  return std::max(0, std::min(s.numNormals, s.normalAlloc));
}

bool CornerSpecified(const MeshNormalFace& r, int k) { return (r.specified >> k) & 1u; }

// Restores a window's render limits when it goes out of scope.
class RenderLimitsGuard {
 public:
  explicit RenderLimitsGuard(GraphicsWindow* gw) : gw_(gw), old_(gw->GetRenderLimits()) {}
  ~RenderLimitsGuard() { gw_->SetRenderLimits(old_); }
  RenderLimitsGuard(const RenderLimitsGuard&) = delete;
  RenderLimitsGuard& operator=(const RenderLimitsGuard&) = delete;
  DWORD Old() const { return old_; }

 private:
  GraphicsWindow* gw_;
  DWORD old_;
};

// One drawn normal: the corner it belongs to, its id, and the segment from
// the corner's vertex to the tip.
struct DrawnCorner {
  int face;
  int corner;
  int id;
  bool specified;
  Point3 base;
  Point3 tip;
};

// Calls visit(DrawnCorner) for every corner of faces 0, step, 2 * step, ...
// below min(mesh faces, records) whose vertex exists in the mesh and whose id
// names a normal; stops when visit answers false.
template <class Visit>
void ForEachDrawnCorner(const MeshNormalSpec& spec, const Mesh& mesh, int step, Visit visit) {
  const Face* meshFaces = mesh.faces;
  const Point3* verts = mesh.verts;
  if (meshFaces == nullptr || verts == nullptr) return;
  const int nf = std::min(static_cast<int>(mesh.numFaces), HeldFaces(spec));
  const DWORD nv = static_cast<DWORD>(std::max(0, static_cast<int>(mesh.numVerts)));
  const int nn = HeldNormals(spec);
  for (int f = 0; f < nf; f += step) {
    const MeshNormalFace& r = spec.faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      const DWORD v = meshFaces[f].v[k];
      if (id < 0 || id >= nn || v >= nv) continue;
      const Point3 base = verts[v];
      const DrawnCorner c{f, k, id, CornerSpecified(r, k), base, base + spec.normals[id] * spec.displayLength};
      if (!visit(c)) return;
    }
    // Without this a step near INT_MAX would wrap f below nf.
    if (f > nf - step) break;
  }
}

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

void MeshNormalFace::MyDebugPrint(bool all) const {
  for (int k = 0; k < 3; ++k) {
    if (CornerSpecified(*this, k)) {
      DebugPrint("%d ", normalId[k]);
    } else if (all) {
      DebugPrint("_%d ", normalId[k]);
    } else {
      DebugPrint("_ ");
    }
  }
  DebugPrint("\n");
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

// ---- MeshNormalSpec: display, hit testing, bounding box -------------------------------

void MeshNormalSpec::Display(GraphicsWindow* gw, bool showSel) {
  if (parent == nullptr || gw == nullptr) return;
  RenderLimitsGuard limits(gw);
  gw->SetRenderLimits(limits.Old() | kDisplayLimitsAdd);
  const int step = (gw->GetRenderMode() & RenderWire) ? std::max(1, gw->GetSkipCount()) : 1;
  const bool anySelected = showSel && normalSel.AnyBitSet();
  const bool anyExplicit = normalExplicit.AnyBitSet();

  enum Kind { kSelected, kExplicit, kSpecified, kPlain };
  auto kindOf = [&](const DrawnCorner& c) {
    if (showSel && normalSel[c.id]) return kSelected;
    if (normalExplicit[c.id]) return kExplicit;
    return c.specified ? kSpecified : kPlain;
  };
  static constexpr int kColors[] = {UIColorSelection, UIColorExplicitNormals, UIColorSpecifiedNormals, UIColorNormals};

  if (!gw->IsFeatureSupported(FeatureTransform) || (flags & kDisplayHandles)) {
    const bool handles = (flags & kDisplayHandles) != 0;
    ForEachDrawnCorner(*this, *parent, step, [&](const DrawnCorner& c) {
      const Point3 pts[2] = {c.base, c.tip};
      gw->SetColor(ColorLine, GetUIColor(kColors[kindOf(c)]));
      gw->DrawPolyline(2, pts, nullptr, 0, nullptr);
      if (handles) gw->DrawWorldMarker(&c.tip, MarkerHandle);
      return true;
    });
    return;
  }

  // One batch per colour; the first two only when some normal can have it.
  for (Kind pass : {kSelected, kExplicit, kSpecified, kPlain}) {
    if (pass == kSelected && !anySelected) continue;
    if (pass == kExplicit && !anyExplicit) continue;
    gw->SetColor(ColorLine, GetUIColor(kColors[pass]));
    gw->BeginSegments();
    ForEachDrawnCorner(*this, *parent, step, [&](const DrawnCorner& c) {
      if (kindOf(c) == pass) {
        const Point3 pts[2] = {c.base, c.tip};
        gw->AddSegment(pts, EdgeVisible);
      }
      return true;
    });
    gw->EndSegments();
  }
}

bool MeshNormalSpec::HitTest(GraphicsWindow* gw, HitRegion*, DWORD hitFlags, SubObjHitList& hits) {
  if (parent == nullptr || gw == nullptr) return false;
  RenderLimitsGuard limits(gw);
  const DWORD old = limits.Old();
  const bool culled = (old & RenderBackCull) != 0;
  gw->SetRenderLimits(culled ? ((old & ~kHitLimitsClearCulled) | kHitLimitsSetCulled)
                             : ((old & ~kHitLimitsClear) | kHitLimitsSet));
  const bool handles = (flags & kDisplayHandles) != 0;
  bool added = false;
  ForEachDrawnCorner(*this, *parent, 1, [&](const DrawnCorner& c) {
    const bool selected = normalSel[c.id] != 0;
    if ((hitFlags & kHitSelectedOnly) && !selected) return true;
    if ((hitFlags & kHitUnselectedOnly) && selected) return true;
    IPoint3 s[2];
    gw->ProjectToScreen(&c.base, &s[0]);
    gw->ProjectToScreen(&c.tip, &s[1]);
    // Under back-face culling a normal pointing away from the viewer is not
    // pickable.
    if (culled && s[1].z > s[0].z) return true;
    gw->ClearHit();
    gw->DrawScreenPolyline(2, s, nullptr, 0, nullptr);
    if (handles) gw->DrawMarker(&s[1], MarkerHandle);
    if (!gw->GetHit()) return true;
    hits.AddHit(gw->GetHitDistance(), c.id, -1);
    added = true;
    return (hitFlags & kHitStopAtFirst) == 0;
  });
  // The window's own hit flag tells only of the last normal tested (each
  // test starts with ClearHit), so the answer is whether any hit was added.
  return added;
}

Box3 MeshNormalSpec::GetBoundingBox(const Matrix3* tm, bool selectedOnly) const {
  Box3 box;
  if (parent == nullptr) return box;
  ForEachDrawnCorner(*this, *parent, 1, [&](const DrawnCorner& c) {
    if (selectedOnly && !normalSel[c.id]) return true;
    box += tm != nullptr ? c.base * *tm : c.base;
    box += tm != nullptr ? c.tip * *tm : c.tip;
    return true;
  });
  return box;
}

// ---- MeshNormalSpec: checks and debug output --------------------------------------------

bool MeshNormalSpec::CheckAllData(int expectedFaces) const {
  bool ok = true;
  if (numFaces != expectedFaces) {
    DebugPrint("MeshNormalSpec: Wrong number of faces.  Should be %d, is %d.\n", expectedFaces, numFaces);
    ok = false;
  }
  const int nf = HeldFaces(*this);
  for (int f = 0; f < nf; ++f) {
    const MeshNormalFace& r = faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      if (id >= numNormals) {
        DebugPrint("MeshNormalSpec: Face %d has an out-of-range normal index %d\n", f, id);
        ok = false;
      }
      if (CornerSpecified(r, k) && id < 0) {
        DebugPrint("MeshNormalSpec: Face %d has a specified normal of %d\n", f, id);
        ok = false;
      }
    }
  }
  return ok;
}

void MeshNormalSpec::MyDebugPrint(bool all) const {
  DebugPrint("MeshNormalSpec Debug Output: %d normals, %d faces\n", numNormals, numFaces);
  const int nn = HeldNormals(*this);
  for (int i = 0; i < nn; ++i) {
    const Point3& n = normals[i];
    if (normalExplicit[i]) {
      DebugPrint("Normal (Expl) %3d: %f, %f, %f\n", i, n.x, n.y, n.z);
    } else if (all) {
      DebugPrint("Normal (Non ) %3d: %f, %f, %f\n", i, n.x, n.y, n.z);
    }
  }
  DebugPrint("Normal Selection:\n");
  int printed = 0;
  for (int i = 0; i < numNormals; ++i) {
    if (!normalSel[i]) continue;
    DebugPrint("%2d ", i);
    if (++printed % 8 == 0) DebugPrint("\n");
  }
  if (printed % 8 != 0) DebugPrint("\n");
  if (all) DebugPrint("Normal faces: _ before normal index means non-specified.\n");
  const int nf = HeldFaces(*this);
  if (numFaces == 0) {
    DebugPrint("\n");
    return;
  }
  for (int f = 0; f < nf; ++f) {
    if (!all && faces[f].specified == 0) continue;
    DebugPrint("Face %3d: ", f);
    faces[f].MyDebugPrint(all);
  }
  DebugPrint("\n");
}
