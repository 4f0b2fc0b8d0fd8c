// Members that work on a delta as a whole: putting the operation tables back
// into order, checking the created map faces, composing a delta with a later
// one, copying parts of another delta, renumbering the clones for saving, and
// the look-ups into the remap table.
//
// Ordering sorts stably and folds the entries of one element in table order,
// which is what an insertion pass that merges equal keys gives, in
// O(n log n) rather than quadratic time on a table written out of order.
#include <algorithm>
#include <vector>

#include "debug_print.h"
#include "delta/delta_internal.h"
#include "face_normal_index_map.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"

using VornMeshDetail::ApplyLater;
using VornMeshDetail::ByFid;
using VornMeshDetail::ByVid;
using VornMeshDetail::ForEachHeldMap;

namespace {

struct AddOffsets {
  void operator()(VertMove& kept, const VertMove& later) const noexcept { kept.dv += later.dv; }
};

// 1 when the table was strictly in order; otherwise sorts and merges it.
template <class T, class Key, class Merge>
int Reorder(Tab<T>& table, Key key, Merge merge) {
  if (VornMeshDetail::StrictlyIncreasing(table, key)) return 1;
  VornMeshDetail::SortAndMerge(table, key, merge);
  return 0;
}

FaceNormalIndexMapInterface* NormalMapsOf(MeshDelta& d) {
  return dynamic_cast<FaceNormalIndexMapInterface*>(d.GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID));
}

// True when `perm` holds each of 0 .. n-1 exactly once.
bool IsPermutation(const Tab<int>& perm, int n) {
  if (perm.Count() != n) return false;
  std::vector<bool> seen(static_cast<std::size_t>(n), false);
  for (int k = 0; k < n; ++k) {
    const int p = perm[k];
    if (p < 0 || p >= n || seen[static_cast<std::size_t>(p)]) return false;
    seen[static_cast<std::size_t>(p)] = true;
  }
  return true;
}

}  // namespace

int MeshDelta::CheckOrder() {
  int ordered = Reorder(vMove, ByVid(), AddOffsets());
  ordered &= Reorder(fRemap, ByFid(), ApplyLater());
  ordered &= Reorder(fChange, ByFid(), ApplyLater());
  ordered &= Reorder(fSmooth, ByFid(), ApplyLater());
  ForEachHeldMap(*this, [&ordered](int, MapDelta& md) { ordered &= md.CheckOrder(); });
  return ordered;
}

int MeshDelta::CheckMapFaces() {
  int clean = 1;
  ForEachHeldMap(*this, [&clean](int, MapDelta& md) { clean &= md.CheckFaces(); });
  return clean;
}

