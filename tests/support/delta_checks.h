// The invariants every mesh delta keeps between recorder calls: deletion
// sets and their cached counts, the translation between output and internal
// indices (through the tables and without them), sorted tables with one
// entry per element, corners in the internal vertex space, selection sets
// and replacement data sized to the output counts, map channels in step with
// the created faces, and stored normal maps naming created faces. Used after
// every recorder by the tests (and by anything else that builds deltas), so
// it needs no test framework. DeltaDifference compares the edits two deltas
// record, for round trips through the chunk streams.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "face_normal_index_map.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"

namespace vorn_test {

namespace delta_checks_detail {

inline std::string Num(long long v) { return std::to_string(v); }

// Expected output-to-internal numbering of `inNum` input elements under
// `del` followed by `added` clones or created faces.
inline std::vector<DWORD> OutputNumbering(const BitArray& del, DWORD inNum, int added) {
  std::vector<DWORD> out;
  for (DWORD i = 0; i < inNum; ++i)
    if (!del[static_cast<int>(i)]) out.push_back(i);
  for (int k = 0; k < added; ++k) out.push_back(inNum + static_cast<DWORD>(k));
  return out;
}

// Checks VLut/PostVIndex (or FLut/PostFIndex) and a table against the
// numbering; `what` names the space in the answer.
template <class Lut, class Post>
std::string CheckNumbering(const std::string& what, const std::vector<DWORD>& expected, DWORD inNum, DWORD deleted,
                           const DWORD* table, int tableSize, Lut lut, Post post) {
  for (std::size_t o = 0; o < expected.size(); ++o)
    if (lut(static_cast<DWORD>(o)) != expected[o])
      return what + "Lut(" + Num(static_cast<long long>(o)) + ") is " + Num(lut(static_cast<DWORD>(o))) + ", not " +
             Num(expected[o]);
  const DWORD survivors = inNum - deleted;
  std::vector<DWORD> inverse(inNum + (expected.size() - survivors), UNDEFINED);
  for (std::size_t o = 0; o < expected.size(); ++o) inverse[expected[o]] = static_cast<DWORD>(o);
  for (std::size_t i = 0; i < inverse.size(); ++i)
    if (post(static_cast<DWORD>(i)) != inverse[i])
      return "Post" + what + "Index(" + Num(static_cast<long long>(i)) + ") is " + Num(post(static_cast<DWORD>(i))) +
             ", not " + Num(inverse[i]);
  if ((table == nullptr) != (tableSize == 0)) return what + " table and its size disagree";
  // Without deletions a table is never read (it may still hold the
  // numbering of deletions cleared since).
  if (deleted == 0) return {};
  for (int o = 0; o < tableSize; ++o) {
    const DWORD want = static_cast<DWORD>(o) < survivors ? expected[static_cast<std::size_t>(o)] : static_cast<DWORD>(o) + deleted;
    if (table[o] != want) return what + " table entry " + Num(o) + " is " + Num(table[o]) + ", not " + Num(want);
  }
  return {};
}

template <class T>
std::string CheckSortedByFace(const std::string& name, const Tab<T>& t, DWORD fnum) {
  for (int k = 0; k < t.Count(); ++k) {
    if (t[k].fid >= fnum) return name + " entry " + Num(k) + " names face " + Num(t[k].fid) + " beyond the input faces";
    if (k > 0 && t[k - 1].fid >= t[k].fid) return name + " is not strictly sorted at entry " + Num(k);
  }
  return {};
}

}  // namespace delta_checks_detail

// The first broken invariant of `d` in words, or an empty string when it
// keeps them all.
inline std::string DeltaInvariantViolation(const MeshDelta& d) {
  using delta_checks_detail::Num;
  const DWORD vnum = d.vnum;
  const DWORD fnum = d.fnum;
  const int clones = d.vClone.Count();
  const int created = d.fCreate.Count();

  // Deletion sets and the counts kept for them.
  if (d.vDelete.GetSize() != 0 && d.vDelete.GetSize() != static_cast<int>(vnum))
    return "vDelete has " + Num(d.vDelete.GetSize()) + " bits for " + Num(vnum) + " input vertices";
  if (d.fDelete.GetSize() != 0 && d.fDelete.GetSize() != static_cast<int>(fnum))
    return "fDelete has " + Num(d.fDelete.GetSize()) + " bits for " + Num(fnum) + " input faces";
  if (d.DeletedVertCount() != static_cast<DWORD>(d.vDelete.NumberSet()))
    return "cached deleted-vertex count " + Num(d.DeletedVertCount()) + " differs from vDelete's " + Num(d.vDelete.NumberSet());
  if (d.DeletedFaceCount() != static_cast<DWORD>(d.fDelete.NumberSet()))
    return "cached deleted-face count " + Num(d.DeletedFaceCount()) + " differs from fDelete's " + Num(d.fDelete.NumberSet());
  const long long outV = static_cast<long long>(vnum) + clones - d.DeletedVertCount();
  const long long outF = static_cast<long long>(fnum) + created - d.DeletedFaceCount();
  if (d.OutVNum() != outV || d.OutFNum() != outF) return "output counts are off";

  // Translation in both directions, with and without the tables.
  const std::vector<DWORD> vOrder = delta_checks_detail::OutputNumbering(d.vDelete, vnum, clones);
  std::string bad = delta_checks_detail::CheckNumbering(
      "V", vOrder, vnum, d.DeletedVertCount(), d.vlut, d.vlutSize, [&](DWORD o) { return d.VLut(o); },
      [&](DWORD i) { return d.PostVIndex(i); });
  if (!bad.empty()) return bad;
  const std::vector<DWORD> fOrder = delta_checks_detail::OutputNumbering(d.fDelete, fnum, created);
  bad = delta_checks_detail::CheckNumbering(
      "F", fOrder, fnum, d.DeletedFaceCount(), d.flut, d.flutSize, [&](DWORD o) { return d.FLut(o); },
      [&](DWORD i) { return d.PostFIndex(i); });
  if (!bad.empty()) return bad;

  // Tables.
  for (int k = 0; k < d.vMove.Count(); ++k)
    if (k > 0 && d.vMove[k - 1].vid >= d.vMove[k].vid) return "vMove is not strictly sorted at entry " + Num(k);
  for (int k = 0; k < clones; ++k) {
    const DWORD src = d.vClone[k].vid;
    if (src != UNDEFINED && src >= vnum) return "clone " + Num(k) + " has source " + Num(src) + ", not an input vertex";
  }
  const long long internalVerts = static_cast<long long>(vnum) + clones;
  for (int k = 0; k < created; ++k) {
    const FaceCreate& fc = d.fCreate[k];
    for (int j = 0; j < 3; ++j)
      if (fc.face.v[j] >= internalVerts)
        return "created face " + Num(k) + " corner " + Num(j) + " names vertex " + Num(fc.face.v[j]) + " outside the internal space";
    if (fc.sourceFace != UNDEFINED && fc.sourceFace >= fnum)
      return "created face " + Num(k) + " has source " + Num(fc.sourceFace) + ", not an input face";
  }
  bad = delta_checks_detail::CheckSortedByFace("fRemap", d.fRemap, fnum);
  if (!bad.empty()) return bad;
  for (int k = 0; k < d.fRemap.Count(); ++k)
    for (int j = 0; j < 3; ++j)
      if ((d.fRemap[k].flags & (1u << j)) && d.fRemap[k].v[j] >= internalVerts)
        return "remap " + Num(k) + " corner " + Num(j) + " names vertex " + Num(d.fRemap[k].v[j]) + " outside the internal space";
  bad = delta_checks_detail::CheckSortedByFace("fChange", d.fChange, fnum);
  if (!bad.empty()) return bad;
  bad = delta_checks_detail::CheckSortedByFace("fSmooth", d.fSmooth, fnum);
  if (!bad.empty()) return bad;

  // Output-indexed sets.
  if (d.vsel.GetSize() != outV) return "vsel has " + Num(d.vsel.GetSize()) + " bits for " + Num(outV) + " output vertices";
  if (d.vhide.GetSize() != outV) return "vhide has " + Num(d.vhide.GetSize()) + " bits for " + Num(outV) + " output vertices";
  if (d.fsel.GetSize() != outF) return "fsel has " + Num(d.fsel.GetSize()) + " bits for " + Num(outF) + " output faces";
  if (d.esel.GetSize() != 3 * outF) return "esel has " + Num(d.esel.GetSize()) + " bits for " + Num(outF) + " output faces";

  // Channels.
  if (d.hmapSupport.GetSize() != 2) return "hmapSupport does not have 2 bits";
  const int maps = d.mapSupport.GetSize();
  if (maps > 100 || (maps > 0) != (d.map != nullptr)) return "map array and map count disagree";
  const int vds = d.vdSupport.GetSize();
  if (vds > 100 || (vds > 0) != (d.vd != nullptr)) return "vertex-data array and channel count disagree";
  for (int i = 0; i < vds; ++i) {
    const PerData* out = d.vd[i].out;
    if (!d.vdSupport[i] || out == nullptr) continue;
    const std::string name = "replacement data of channel " + Num(i);
    if (out->count != outV) return name + " holds " + Num(out->count) + " elements for " + Num(outV) + " output vertices";
    if (out->count > out->alloc || (out->count > 0 && out->data == nullptr)) return name + " exceeds its storage";
  }
  for (int mp = -2; mp < maps; ++mp) {
    if (!d.GetMapSupport(mp)) continue;
    const MapDelta& md = d.Map(mp);
    const std::string name = "map channel " + Num(mp);
    if (md.fCreate.Count() != created)
      return name + " has " + Num(md.fCreate.Count()) + " created map faces for " + Num(created) + " created faces";
    const long long mapVerts = static_cast<long long>(md.vnum) + md.vCreate.Count();
    for (int k = 0; k < md.vSet.Count(); ++k) {
      if (md.vSet[k].vid >= md.vnum) return name + " sets map vertex " + Num(md.vSet[k].vid) + " beyond its input";
      if (k > 0 && md.vSet[k - 1].vid >= md.vSet[k].vid) return name + " vSet is not strictly sorted at entry " + Num(k);
    }
    bad = delta_checks_detail::CheckSortedByFace(name + " fRemap", md.fRemap, md.fnum);
    if (!bad.empty()) return bad;
    for (int k = 0; k < md.fRemap.Count(); ++k)
      for (int j = 0; j < 3; ++j)
        if ((md.fRemap[k].flags & (1u << j)) && md.fRemap[k].v[j] >= mapVerts)
          return name + " remap " + Num(k) + " names missing map vertex " + Num(md.fRemap[k].v[j]);
    for (int k = 0; k < md.fCreate.Count(); ++k)
      for (DWORD t : md.fCreate[k].t)
        if (t != UNDEFINED && t >= mapVerts) return name + " created map face " + Num(k) + " names missing map vertex " + Num(t);
  }

  // Stored normal maps name created faces.
  auto* self = const_cast<MeshDelta*>(&d);
  if (auto* maps2 = dynamic_cast<FaceNormalIndexMapInterface*>(self->GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID))) {
    for (int e = 0; e < maps2->NumEntries(); ++e) {
      const Tab<int>* fm = maps2->GetFaceMap(e);
      const MeshNormalSpec* spec = maps2->GetNormalSpec(e);
      if (fm == nullptr || spec == nullptr) return "normal map entry " + Num(e) + " is missing a part";
      if (fm->Count() != spec->numFaces) return "normal map entry " + Num(e) + " does not have one value per stored face";
      for (int f = 0; f < fm->Count(); ++f)
        if ((*fm)[f] < -1 || (*fm)[f] >= created)
          return "normal map entry " + Num(e) + " sends face " + Num(f) + " to missing created face " + Num((*fm)[f]);
    }
  }
  return {};
}

