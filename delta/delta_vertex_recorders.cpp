// The vertex recorders of a delta: moves, clones, created vertices and
// deletions. They take output vertex indices and translate them (VLut); the
// output-indexed sets and the replacement data grow and shrink with the
// output vertices.
//
// Costs per recorded vertex are constant or logarithmic: moves find their
// entry by binary search, clones and created vertices append with amortised
// growth, and deletions translate through the survivor index rather than by
// walking the deletion set, so recording into a delta of a large mesh after
// a large deletion stays as cheap as before it.
#include <algorithm>
#include <vector>

#include "debug_print.h"
#include "delta/delta_internal.h"
#include "mesh_delta.h"
#include "util_exceptions.h"

using VornMeshDetail::ByVid;
using VornMeshDetail::ForEachHeldMap;
using VornMeshDetail::ForEachReplacedVData;

namespace {

struct AddOffset {
  void operator()(VertMove& kept, const VertMove& later) const noexcept { kept.dv += later.dv; }
};

}  // namespace

int MeshDelta::MoveID(DWORD id) const { return VornMeshDetail::LowerBound(vMove, id, ByVid()); }

void MeshDelta::Move(int i, const Point3& p) {
  if (p == Point3(0, 0, 0)) return;
  const DWORD k = VLut(static_cast<DWORD>(i));
  if (k >= vnum) {
    const DWORD c = k - vnum;
    if (c < static_cast<DWORD>(vClone.Count())) {
      vClone[c].dv += p;
    } else {
      DebugPrint("MeshDelta::Move(int i, Point3 p) called with out-of-range vertex %d (VLut %d).\n", i, static_cast<int>(k));
    }
    return;
  }
  VertMove rec;
  rec.vid = k;
  rec.dv = p;
  VornMeshDetail::InsertSorted(vMove, rec, ByVid(), AddOffset(), 0);
}

void MeshDelta::Move(const VertMove* records, int n) {
  if (records == nullptr || n < 1) return;
  // A list strictly increasing in vertex is merged into vMove in one pass;
  // any other is recorded one by one, with equal results.
  for (int k = 1; k < n; ++k) {
    if (records[k].vid <= records[k - 1].vid) {
      for (int u = 0; u < n; ++u) Move(static_cast<int>(records[u].vid), records[u].dv);
      return;
    }
  }
  const DWORD survivors = vnum - vDeleted_;
  std::vector<VertMove> input;
  input.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const VertMove& r = records[k];
    if (r.dv == Point3(0, 0, 0)) continue;
    if (r.vid < survivors)
      input.push_back(VertMove{VLut(r.vid), r.dv});
    else
      Move(static_cast<int>(r.vid), r.dv);  // a clone, or a vertex beyond the result
  }
  VornMeshDetail::MergeSorted(vMove, input.data(), static_cast<int>(input.size()), ByVid(), AddOffset());
}

void MeshDelta::Move(const BitArray& set, const Point3& p) {
  const int size = set.GetSize();
  const DWORD survivors = vnum - vDeleted_;
  const int inputEnd = static_cast<int>(std::min<long long>(size, survivors));
  // Surviving input vertices in output order, merged into vMove in one pass.
  std::vector<VertMove> recs;
  for (int o = 0; o < inputEnd; ++o) {
    if (!set[o]) continue;
    VertMove rec;
    rec.vid = VLut(static_cast<DWORD>(o));
    rec.dv = p;
    recs.push_back(rec);
  }
  VornMeshDetail::MergeSorted(vMove, recs.data(), static_cast<int>(recs.size()), ByVid(), AddOffset());
  const long long cloneEnd = std::min<long long>(size, static_cast<long long>(survivors) + vClone.Count());
  for (long long o = survivors; o < cloneEnd; ++o)
    if (set[static_cast<int>(o)]) vClone[static_cast<INT_PTR>(o - survivors)].dv += p;
}

