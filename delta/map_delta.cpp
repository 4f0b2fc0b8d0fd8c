// MapDelta, the edit of one map channel, and VDataDelta, the replacement data
// of one vertex-data channel.
//
// vSet and fRemap stay sorted with one entry per element: single records go
// in by binary search, sets by one merge pass, so nothing here is quadratic in
// the table size. Ids at or beyond vnum name created map vertices; when the
// channel is re-based or applied onto another count, exactly those ids move.
#include <algorithm>
#include <cstring>
#include <vector>

#include "debug_print.h"
#include "delta/delta_internal.h"
#include "map_delta.h"

using VornMeshDetail::AppendOne;
using VornMeshDetail::ApplyLater;
using VornMeshDetail::ByFid;
using VornMeshDetail::ByVid;
using VornMeshDetail::GrowthReserve;

namespace {

// The new value replaces the old one.
struct TakeLaterValue {
  void operator()(UVVertSet& kept, const UVVertSet& later) const noexcept { kept.v = later.v; }
};

}  // namespace

// Returns the id of the first new vertex; the rest follow it. With vnum 100 and 3 vertices created
// before, the new ones start at id 103. A count below 1 adds nothing and returns UNDEFINED.
DWORD MapDelta::VCreate(const Point3* p, int n) {
  if (n < 1) return UNDEFINED;
  const DWORD first = vnum + static_cast<DWORD>(vCreate.Count());
  vCreate.Append(n, p, GrowthReserve(vCreate.Count(), n));
  return first;
}

// An id below vnum gets one record in vSet, where a later value replaces an earlier one. An id
// from vnum on names a created vertex and is written straight into vCreate: with vnum 100, id 103
// is vCreate[3]. Ids past the last created vertex are ignored.
void MapDelta::Set(DWORD id, const Point3& v) {
  if (id >= vnum) {
    const DWORD c = id - vnum;
    if (c < static_cast<DWORD>(vCreate.Count())) vCreate[c] = v;
    return;
  }
  UVVertSet rec;
  rec.vid = id;
  rec.v = v;
  VornMeshDetail::InsertSorted(vSet, rec, ByVid(), TakeLaterValue(), 0);
}

void MapDelta::Set(const BitArray& set, const Point3& v) {
  const int size = set.GetSize();
  const int inputEnd = std::min(size, static_cast<int>(vnum));
  std::vector<UVVertSet> recs;
  // Walking the bits upward leaves recs sorted by vid without duplicates, as the one merge pass
  // needs.
  for (int i = 0; i < inputEnd; ++i) {
    if (!set[i]) continue;
    UVVertSet rec;
    rec.vid = static_cast<DWORD>(i);
    rec.v = v;
    recs.push_back(rec);
  }
  VornMeshDetail::MergeSorted(vSet, recs.data(), static_cast<int>(recs.size()), ByVid(), TakeLaterValue());
  const long long createdEnd = std::min<long long>(size, static_cast<long long>(vnum) + vCreate.Count());
  for (long long i = vnum; i < createdEnd; ++i)
    if (set[static_cast<int>(i)]) vCreate[static_cast<INT_PTR>(i - vnum)] = v;
}

int MapDelta::SetID(DWORD id) const { return VornMeshDetail::LowerBound(vSet, id, ByVid()); }

void MapDelta::FCreate(const TVFace* f, int n) {
  if (n < 1 || f == nullptr) return;
  fCreate.Append(n, f, GrowthReserve(fCreate.Count(), n));
}

void MapDelta::FCreateDefault(int n) {
  if (n < 1) return;
  const int old = fCreate.Count();
  fCreate.SetCount(old + n, false);
  TVFace* f = fCreate.Addr(old);
  for (int k = 0; k < n; ++k) f[k].t[0] = f[k].t[1] = f[k].t[2] = UNDEFINED;
}