namespace delta_checks_detail {

// Whether two tables hold the same records, byte for byte.
template <class T>
bool SameTable(const Tab<T>& a, const Tab<T>& b) {
  if (a.Count() != b.Count()) return false;
  return a.Count() == 0 || std::memcmp(a.Addr(0), b.Addr(0), sizeof(T) * static_cast<std::size_t>(a.Count())) == 0;
}

// Whether two deletion sets delete the same elements: a set without a set
// bit deletes nothing whatever its size (Save writes none, Load reads it
// back empty).
inline bool SameDeletions(const BitArray& a, const BitArray& b) {
  return a == b || (!a.AnyBitSet() && !b.AnyBitSet());
}

}  // namespace delta_checks_detail

// The first difference between the recorded edits of `a` and `b` in words
// (input counts, every table, deletion set and selection, the map channels
// held with their tables, the vertex-data channels held with their
// replacement data), or an empty string when they record the same edit.
// Look-up tables and the contents of channels not held are not compared.
inline std::string DeltaDifference(const MeshDelta& a, const MeshDelta& b) {
  using delta_checks_detail::Num;
  using delta_checks_detail::SameTable;
  if (a.vnum != b.vnum || a.fnum != b.fnum) return "input counts differ";
  if (!SameTable(a.vMove, b.vMove)) return "vMove differs";
  if (!SameTable(a.vClone, b.vClone)) return "vClone differs";
  if (!delta_checks_detail::SameDeletions(a.vDelete, b.vDelete)) return "vDelete differs";
  if (!SameTable(a.fCreate, b.fCreate)) return "fCreate differs";
  if (!SameTable(a.fRemap, b.fRemap)) return "fRemap differs";
  if (!SameTable(a.fChange, b.fChange)) return "fChange differs";
  if (!SameTable(a.fSmooth, b.fSmooth)) return "fSmooth differs";
  if (!delta_checks_detail::SameDeletions(a.fDelete, b.fDelete)) return "fDelete differs";
  if (!(a.vsel == b.vsel)) return "vsel differs";
  if (!(a.vhide == b.vhide)) return "vhide differs";
  if (!(a.fsel == b.fsel)) return "fsel differs";
  if (!(a.esel == b.esel)) return "esel differs";
  if (!(a.hmapSupport == b.hmapSupport) || !(a.mapSupport == b.mapSupport)) return "held map channels differ";
  for (int mp = -2; mp < a.mapSupport.GetSize(); ++mp) {
    if (!a.GetMapSupport(mp)) continue;
    const MapDelta& x = a.Map(mp);
    const MapDelta& y = b.Map(mp);
    const std::string name = "map channel " + Num(mp);
    if (x.vnum != y.vnum || x.fnum != y.fnum) return name + ": input counts differ";
    if (!SameTable(x.vSet, y.vSet)) return name + ": vSet differs";
    if (!SameTable(x.vCreate, y.vCreate)) return name + ": vCreate differs";
    if (!SameTable(x.fCreate, y.fCreate)) return name + ": fCreate differs";
    if (!SameTable(x.fRemap, y.fRemap)) return name + ": fRemap differs";
  }
  if (!(a.vdSupport == b.vdSupport)) return "held vertex-data channels differ";
  for (int i = 0; i < a.vdSupport.GetSize(); ++i) {
    if (!a.vdSupport[i]) continue;
    const PerData* x = a.vd[i].out;
    const PerData* y = b.vd[i].out;
    const std::string name = "replacement data of channel " + Num(i);
    if ((x == nullptr) != (y == nullptr)) return name + ": present in one delta only";
    if (x == nullptr) continue;
    if (x->type != y->type || x->count != y->count) return name + ": type or count differs";
    const std::size_t bytes = static_cast<std::size_t>(x->count) * static_cast<std::size_t>(x->DataSize());
    if (bytes > 0 && std::memcmp(x->data, y->data, bytes) != 0) return name + ": values differ";
  }
  return {};
}

}  // namespace vorn_test