void MeshDelta::Compose(MeshDelta& td) {
  if (&td == this) return;
  const DWORD oV = OutVNum();
  const DWORD oF = OutFNum();
  td.SetInVNum(static_cast<int>(oV));
  td.SetInFNum(static_cast<int>(oF));

  // td's channels are re-based on this delta's map vertices (input and
  // created) and output faces.
  for (int mp = td.mapSupport.GetSize() - 1; mp >= -2; --mp) {
    if (!td.GetMapSupport(mp)) continue;
    if (!GetMapSupport(mp)) AddMap(mp);
    const MapDelta& mine = Map(mp);
    td.Map(mp).SetInVNum(mine.vnum + static_cast<DWORD>(mine.vCreate.Count()));
    td.Map(mp).SetInFNum(oF);
  }
  UpdateLUTs(td.vClone.Count(), td.fCreate.Count());

  // td's internal vertex td.vnum + k is this delta's output vertex oV + k
  // once td's clones are recorded, so td's internal indices serve as output
  // indices. The clones go first: a clone is placed from its source's
  // position before td's moves, and td's clone record already carries any
  // move td made before cloning; recording td's moves first would add them
  // to the source's move, which the clone then picks up a second time.
  if (td.vClone.Count() > 0) VClone(td.vClone.Addr(0), td.vClone.Count());
  if (td.vMove.Count() > 0) Move(td.vMove.Addr(0), td.vMove.Count());

  const int nc0 = fCreate.Count();
  const bool keepNormalMaps = td.fDeleted_ == 0 && td.fRemap.Count() == 0 && td.fChange.Count() == 0;
  if (td.fRemap.Count() > 0) FRemap(td.fRemap.Addr(0), td.fRemap.Count());
  if (td.fChange.Count() > 0) FChange(td.fChange.Addr(0), td.fChange.Count());
  if (td.fSmooth.Count() > 0) FSmooth(td.fSmooth.Addr(0), td.fSmooth.Count());
  if (td.fCreate.Count() > 0) FCreate(td.fCreate.Addr(0), td.fCreate.Count());

  if (td.mapSupport.GetSize() < mapSupport.GetSize()) SetMapNum(td.mapSupport.GetSize(), true);
  for (int mp = -2; mp < mapSupport.GetSize(); ++mp) {
    if (!GetMapSupport(mp)) continue;
    if (!td.GetMapSupport(mp)) {
      if (mp < 0)
        hmapSupport.Clear(-1 - mp);
      else
        mapSupport.Clear(mp);
      continue;
    }
    // td names map faces by this delta's output faces; this channel names
    // them by internal face (input face, or fnum + k for created face k).
    MapDelta later(td.Map(mp));
    for (int k = 0; k < later.fRemap.Count(); ++k) later.fRemap[k].fid = FLut(later.fRemap[k].fid);
    Map(mp) *= later;
  }

  FDelete(td.fDelete);
  esel = td.esel;
  fsel = td.fsel;
  VDelete(td.vDelete);
  vsel = td.vsel;
  vhide = td.vhide;

  const int tdData = td.vdSupport.GetSize();
  if (tdData > vdSupport.GetSize()) SetVDataNum(tdData, true);
  for (int i = 0; i < vdSupport.GetSize(); ++i) {
    if (i < tdData && td.vdSupport[i]) {
      vdSupport.Set(i);
      if (td.vd[i].out != nullptr) {
        auto* copy = new PerData(*td.vd[i].out);
        vd[i].Free();
        vd[i].out = copy;
      }
    } else {
      vd[i].Free();
      vdSupport.Clear(i);
    }
  }

  FaceNormalIndexMapInterface* mine = NormalMapsOf(*this);
  if (!keepNormalMaps) {
    if (mine != nullptr) mine->Clear();
    return;
  }
  FaceNormalIndexMapInterface* theirs = NormalMapsOf(td);
  if (theirs == nullptr || theirs->NumEntries() == 0) return;
  if (mine == nullptr) {
    mine = new FaceNormalIndexMapInterface;
    AddInterface(mine);
  }
  for (int e = 0; e < theirs->NumEntries(); ++e) {
    const int entry = mine->AddNormalSpec(theirs->GetNormalSpec(e));
    const Tab<int>& faces = *theirs->GetFaceMap(e);
    for (int j = 0; j < faces.Count(); ++j)
      if (faces[j] >= 0) mine->SetFaceIndex(j, nc0 + faces[j], entry);
  }
}

void MeshDelta::CopyMDChannels(MeshDelta& src, DWORD mask, Tab<DWORD>* perMap) {
  if (&src == this) return;
  bool vertexSpace = false;
  bool faceSpace = false;
  if (mask & DeltaPartInputCounts) {
    vnum = src.vnum;
    fnum = src.fnum;
    vertexSpace = faceSpace = true;
  }
  if (mask & DeltaPartMoves) vMove = src.vMove;
  if (mask & DeltaPartClones) {
    vClone = src.vClone;
    vertexSpace = true;
  }
  if (mask & DeltaPartVertDeletes) {
    vDelete = src.vDelete;
    vertexSpace = true;
  }
  if (mask & DeltaPartVertData) {
    SetVDataNum(src.vdSupport.GetSize(), true);
    vdSupport = src.vdSupport;
    for (int i = 0; i < vdSupport.GetSize(); ++i) {
      vd[i].Free();
      if (vdSupport[i] && src.vd[i].out != nullptr) vd[i].out = new PerData(*src.vd[i].out);
    }
    vsel = src.vsel;
    vhide = src.vhide;
  }
  if (mask & DeltaPartRemaps) fRemap = src.fRemap;
  if (mask & DeltaPartFaceChanges) fChange = src.fChange;
  if (mask & DeltaPartSmoothing) fSmooth = src.fSmooth;
  if (mask & DeltaPartFaceCreates) fCreate = src.fCreate;
  if (mask & DeltaPartFaceDeletes) {
    fDelete = src.fDelete;
    faceSpace = true;
  }
  if (mask & DeltaPartFaceSelection) {
    fsel = src.fsel;
    esel = src.esel;
  }
  // The survivor indexes and look-up tables follow the counts and sets.
  if (vertexSpace) RefreshVertexIndex();
  if (faceSpace) RefreshFaceIndex();

  SetMapNum(src.mapSupport.GetSize(), true);
  mapSupport = src.mapSupport;
  hmapSupport = src.hmapSupport;
  int channels = mapSupport.GetSize() + 2;
  if (perMap != nullptr) channels = std::min(channels, perMap->Count());
  for (int k = 0; k < channels; ++k) {
    const int mp = k - 2;
    if (GetMapSupport(mp)) Map(mp).CopyMDChannels(src.Map(mp), perMap != nullptr ? (*perMap)[k] : 0xFFFF);
  }
}

