// MeshDelta as a whole: creation and destruction, making a mesh the input
// mesh, clearing the recorded operations, the channel look-ups, and re-basing
// the delta on an input mesh with other vertex or face counts.
//
// Re-basing keeps the output-indexed sets (selections, hide set, replacement
// vertex data) at the output counts: the elements of input vertices that go
// or come are cut out or inserted where they sit in the output numbering,
// and so are those of clones that lose their source.
#include <algorithm>
#include <vector>

#include "delta/delta_internal.h"
#include "face_normal_index_map.h"
#include "mesh.h"
#include "mesh_delta.h"
#include "util_exceptions.h"

using VornMeshDetail::ByFid;
using VornMeshDetail::ForEachHeldMap;
using VornMeshDetail::ForEachReplacedVData;

namespace {

DWORD NonNegative(int n) { return n < 0 ? 0u : static_cast<DWORD>(n); }

// dst becomes src (cleared when there is none) with `n` bits, keeping bits.
void TakeSet(BitArray& dst, const BitArray* src, DWORD n) {
  if (src != nullptr)
    dst = *src;
  else
    dst.SetSize(0);
  dst.SetSize(static_cast<int>(n), 1);
}

}  // namespace

MeshDelta::MeshDelta() { hmapSupport.SetSize(2); }

MeshDelta::MeshDelta(const Mesh& mesh) : MeshDelta() { InitToMesh(mesh); }

MeshDelta::~MeshDelta() {
  ClearLUTs();
  delete[] map;
  delete[] vd;
}

void MeshDelta::InitToMesh(const Mesh& mesh) {
  const DWORD oldV = vnum;
  const DWORD oldF = fnum;
  vnum = NonNegative(mesh.numVerts);
  fnum = NonNegative(mesh.numFaces);
  SetMapNum(mesh.getNumMaps(), true);
  for (int mp = -2; mp < mapSupport.GetSize(); ++mp) {
    if (!mesh.mapSupport(mp)) continue;
    if (mp < 0)
      hmapSupport.Set(-1 - mp);
    else
      mapSupport.Set(mp);
    MapDelta& md = Map(mp);
    md.SetInVNum(NonNegative(mesh.getNumMapVerts(mp)));
    md.SetInFNum(fnum);
  }
  // Every channel slot is held: one without replacement data keeps the
  // mesh's channel at Apply, one not held would be switched off.
  SetVDataNum(mesh.getNumVData(), true);
  vdSupport.SetAll();
  TakeSet(vsel, mesh.VertSel(), vnum);
  TakeSet(esel, mesh.EdgeSel(), 3 * fnum);
  TakeSet(fsel, mesh.FaceSel(), fnum);
  TakeSet(vhide, mesh.VertHide(), vnum);
  // The look-up tables and survivor indexes are functions of the input
  // counts.
  if (vnum != oldV) RefreshVertexIndex();
  if (fnum != oldF) RefreshFaceIndex();
}

void MeshDelta::ClearAllOps() {
  vMove.ZeroCount();
  vClone.ZeroCount();
  fCreate.ZeroCount();
  fRemap.ZeroCount();
  fChange.ZeroCount();
  fSmooth.ZeroCount();
  vDelete.ClearAll();
  fDelete.ClearAll();
  vDeleted_ = 0;
  fDeleted_ = 0;
  vSurvivors_.reset();
  fSurvivors_.reset();
  vsel.SetSize(static_cast<int>(vnum));
  vhide.SetSize(static_cast<int>(vnum));
  fsel.SetSize(static_cast<int>(fnum));
  esel.SetSize(static_cast<int>(3 * fnum));
  ForEachHeldMap(*this, [](int, MapDelta& md) { md.ClearAllOps(); });
  for (int i = 0; i < vdSupport.GetSize(); ++i) vd[i].Free();
  ClearNormalMaps();
}

void MeshDelta::ClearNormalMaps() {
  if (auto* maps = dynamic_cast<FaceNormalIndexMapInterface*>(GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID))) maps->Clear();
}

MapDelta& MeshDelta::Map(int mp) { return const_cast<MapDelta&>(static_cast<const MeshDelta&>(*this).Map(mp)); }

const MapDelta& MeshDelta::Map(int mp) const {
  if (mp == -1 || mp == -2) return hmap[-1 - mp];
  if (mp < 0 || mp >= mapSupport.GetSize() || map == nullptr)
    throw VornSDK::Util::OutOfRangeException(VornSDK::Util::kArrayIndexMessage);
  return map[mp];
}

bool MeshDelta::GetMapSupport(int mp) const {
  if (mp < 0) return mp >= -2 && hmapSupport[-1 - mp] != 0;
  return mp < mapSupport.GetSize() && mapSupport[mp] != 0;
}

bool MeshDelta::HasMapChannels() const { return mapSupport.AnyBitSet() || hmapSupport.AnyBitSet(); }