template <class Source, class Offset>
DWORD MeshDelta::CloneVerts(int n, Source source, Offset offset) {
  if (n < 1) return UNDEFINED;
  const int oldClones = vClone.Count();
  const DWORD result = vnum + static_cast<DWORD>(oldClones);
  const DWORD outBefore = OutVNum();
  // Translate and check every source before anything changes: a source may
  // name a clone made earlier in this call, but none beyond.
  std::vector<DWORD> internal(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const DWORD s = VLut(source(k));
    if (s != UNDEFINED && s >= vnum && s - vnum >= static_cast<DWORD>(oldClones + k))
      throw VornSDK::Util::TabOutOfRangeException(VornSDK::Util::kTabIndexMessage);
    internal[static_cast<std::size_t>(k)] = s;
  }
  if (vClone.Capacity() < oldClones + n) vClone.Resize(oldClones + std::max(n, oldClones / 2));
  ForEachReplacedVData(*this, [n](int, PerData& d) { VornMeshDetail::ReserveElements(d, n); });
  for (int k = 0; k < n; ++k) {
    const DWORD s = internal[static_cast<std::size_t>(k)];
    const DWORD o = source(k);
    VertMove rec;
    int sel = 1;
    int hide = 0;
    if (s == UNDEFINED) {
      rec.vid = UNDEFINED;
      rec.dv = offset(k);
    } else {
      if (s >= vnum) {
        // A clone of a clone copies its record: sources are always input
        // vertices (or absolute positions).
        rec = vClone[s - vnum];
        rec.dv += offset(k);
      } else {
        // Clones are placed from the unmoved input positions, so a clone of
        // a moved vertex carries the move.
        const int pos = MoveID(s);
        rec.vid = s;
        rec.dv = offset(k);
        if (pos < vMove.Count() && vMove[pos].vid == s) rec.dv += vMove[pos].dv;
      }
      sel = vsel[static_cast<int>(o)];
      hide = vhide[static_cast<int>(o)];
    }
    vClone.Append(1, &rec);
    const int at = static_cast<int>(outBefore) + k;
    vsel.SetSize(at + 1, 1);
    vsel.Set(at, sel);
    vhide.SetSize(at + 1, 1);
    vhide.Set(at, hide);
    ForEachReplacedVData(*this, [s, o](int channel, PerData& d) {
      if (s == UNDEFINED)
        VornMeshDetail::AppendElementCopies(d, 1, VertexDataDefault(channel));
      else
        VornMeshDetail::AppendElementOf(d, static_cast<int>(o), VertexDataDefault(channel));
    });
  }
  return result;
}

DWORD MeshDelta::VClone(const DWORD* v, int n) {
  if (v == nullptr) return UNDEFINED;
  return CloneVerts(n, [v](int k) { return v[k]; }, [](int) { return Point3(); });
}

DWORD MeshDelta::VClone(const DWORD* v, const Point3* offsets, int n) {
  if (v == nullptr) return UNDEFINED;
  return CloneVerts(n, [v](int k) { return v[k]; }, [offsets](int k) { return offsets ? offsets[k] : Point3(); });
}

DWORD MeshDelta::VClone(const VertMove* records, int n) {
  if (records == nullptr) return UNDEFINED;
  return CloneVerts(n, [records](int k) { return records[k].vid; }, [records](int k) { return records[k].dv; });
}

DWORD MeshDelta::VCreate(const Point3* positions, int n, const BitArray* sel, const BitArray* hide) {
  if (n < 1) return UNDEFINED;
  const DWORD first = OutVNum();
  const int old = vClone.Count();
  vClone.SetCount(old + n, false);
  VertMove* rec = vClone.Addr(old);
  for (int k = 0; k < n; ++k) {
    rec[k].vid = UNDEFINED;
    rec[k].dv = positions != nullptr ? positions[k] : Point3();
  }
  ForEachReplacedVData(*this, [n](int channel, PerData& d) { VornMeshDetail::AppendElementCopies(d, n, VertexDataDefault(channel)); });
  const int at = static_cast<int>(first);
  vsel.SetSize(at + n, 1);
  vhide.SetSize(at + n, 1);
  for (int k = 0; k < n; ++k) {
    vsel.Set(at + k, sel != nullptr ? (*sel)[k] : 0);
    vhide.Set(at + k, hide != nullptr ? (*hide)[k] : 0);
  }
  return first;
}

void MeshDelta::VDelete(const BitArray& set) {
  const std::vector<int> pos = VornMeshDetail::SetPositions(set, static_cast<int>(OutVNum()));
  DeleteVertsAt(pos.data(), static_cast<int>(pos.size()), &set);
}

void MeshDelta::VDelete(const DWORD* list, int n) {
  const std::vector<int> pos = VornMeshDetail::ListPositions(list, n, OutVNum());
  DeleteVertsAt(pos.data(), static_cast<int>(pos.size()), nullptr);
}

