// The face recorders of a delta: created, cloned and quad faces, corner
// remaps, attribute and smoothing changes, and deletions. Faces and corner
// vertices are taken as output indices and translated (FLut, VLut).
// Changes to a created face are written into its record; changes to an input
// face go into the sorted tables fRemap, fChange and fSmooth, one entry per
// face.
//
// New faces take their selection bits at their OUTPUT positions (after
// deletions those lie below fnum + created count), so fsel and esel always
// have OutFNum() and 3 * OutFNum() bits. Costs per recorded face are constant
// or logarithmic, as for the vertex recorders.
#include <algorithm>
#include <vector>

#include "delta/delta_internal.h"
#include "mesh_delta.h"

using VornMeshDetail::ApplyLater;
using VornMeshDetail::ByFid;
using VornMeshDetail::FaceTableReserve;
using VornMeshDetail::GrowthReserve;

namespace {

// Clears bits [from, from + n) of a set whose size is at least from + n.
void ClearBits(BitArray& b, int from, int n) {
  for (int p = from; p < from + n; ++p) b.Clear(p);
}

}  // namespace

DWORD MeshDelta::FCreate(const Face* faces, int n) {
  const DWORD result = fnum + static_cast<DWORD>(fCreate.Count());
  if (n < 1 || faces == nullptr) return result;
  const int first = static_cast<int>(OutFNum());
  const int old = fCreate.Count();
  fCreate.SetCount(old + n, false);
  FaceCreate* rec = fCreate.Addr(old);
  for (int k = 0; k < n; ++k) {
    rec[k].sourceFace = UNDEFINED;
    rec[k].face = faces[k];
    rec[k].face.flags &= ~FaceTransientFlags;
    if (vDeleted_ > 0)
      for (DWORD& v : rec[k].face.v)
        if (v != UNDEFINED) v = VLut(v);
  }
  fsel.SetSize(first + n, 1);
  ClearBits(fsel, first, n);
  esel.SetSize(3 * (first + n), 1);
  ClearBits(esel, 3 * first, 3 * n);
  return result;
}

DWORD MeshDelta::FCreate(const FaceCreate* records, int n) {
  const int old = fCreate.Count();
  if (n < 1 || records == nullptr) return fnum + static_cast<DWORD>(old);
  // Sources are resolved against the faces present before this call.
  std::vector<DWORD> sources(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    DWORD src = records[k].sourceFace;
    if (src != UNDEFINED) {
      const DWORD t = FLut(src);
      if (t < fnum)
        src = t;
      else if (t != UNDEFINED && t - fnum < static_cast<DWORD>(old))
        src = fCreate[t - fnum].sourceFace;
      else
        src = UNDEFINED;
    }
    sources[static_cast<std::size_t>(k)] = src;
  }
  std::vector<Face> faces(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) faces[static_cast<std::size_t>(k)] = records[k].face;
  const DWORD result = FCreate(faces.data(), n);
  for (int k = 0; k < n; ++k) fCreate[old + k].sourceFace = sources[static_cast<std::size_t>(k)];
  return result;
}

DWORD MeshDelta::FClone(const Face& face, DWORD ff, DWORD flags, const DWORD* v, int copySel) {
  FaceCreate rec;
  rec.sourceFace = ff;
  rec.face = face;
  rec.face.flags &= ~FaceTransientFlags;
  if (v != nullptr)
    for (int j = 0; j < 3; ++j)
      if (flags & (1u << j)) rec.face.v[j] = VLut(v[j]);
  VornMeshDetail::AppendOne(fCreate, rec, 16);
  const int o = static_cast<int>(OutFNum()) - 1;
  // The sets always follow the output faces; the bits come from ff only
  // with copySel.
  fsel.SetSize(o + 1, 1);
  esel.SetSize(3 * (o + 1), 1);
  const int src = ff < static_cast<DWORD>(o) ? static_cast<int>(ff) : -1;
  fsel.Set(o, copySel && src >= 0 ? fsel[src] : 0);
  for (int j = 0; j < 3; ++j) esel.Set(3 * o + j, copySel && src >= 0 ? esel[3 * src + j] : 0);
  return static_cast<DWORD>(o);
}