void MeshDelta::PermuteClonedVertices(Tab<int>& perm) {
  const int n = perm.Count();
  if (n == 0 || !IsPermutation(perm, vClone.Count())) return;
  const int base = static_cast<int>(vnum - vDeleted_);

  auto permuteBits = [&](BitArray& bits) {
    BitArray moved(n);
    for (int k = 0; k < n; ++k)
      if (base + k < bits.GetSize() && bits[base + k]) moved.Set(perm[k]);
    for (int k = 0; k < n && base + k < bits.GetSize(); ++k) bits.Set(base + k, moved[k]);
  };
  permuteBits(vsel);
  permuteBits(vhide);

  VornMeshDetail::ForEachReplacedVData(*this, [&](int, PerData& d) {
    const int size = d.DataSize();
    if (size == 0 || d.data == nullptr || base + n > std::min(d.count, d.alloc)) return;
    auto* bytes = static_cast<unsigned char*>(d.data) + static_cast<std::size_t>(base) * size;
    const std::vector<unsigned char> old(bytes, bytes + static_cast<std::size_t>(n) * size);
    for (int k = 0; k < n; ++k)
      std::copy_n(old.data() + static_cast<std::size_t>(k) * size, size, bytes + static_cast<std::size_t>(perm[k]) * size);
  });

  const DWORD limit = vnum + static_cast<DWORD>(n);
  auto renumber = [&](DWORD& v, const char* fmt, int pos) {
    if (v < vnum) return;
    if (v < limit)
      v = vnum + static_cast<DWORD>(perm[static_cast<int>(v - vnum)]);
    else
      DebugPrint(fmt, pos, static_cast<int>(v));
  };
  for (int r = 0; r < fRemap.Count(); ++r)
    for (int j = 0; j < 3; ++j)
      if (fRemap[r].flags & (1u << j)) renumber(fRemap[r].v[j], "PermuteClonedVertices: Face Remap %d has out of range vertex %d\n", r);
  for (int f = 0; f < fCreate.Count(); ++f)
    for (DWORD& v : fCreate[f].face.v) renumber(v, "PermuteClonedVertices: Face Create %d has out of range vertex %d\n", f);

  const Tab<VertMove> old = vClone;
  for (int k = 0; k < n; ++k) vClone[perm[k]] = old[k];
}

void MeshDelta::GetSavingPermutations(int& numCr, int& numCl, Tab<int>& perm, Tab<int>& permInv) {
  numCr = numCl = 0;
  const int n = vClone.Count();
  perm.SetCount(n);
  permInv.SetCount(n);
  if (n == 0) return;
  bool inOrder = true;
  for (int k = 0; k < n; ++k) {
    if (vClone[k].vid == UNDEFINED) {
      if (numCl > 0) inOrder = false;
      ++numCr;
    } else {
      ++numCl;
    }
    perm[k] = permInv[k] = k;
  }
  if (inOrder) return;
  int created = 0;
  int cloned = numCr;
  for (int k = 0; k < n; ++k) {
    const int p = vClone[k].vid == UNDEFINED ? created++ : cloned++;
    perm[k] = p;
    permInv[p] = k;
  }
}

DWORD MeshDelta::RemapID(DWORD f) const {
  const int pos = VornMeshDetail::LowerBound(fRemap, f, ByFid());
  return (pos < fRemap.Count() && fRemap[pos].fid == f) ? static_cast<DWORD>(pos) : UNDEFINED;
}

DWORD MeshDelta::IsRemapped(DWORD f, DWORD j) const {
  const DWORD pos = RemapID(f);
  if (pos == UNDEFINED || j > 2) return UNDEFINED;
  const FaceRemap& r = fRemap[static_cast<int>(pos)];
  return (r.flags & (1u << j)) ? r.v[j] : UNDEFINED;
}