// Bit j of flags makes corner j take v[j]; flags 5 replaces corners 0 and 2. Without v the face is
// copied as it is. Taking a local copy lets tf be an element of fCreate, whose storage may move
// during the append.
void MapDelta::FClone(const TVFace& tf, DWORD flags, const DWORD* v) {
  TVFace copy = tf;
  if (v != nullptr)
    for (int j = 0; j < 3; ++j)
      if (flags & (1u << j)) copy.t[j] = v[j];
  AppendOne(fCreate, copy);
}

// Splits the quad along the diagonal from corner 0 to corner 2: 10, 11, 12, 13 give (10, 11, 12)
// and (12, 13, 10), both wound the same way.
void MapDelta::FCreateQuad(const DWORD* t) {
  if (t == nullptr) return;
  TVFace two[2];
  two[0].t[0] = t[0];
  two[0].t[1] = t[1];
  two[0].t[2] = t[2];
  two[1].t[0] = t[2];
  two[1].t[1] = t[3];
  two[1].t[2] = t[0];
  fCreate.Append(2, two, GrowthReserve(fCreate.Count(), 2));
}

void MapDelta::FRemap(DWORD f, DWORD flags, const DWORD* t) {
  if (t == nullptr) return;
  // A corner with an UNDEFINED target loses its flag, so it cannot overwrite an earlier remap of
  // that corner.
  for (int j = 0; j < 3; ++j)
    if (t[j] == UNDEFINED) flags &= ~(1u << j);
  if (f >= fnum) {
    const DWORD c = f - fnum;
    if (c >= static_cast<DWORD>(fCreate.Count())) return;
    TVFace& face = fCreate[c];
    for (int j = 0; j < 3; ++j)
      if (flags & (1u << j)) face.t[j] = t[j];
    return;
  }
  VornMeshDetail::InsertSorted(fRemap, FaceRemap(f, flags, t), ByFid(), ApplyLater(), VornMeshDetail::FaceTableReserve(fnum));
}

// Bit offset + k of set stands for created face k: with offset 50, bit 53 removes fCreate[3].
// Positions are gathered first and removed together, because deleting inside the loop would shift
// the faces the remaining bits refer to.
void MapDelta::FDelete(int offset, const BitArray& set) {
  const int count = fCreate.Count();
  if (count == 0 || set.IsEmpty()) return;
  std::vector<int> gone;
  for (int k = 0; k < count; ++k)
    if (set[offset + k]) gone.push_back(k);
  VornMeshDetail::RemoveAt(fCreate, gone.data(), static_cast<int>(gone.size()));
}

void MapDelta::ClearAllOps() {
  vSet.ZeroCount();
  vCreate.ZeroCount();
  fCreate.ZeroCount();
  fRemap.ZeroCount();
}

// Each chosen table replaces the one here; nothing is merged. Ids in the tables are read against
// vnum and fnum, so without 0x400 the copied ids are read against this delta's own counts.
void MapDelta::CopyMDChannels(const MapDelta& from, DWORD mask) {
  if (mask & 0x400) {
    vnum = from.vnum;
    fnum = from.fnum;
  }
  if (mask & 0x1) vSet = from.vSet;
  if (mask & 0x4) vCreate = from.vCreate;
  if (mask & 0x20) fRemap = from.fRemap;
  if (mask & 0x80) fCreate = from.fCreate;
}

void MapDelta::SetInVNum(DWORD nv) {
  VornMeshDetail::DropFrom(vSet, nv, ByVid());
  if (vnum == nv) return;
  if (vnum == 0) {
    vnum = nv;
    return;
  }
  // Ids of created map vertices move with the input count; UNDEFINED corners
  // of faces still to be filled in stay UNDEFINED.
  auto shift = [this, nv](DWORD& t) {
    // With vnum 10 and nv 14, id 12 is created vertex 2 and becomes 16, while id 7 is an input
    // vertex and stays.
    if (t != UNDEFINED && t >= vnum) t = t - vnum + nv;
  };
  for (int k = 0; k < fCreate.Count(); ++k)
    for (DWORD& t : fCreate[k].t) shift(t);
  for (int k = 0; k < fRemap.Count(); ++k) {
    FaceRemap& r = fRemap[k];
    for (int j = 0; j < 3; ++j)
      if (r.flags & (1u << j)) shift(r.v[j]);
  }
  // Stored last, because shift compares with the old count.
  vnum = nv;
}