void MeshDelta::SetInVNum(int nvIn) {
  const DWORD nv = NonNegative(nvIn);
  if (nv == vnum) return;
  const DWORD oldVnum = vnum;
  const int oldClones = vClone.Count();
  const long long oldOut = static_cast<long long>(vnum) - vDeleted_;

  // Clones keep their order; those whose source the new input lacks go.
  std::vector<DWORD> cloneNum(static_cast<std::size_t>(oldClones));
  std::vector<int> gone;
  DWORD kept = 0;
  for (int k = 0; k < oldClones; ++k) {
    const DWORD src = vClone[k].vid;
    if (src == UNDEFINED || src < nv) {
      cloneNum[static_cast<std::size_t>(k)] = nv + kept++;
    } else {
      cloneNum[static_cast<std::size_t>(k)] = UNDEFINED;
      gone.push_back(k);
    }
  }
  if (!gone.empty()) {
    // A removed clone takes its output position in the sets and the data
    // with it; otherwise every later clone would inherit a neighbour's bits.
    std::vector<int> outPos(gone.size());
    for (std::size_t t = 0; t < gone.size(); ++t) outPos[t] = static_cast<int>(oldOut) + gone[t];
    const int n = static_cast<int>(outPos.size());
    VornMeshDetail::RemoveBitsAt(vsel, outPos.data(), n, 1, nullptr);
    VornMeshDetail::RemoveBitsAt(vhide, outPos.data(), n, 1, nullptr);
    ForEachReplacedVData(*this, [&](int, PerData& d) { VornMeshDetail::RemoveElementsAt(d, outPos.data(), n, nullptr); });
    VornMeshDetail::RemoveAt(vClone, gone.data(), static_cast<int>(gone.size()));
  }

  DWORD newDeleted = 0;
  if (vDeleted_ > 0) {
    vDelete.SetSize(static_cast<int>(nv), 1);
    newDeleted = static_cast<DWORD>(vDelete.NumberSet());
  }
  // The surviving input vertices end at output oldOut before and newOut
  // after: the clones' elements move with that end.
  const long long newOut = static_cast<long long>(nv) - newDeleted;
  const long long d = newOut - oldOut;
  if (d < 0) {
    vsel.DeleteRange(static_cast<int>(newOut), static_cast<int>(-d));
    vhide.DeleteRange(static_cast<int>(newOut), static_cast<int>(-d));
    ForEachReplacedVData(*this, [&](int, PerData& data) { data.Delete(static_cast<int>(newOut), static_cast<int>(-d)); });
  } else if (d > 0) {
    VornMeshDetail::InsertClearBits(vsel, static_cast<int>(oldOut), static_cast<int>(d));
    VornMeshDetail::InsertClearBits(vhide, static_cast<int>(oldOut), static_cast<int>(d));
    ForEachReplacedVData(*this, [&](int channel, PerData& data) {
      VornMeshDetail::ReserveElements(data, static_cast<int>(d));
      data.InsertCopies(static_cast<int>(oldOut), static_cast<int>(d), VertexDataDefault(channel));
    });
  }

  // Corners follow the renumbering; one on a vertex that is gone has none.
  auto renumber = [&](DWORD v) -> DWORD {
    if (v < oldVnum) return v < nv ? v : UNDEFINED;
    const DWORD k = v - oldVnum;
    return k < static_cast<DWORD>(oldClones) ? cloneNum[k] : UNDEFINED;
  };
  for (int k = 0; k < fRemap.Count(); ++k) {
    FaceRemap& r = fRemap[k];
    for (int j = 0; j < 3; ++j) {
      if (!(r.flags & (1u << j))) continue;
      const DWORD to = renumber(r.v[j]);
      if (to == UNDEFINED)
        r.flags &= ~(1u << j);
      else
        r.v[j] = to;
    }
  }
  for (int k = 0; k < fCreate.Count(); ++k) {
    for (DWORD& v : fCreate[k].face.v) {
      const DWORD to = renumber(v);
      v = to == UNDEFINED ? 0 : to;
    }
  }
  vnum = nv;
  RefreshVertexIndex();
}

void MeshDelta::SetInFNum(int nfIn) {
  const DWORD nf = NonNegative(nfIn);
  const long long oldOut = static_cast<long long>(fnum) - fDeleted_;
  DWORD newDeleted = 0;
  if (fDeleted_ > 0) {
    fDelete.SetSize(static_cast<int>(nf), 1);
    newDeleted = static_cast<DWORD>(fDelete.NumberSet());
  }
  const long long newOut = static_cast<long long>(nf) - newDeleted;
  VornMeshDetail::DropFrom(fChange, nf, ByFid());
  VornMeshDetail::DropFrom(fSmooth, nf, ByFid());
  VornMeshDetail::DropFrom(fRemap, nf, ByFid());
  // New input faces come in unselected at the end of the input faces; the
  // created faces' bits move with that end.
  const long long d = newOut - oldOut;
  if (d > 0) {
    VornMeshDetail::InsertClearBits(fsel, static_cast<int>(oldOut), static_cast<int>(d));
    VornMeshDetail::InsertClearBits(esel, static_cast<int>(3 * oldOut), static_cast<int>(3 * d));
  } else if (d < 0) {
    fsel.DeleteRange(static_cast<int>(newOut), static_cast<int>(-d));
    esel.DeleteRange(static_cast<int>(3 * newOut), static_cast<int>(-3 * d));
  }
  fnum = nf;
  RefreshFaceIndex();
}