void MeshDelta::DeleteVertsAt(const int* pos, int n, const BitArray* asSet) {
  if (n < 1) return;
  const DWORD survivors = vnum - vDeleted_;
  const int oldClones = vClone.Count();

  // The deleted output vertices leave the selection, hide set and data.
  VornMeshDetail::RemoveBitsAt(vsel, pos, n, 1, asSet);
  VornMeshDetail::RemoveBitsAt(vhide, pos, n, 1, asSet);
  ForEachReplacedVData(*this, [&](int, PerData& d) { VornMeshDetail::RemoveElementsAt(d, pos, n, asSet); });

  // Input vertices: the survivors at the output positions, from the top
  // down so that flagging one never shifts the survivors still to find.
  const int nIn = static_cast<int>(std::lower_bound(pos, pos + n, static_cast<long long>(survivors)) - pos);
  if (nIn > 0) {
    if (vDeleted_ == 0) {
      vDelete.SetSize(static_cast<int>(vnum));
      vSurvivors_ = std::make_unique<VornMeshDetail::SurvivorIndex>();
      vSurvivors_->Reset(static_cast<int>(vnum));
    }
    std::vector<DWORD> gone(static_cast<std::size_t>(nIn));
    for (int t = nIn - 1; t >= 0; --t) {
      const int i = vSurvivors_->Survivor(pos[t]);
      vSurvivors_->MarkDeleted(i);
      vDelete.Set(i);
      gone[static_cast<std::size_t>(t)] = static_cast<DWORD>(i);
    }
    vDeleted_ += static_cast<DWORD>(nIn);
    // The look-up table numbered the vertices of the old deletion set.
    FreeVertexTable();
    std::vector<int> moves;
    for (DWORD i : gone) {
      const int at = MoveID(i);
      if (at < vMove.Count() && vMove[at].vid == i) moves.push_back(at);
    }
    VornMeshDetail::RemoveAt(vMove, moves.data(), static_cast<int>(moves.size()));
  }

  // Clones: removed from their table, which renumbers the later ones.
  if (nIn == n) return;
  std::vector<DWORD> cloneNum(static_cast<std::size_t>(oldClones));
  std::vector<int> gone;
  {
    int t = nIn;
    DWORD next = 0;
    for (int c = 0; c < oldClones; ++c) {
      if (t < n && pos[t] - static_cast<long long>(survivors) == c) {
        cloneNum[static_cast<std::size_t>(c)] = UNDEFINED;
        gone.push_back(c);
        ++t;
      } else {
        cloneNum[static_cast<std::size_t>(c)] = next++;
      }
    }
  }
  VornMeshDetail::RemoveAt(vClone, gone.data(), static_cast<int>(gone.size()));
  auto cloneOf = [&](DWORD v) -> long long {
    // -1: not a clone, -2: a deleted clone, else the clone's new number.
    if (v < vnum || v - vnum >= static_cast<DWORD>(oldClones)) return -1;
    const DWORD to = cloneNum[v - vnum];
    return to == UNDEFINED ? -2 : static_cast<long long>(to);
  };
  // Created faces on a deleted clone go (with their map faces and selection
  // bits); the others follow the renumbering.
  std::vector<int> facesGone;
  for (int k = 0; k < fCreate.Count(); ++k) {
    Face& f = fCreate[k].face;
    bool drop = false;
    for (DWORD v : f.v) drop = drop || cloneOf(v) == -2;
    if (drop) {
      facesGone.push_back(k);
      continue;
    }
    for (DWORD& v : f.v) {
      const long long to = cloneOf(v);
      if (to >= 0) v = vnum + static_cast<DWORD>(to);
    }
  }
  RemoveCreatedFaces(facesGone.data(), static_cast<int>(facesGone.size()), true);
  for (int k = 0; k < fRemap.Count(); ++k) {
    FaceRemap& r = fRemap[k];
    for (int j = 0; j < 3; ++j) {
      if (!(r.flags & (1u << j))) continue;
      const long long to = cloneOf(r.v[j]);
      if (to == -2) {
        r.v[j] = UNDEFINED;
        r.flags &= ~(1u << j);
      } else if (to >= 0) {
        r.v[j] = vnum + static_cast<DWORD>(to);
      }
    }
  }
}

void MeshDelta::RemoveCreatedFaces(const int* k, int n, bool selectionToo) {
  if (n < 1) return;
  if (selectionToo) {
    const int first = static_cast<int>(fnum - fDeleted_);
    std::vector<int> out(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) out[static_cast<std::size_t>(t)] = first + k[t];
    VornMeshDetail::RemoveBitsAt(fsel, out.data(), n, 1, nullptr);
    VornMeshDetail::RemoveBitsAt(esel, out.data(), n, 3, nullptr);
  }
  ForEachHeldMap(*this, [k, n](int, MapDelta& md) { VornMeshDetail::RemoveAt(md.fCreate, k, n); });
  VornMeshDetail::RemoveAt(fCreate, k, n);
  // The stored specified-normal maps name created faces by number.
  ClearNormalMaps();
}