void MapDelta::SetInFNum(DWORD nf) {
  VornMeshDetail::DropFrom(fRemap, nf, ByFid());
  fnum = nf;
}

// Returns 1 if both tables were in order and 0 if they had to be sorted, with records of one id
// merged into one. The binary searches depend on this order.
int MapDelta::CheckOrder() {
  const bool ordered = VornMeshDetail::StrictlyIncreasing(vSet, ByVid()) && VornMeshDetail::StrictlyIncreasing(fRemap, ByFid());
  if (ordered) return 1;
  VornMeshDetail::SortAndMerge(vSet, ByVid(), TakeLaterValue());
  VornMeshDetail::SortAndMerge(fRemap, ByFid(), ApplyLater());
  return 0;
}

// Ids must lie below vnum plus the created count: with 10 input and 4 created vertices, 13 passes
// and 14 fails. A failing remap corner loses its flag, which brings back the input corner; a
// created corner has no input to return to and becomes UNDEFINED. Returns 0 if a corner failed,
// else 1.
int MapDelta::CheckFaces() {
  const unsigned long long limit = static_cast<unsigned long long>(vnum) + vCreate.Count();
  bool found = false;
  for (int k = 0; k < fRemap.Count(); ++k) {
    FaceRemap& r = fRemap[k];
    for (int j = 0; j < 3; ++j) {
      if ((r.flags & (1u << j)) && r.v[j] >= limit) {
        r.flags &= ~(1u << j);
        found = true;
      }
    }
  }
  for (int k = 0; k < fCreate.Count(); ++k) {
    for (DWORD& t : fCreate[k].t) {
      if (t >= limit) {
        t = UNDEFINED;
        found = true;
      }
    }
  }
  return found ? 0 : 1;
}

// nv and nf are the counts of the channel at hand and may differ from vnum and fnum. The caller
// provides room for the created vertices after nv and the created faces after nf. A null array is
// skipped.
void MapDelta::Apply(Point3* mv, TVFace* mf, DWORD nv, DWORD nf) const {
  const DWORD nc = static_cast<DWORD>(vCreate.Count());
  const DWORD total = nv + nc;
  if (mv != nullptr) {
    for (int k = 0; k < vSet.Count(); ++k)
      if (vSet[k].vid < nv) mv[vSet[k].vid] = vSet[k].v;
    for (DWORD k = 0; k < nc; ++k) mv[nv + k] = vCreate[k];
  }
  if (mf == nullptr) return;
  // Created ids are tested first: when the channel has grown since the
  // recording (nv > vnum), an id vnum + k still names created vertex k.
  for (int k = 0; k < fRemap.Count(); ++k) {
    const FaceRemap& r = fRemap[k];
    if (r.fid >= nf) continue;
    for (int j = 0; j < 3; ++j) {
      if (!(r.flags & (1u << j))) continue;
      const DWORD t = r.v[j];
      if (t >= vnum) {
        if (t - vnum < nc) mf[r.fid].t[j] = t - vnum + nv;
      } else if (t < nv) {
        mf[r.fid].t[j] = t;
      }
      // Otherwise the id names no map vertex of the result: the corner stays.
    }
  }
  const DWORD last = total > 0 ? total - 1 : 0;
  for (int k = 0; k < fCreate.Count(); ++k) {
    TVFace out = fCreate[k];
    for (DWORD& t : out.t) {
      // Each corner of a created face needs an index, so an id that names nothing is clamped: past
      // the created vertices to the last vertex of the result, and an input id the channel lacks
      // to the last input vertex.
      if (t >= vnum)
        t = t - vnum < nc ? t - vnum + nv : last;
      else if (t >= nv)
        t = nv > 0 ? nv - 1 : 0;
    }
    mf[nf + static_cast<DWORD>(k)] = out;
  }
}