DWORD MeshDelta::FCreateQuad(const DWORD* v, DWORD smoothing, unsigned short matID, int src) {
  if (v == nullptr) return UNDEFINED;
  DWORD c[4] = {v[0], v[1], v[2], v[3]};
  if (vDeleted_ > 0)
    for (DWORD& x : c) x = VLut(x);
  FaceCreate two[2];
  const DWORD corners[2][3] = {{c[0], c[1], c[2]}, {c[2], c[3], c[0]}};
  for (int h = 0; h < 2; ++h) {
    two[h].sourceFace = static_cast<DWORD>(src);
    for (int j = 0; j < 3; ++j) two[h].face.v[j] = corners[h][j];
    two[h].face.smGroup = smoothing;
    // Edges 0 and 1 visible; edge 2 is the quad's diagonal.
    two[h].face.flags = (static_cast<DWORD>(matID) << FaceMatIdShift) | FaceEdgeVis0 | FaceEdgeVis1;
  }
  const DWORD result = fnum + static_cast<DWORD>(fCreate.Count());
  fCreate.Append(2, two, GrowthReserve(fCreate.Count(), 2));
  const int n = static_cast<int>(OutFNum());
  fsel.SetSize(n, 1);
  ClearBits(fsel, n - 2, 2);
  esel.SetSize(3 * n, 1);
  ClearBits(esel, 3 * n - 6, 6);
  return result;
}

void MeshDelta::FRemap(DWORD f, DWORD flags, const DWORD* v) {
  ClearNormalMaps();
  if (v == nullptr) return;
  const DWORD k = FLut(f);
  if (k >= fnum) {
    const DWORD c = k - fnum;
    if (k == UNDEFINED || c >= static_cast<DWORD>(fCreate.Count())) return;
    Face& face = fCreate[c].face;
    for (int j = 0; j < 3; ++j)
      if (flags & (1u << j)) face.v[j] = VLut(v[j]);
    return;
  }
  FaceRemap rec(k, flags, v);
  for (int j = 0; j < 3; ++j)
    if (flags & (1u << j)) rec.v[j] = VLut(v[j]);
  VornMeshDetail::InsertSorted(fRemap, rec, ByFid(), ApplyLater(), FaceTableReserve(fnum));
}

void MeshDelta::FRemap(const FaceRemap* records, int n) {
  if (records == nullptr || n < 1) return;
  // A list strictly increasing in face is merged into fRemap in one pass;
  // any other is recorded one by one, with equal results.
  for (int k = 1; k < n; ++k) {
    if (records[k].fid <= records[k - 1].fid) {
      for (int u = 0; u < n; ++u) FRemap(records[u].fid, records[u].flags, records[u].v);
      return;
    }
  }
  ClearNormalMaps();
  const DWORD survivors = fnum - fDeleted_;
  std::vector<FaceRemap> input;
  input.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const FaceRemap& r = records[k];
    if (r.fid >= survivors) {
      FRemap(r.fid, r.flags, r.v);  // a created face, or a face beyond the result
      continue;
    }
    FaceRemap rec(FLut(r.fid), r.flags, r.v);
    for (int j = 0; j < 3; ++j)
      if (r.flags & (1u << j)) rec.v[j] = VLut(r.v[j]);
    input.push_back(rec);
  }
  VornMeshDetail::MergeSorted(fRemap, input.data(), static_cast<int>(input.size()), ByFid(), ApplyLater());
}

template <class Rec>
void MeshDelta::RecordFaceChange(Tab<Rec>& table, Rec rec) {
  const DWORD k = FLut(rec.fid);
  if (k >= fnum) {
    // A created face takes the change into its own record; a face beyond
    // the result has nothing to change.
    const DWORD c = k - fnum;
    if (k != UNDEFINED && c < static_cast<DWORD>(fCreate.Count())) rec.Apply(fCreate[c].face);
    return;
  }
  rec.fid = k;
  // A table with one entry per input face is indexed directly.
  if (table.Count() == static_cast<int>(fnum) && table[k].fid == k) {
    rec.Apply(table[k]);
    return;
  }
  VornMeshDetail::InsertSorted(table, rec, ByFid(), ApplyLater(), FaceTableReserve(fnum));
}