MapDelta& MapDelta::operator*=(const MapDelta& td) {
  // Appending a table to itself while it grows could read storage that has moved, so the self case
  // works from a copy.
  if (&td == this) {
    const MapDelta copy(td);
    return *this *= copy;
  }
  // Ids below td's vnum name this delta's map vertices, input or created,
  // so td's records go in as they are. Tables in strict order (as the
  // recorders keep them) are merged in one pass each; others go in record
  // by record, with equal results.
  if (VornMeshDetail::StrictlyIncreasing(td.vSet, ByVid())) {
    std::vector<UVVertSet> input;
    for (int k = 0; k < td.vSet.Count(); ++k) {
      if (td.vSet[k].vid < vnum)
        input.push_back(td.vSet[k]);
      else
        Set(td.vSet[k].vid, td.vSet[k].v);
    }
    VornMeshDetail::MergeSorted(vSet, input.data(), static_cast<int>(input.size()), ByVid(), TakeLaterValue());
  } else {
    for (int k = 0; k < td.vSet.Count(); ++k) Set(td.vSet[k].vid, td.vSet[k].v);
  }
  // The ids in td stay right after the append: with vnum 10 and 4 vertices created here, td's vnum
  // is 14, and its first created vertex lands in vCreate[4], which is id 14 here too.
  if (td.vCreate.Count() > 0) vCreate.Append(td.vCreate.Count(), td.vCreate.Addr(0), GrowthReserve(vCreate.Count(), 0));
  if (td.fCreate.Count() > 0) fCreate.Append(td.fCreate.Count(), td.fCreate.Addr(0), GrowthReserve(fCreate.Count(), 0));
  if (VornMeshDetail::StrictlyIncreasing(td.fRemap, ByFid())) {
    std::vector<FaceRemap> input;
    for (int k = 0; k < td.fRemap.Count(); ++k) {
      const FaceRemap& r = td.fRemap[k];
      if (r.fid >= fnum) {
        FRemap(r.fid, r.flags, r.v);
        continue;
      }
      // The merge bypasses FRemap, so the dropping of UNDEFINED corners done there is repeated
      // here.
      FaceRemap rec = r;
      for (int j = 0; j < 3; ++j)
        if (rec.v[j] == UNDEFINED) rec.flags &= ~(1u << j);
      input.push_back(rec);
    }
    VornMeshDetail::MergeSorted(fRemap, input.data(), static_cast<int>(input.size()), ByFid(), ApplyLater());
  } else {
    for (int k = 0; k < td.fRemap.Count(); ++k) FRemap(td.fRemap[k].fid, td.fRemap[k].flags, td.fRemap[k].v);
  }
  return *this;
}

// Created ids come back counted from vnum, without the shift Apply makes. A face past the created
// ones, or an input face without mf, gives all zeros.
TVFace MapDelta::OutFace(const TVFace* mf, DWORD f) const {
  TVFace out{};
  if (f >= fnum) {
    const DWORD c = f - fnum;
    if (c < static_cast<DWORD>(fCreate.Count())) out = fCreate[c];
    return out;
  }
  if (mf == nullptr) return out;
  out = mf[f];
  const DWORD pos = RemapID(f);
  if (pos != UNDEFINED) fRemap[pos].Apply(out);
  return out;
}

DWORD MapDelta::IsRemapped(DWORD f, DWORD j) const {
  const DWORD pos = RemapID(f);
  if (pos == UNDEFINED || j > 2) return UNDEFINED;
  const FaceRemap& r = fRemap[pos];
  return (r.flags & (1u << j)) ? r.v[j] : UNDEFINED;
}

DWORD MapDelta::RemapID(DWORD f) const {
  const int pos = VornMeshDetail::LowerBound(fRemap, f, ByFid());
  return (pos < fRemap.Count() && fRemap[pos].fid == f) ? static_cast<DWORD>(pos) : UNDEFINED;
}