template <class Rec>
void MeshDelta::RecordFaceChanges(Tab<Rec>& table, const Rec* recs, int n) {
  if (recs == nullptr || n < 1) return;
  const DWORD survivors = fnum - fDeleted_;
  // A strictly increasing list is merged in one pass; j0 is its first
  // record on a created face.
  int j0 = n;
  for (int t = 0; t < n; ++t) {
    if (t > 0 && recs[t].fid <= recs[t - 1].fid) {
      for (int u = 0; u < n; ++u) RecordFaceChange(table, recs[u]);
      return;
    }
    if (j0 == n && recs[t].fid >= survivors) j0 = t;
  }
  for (int t = j0; t < n; ++t) RecordFaceChange(table, recs[t]);
  if (j0 == 0) return;
  std::vector<Rec> input(recs, recs + j0);
  if (fDeleted_ > 0)
    for (Rec& r : input) r.fid = FLut(r.fid);
  if (table.Count() == static_cast<int>(fnum)) {
    bool direct = true;
    for (const Rec& r : input) direct = direct && table[r.fid].fid == r.fid;
    if (direct) {
      for (const Rec& r : input) r.Apply(table[r.fid]);
      return;
    }
  }
  VornMeshDetail::MergeSorted(table, input.data(), j0, ByFid(), ApplyLater());
}

void MeshDelta::FChange(DWORD f, DWORD flags, DWORD val) { RecordFaceChange(fChange, FaceChange{f, flags, val}); }

void MeshDelta::FChange(const FaceChange* records, int n) { RecordFaceChanges(fChange, records, n); }

void MeshDelta::FSmooth(DWORD f, DWORD mask, DWORD val) { RecordFaceChange(fSmooth, FaceSmooth{f, mask, val}); }

void MeshDelta::FSmooth(const FaceSmooth* records, int n) { RecordFaceChanges(fSmooth, records, n); }

void MeshDelta::FDelete(const BitArray& set) {
  const std::vector<int> pos = VornMeshDetail::SetPositions(set, static_cast<int>(OutFNum()));
  DeleteFacesAt(pos.data(), static_cast<int>(pos.size()), &set);
}

void MeshDelta::FDelete(const DWORD* list, int n) {
  const std::vector<int> pos = VornMeshDetail::ListPositions(list, n, OutFNum());
  DeleteFacesAt(pos.data(), static_cast<int>(pos.size()), nullptr);
}

void MeshDelta::DeleteFacesAt(const int* pos, int n, const BitArray* asSet) {
  if (n < 1) return;
  const DWORD survivors = fnum - fDeleted_;
  VornMeshDetail::RemoveBitsAt(fsel, pos, n, 1, asSet);
  VornMeshDetail::RemoveBitsAt(esel, pos, n, 3, asSet);
  // Input faces, from the top down (see DeleteVertsAt). Their remaps and
  // changes stay in the tables.
  const int nIn = static_cast<int>(std::lower_bound(pos, pos + n, static_cast<long long>(survivors)) - pos);
  if (nIn > 0) {
    if (fDeleted_ == 0) {
      fDelete.SetSize(static_cast<int>(fnum));
      fSurvivors_ = std::make_unique<VornMeshDetail::SurvivorIndex>();
      fSurvivors_->Reset(static_cast<int>(fnum));
    }
    for (int t = nIn - 1; t >= 0; --t) {
      const int i = fSurvivors_->Survivor(pos[t]);
      fSurvivors_->MarkDeleted(i);
      fDelete.Set(i);
    }
    fDeleted_ += static_cast<DWORD>(nIn);
    FreeFaceTable();
  }
  if (nIn < n) {
    std::vector<int> created(pos + nIn, pos + n);
    for (int& k : created) k -= static_cast<int>(survivors);
    RemoveCreatedFaces(created.data(), static_cast<int>(created.size()), false);
  }
  ClearNormalMaps();
}