Point3 MapDelta::OutVert(const Point3* mv, DWORD id) const {
  if (id < vnum) {
    const int pos = SetID(id);
    if (pos < vSet.Count() && vSet[pos].vid == id) return vSet[pos].v;
    return mv != nullptr ? mv[id] : Point3();
  }
  const DWORD k = id - vnum;
  return k < static_cast<DWORD>(vCreate.Count()) ? vCreate[static_cast<int>(k)] : Point3();
}

// The table is sorted, so the lower bound is the count of records below n: vids 2, 5, 9 and n 6
// give 2.
DWORD MapDelta::NumVSet(DWORD n) const { return static_cast<DWORD>(VornMeshDetail::LowerBound(vSet, n, ByVid())); }

void MapDelta::MyDebugPrint() const {
  DebugPrint("Outputting MapDelta, input size %d verts, %d faces\n", static_cast<int>(vnum), static_cast<int>(fnum));
  if (vSet.Count() > 0) {
    DebugPrint("  %d re-set verts:\n", vSet.Count());
    for (int k = 0; k < vSet.Count(); ++k) {
      const UVVertSet& s = vSet[k];
      DebugPrint("    %d: %8.3f, %8.3f, %8.3f\n", static_cast<int>(s.vid), s.v.x, s.v.y, s.v.z);
    }
  }
  if (vCreate.Count() > 0) {
    DebugPrint("  %d new verts:\n", vCreate.Count());
    for (int k = 0; k < vCreate.Count(); ++k) DebugPrint("    %8.3f, %8.3f, %8.3f\n", vCreate[k].x, vCreate[k].y, vCreate[k].z);
  }
  if (fRemap.Count() > 0) {
    DebugPrint("  %d remapped faces:\n", fRemap.Count());
    for (int k = 0; k < fRemap.Count(); ++k) VornMeshDetail::PrintRemap(fRemap[k]);
  }
  if (fCreate.Count() > 0) {
    DebugPrint("  %d new faces:\n", fCreate.Count());
    for (int k = 0; k < fCreate.Count(); ++k) {
      const TVFace& f = fCreate[k];
      DebugPrint("    %d: (%d, %d, %d)\n", static_cast<int>(fnum) + k, static_cast<int>(f.t[0]), static_cast<int>(f.t[1]),
                 static_cast<int>(f.t[2]));
    }
  }
}

// ---- VDataDelta ----------------------------------------------------------------

VDataDelta& VDataDelta::operator=(VDataDelta&& other) noexcept {
  if (this != &other) {
    Free();
    out = other.out;
    other.out = nullptr;
  }
  return *this;
}

VDataDelta::~VDataDelta() { Free(); }

void VDataDelta::Free() noexcept {
  delete out;
  // The null lets Free run twice and lets Activate allocate again.
  out = nullptr;
}

// Does nothing once data exists, whatever n is. The new object goes into out only after its
// allocation succeeded, so a failure leaves out null.
void VDataDelta::Activate(int n, int channel) {
  if (out != nullptr) return;
  auto* fresh = new PerData;
  fresh->type = VertexDataType(channel);
  try {
    fresh->setAlloc(n < 0 ? 0 : n, 0);
  } catch (...) {
    delete fresh;
    throw;
  }
  out = fresh;
}

// Elements past the end are cut off: with count and alloc both 10, v 8 and n 5 copy 2 elements.
void VDataDelta::Set(int v, const void* data, int n) {
  if (out == nullptr || data == nullptr || n < 1 || v < 0 || v >= out->count || out->data == nullptr) return;
  const int size = out->DataSize();
  const long long limit = std::min(out->count, out->alloc);
  const long long end = std::min<long long>(static_cast<long long>(v) + n, limit);
  if (end <= v) return;
  // memmove lets data point into this same buffer.
  std::memmove(static_cast<unsigned char*>(out->data) + static_cast<std::size_t>(v) * size, data,
               static_cast<std::size_t>(end - v) * size);
}
