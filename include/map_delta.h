// The per-channel parts of a mesh delta: MapDelta, the edit of one map
// channel, and VDataDelta, the replacement data of one vertex-data channel.
//
// Map-vertex ids of a MapDelta: the channel's input map vertices are 0 to
// vnum - 1, created map vertex k is vnum + k. Map face ids follow the main
// delta's internal face numbering: ids below fnum are input faces, fnum + k
// is the k-th created face. Map vertices are never deleted; created map faces
// go with their created faces (the main delta removes them).
//
// Tables stay sorted with one entry per element: vSet by vid, fRemap by face.
// Every member keeps that order (CheckOrder restores it after direct writes).
// Members that take a pointer and a count do nothing for a count below 1; a
// null pointer counts as no data where the member says so.
#pragma once

#include "bitarray.h"
#include "delta_records.h"
#include "heap.h"
#include "mesh_map.h"
#include "per_data.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class MapDelta : public VornHeapOperators {
 public:
  // ---- fields, in declared order ---------------------------------------------
  DWORD vnum = 0;            // input map-vertex count of the channel
  DWORD fnum = 0;            // input face count (the main delta's fnum)
  Tab<UVVertSet> vSet;       // new values of input map vertices, sorted by vid
  Tab<Point3> vCreate;       // created map vertices; the k-th has id vnum + k
  Tab<TVFace> fCreate;       // created map faces; the k-th belongs to the main delta's k-th created face
  Tab<FaceRemap> fRemap;     // corner remaps of input map faces (face < fnum), sorted by face

  MapDelta() = default;
  // Copies hold copies of the four tables.
  MapDelta(const MapDelta&) = default;
  MapDelta& operator=(const MapDelta&) = default;
  MapDelta(MapDelta&&) noexcept = default;
  MapDelta& operator=(MapDelta&&) noexcept = default;
  ~MapDelta() = default;

  // Appends n created map vertices (n copies of (0, 0, 0) when `p` is null).
  // Answers the id of the first (vnum + the old count); UNDEFINED for n < 1.
  DWORD VCreate(const Point3* p, int n);
  // Map vertex `id` takes `v`: a created one when it exists (ids at or beyond
  // vnum + created count change nothing), an input one through vSet.
  void Set(DWORD id, const Point3& v);
  // Every map vertex whose bit is set in `set` takes `v` (bits beyond
  // vnum + created count are ignored). One merge pass over vSet.
  void Set(const BitArray& set, const Point3& v);
  // Position of `id` in vSet: the first entry whose vid is not below it
  // (the count when every entry is below; 0 for an empty table).
  int SetID(DWORD id) const;
  // Appends n created map faces copied from `f` (nothing when `f` is null).
  void FCreate(const TVFace* f, int n);
  // Appends n created map faces whose corners are UNDEFINED, to be filled in
  // when the delta is applied.
  void FCreateDefault(int n);
  // Appends a copy of `tf` whose corners flagged in `flags` (0x1, 0x2, 0x4)
  // take v[j]; with a null `v` the copy is unchanged.
  void FClone(const TVFace& tf, DWORD flags, const DWORD* v);
  // Appends (t0, t1, t2) and (t2, t3, t0) for the four ids in `t` (nothing
  // when `t` is null).
  void FCreateQuad(const DWORD* t);
  // Records new corners for map face `f`: corner j takes t[j] when bit 1 << j
  // of `flags` is set and t[j] is not UNDEFINED. A created face (f >= fnum)
  // is changed in place when it exists; an input face's remap is merged
  // into fRemap. Nothing for a null `t`.
  void FRemap(DWORD f, DWORD flags, const DWORD* t);
  // Removes created map face k for every k whose bit (offset + k) of `set`
  // is set. Nothing when the set is empty or no map face was created.
  void FDelete(int offset, const BitArray& set);
  // Empties the four tables (storage kept); vnum and fnum stay.
  void ClearAllOps();
  // Copies the parts named in `mask` from `from`, each replacing the whole
  // part: 0x400 vnum and fnum, 0x1 vSet, 0x4 vCreate, 0x20 fRemap,
  // 0x80 fCreate.
  void CopyMDChannels(const MapDelta& from, DWORD mask);
  // Re-bases the channel on `nv` input map vertices: vSet entries at or
  // beyond nv go, and ids that name created map vertices (created-face
  // corners and flagged remap corners at or beyond the old vnum) move with
  // the new count. UNDEFINED corners stay UNDEFINED.
  void SetInVNum(DWORD nv);
  // Re-bases on `nf` input faces: remaps of faces at or beyond nf go.
  void SetInFNum(DWORD nf);
  // Sorts vSet by vid and fRemap by face and merges duplicates (the later
  // entry wins, or is merged onto the earlier with FaceRemap::Apply).
  // Answers 1 when both were already strictly in order, else 0.
  int CheckOrder();
  // Unflags remap corners and makes created-face corners UNDEFINED where
  // they name no map vertex (at or beyond vnum + created count). Answers 1
  // when nothing was found, else 0; an UNDEFINED corner counts as found.
  int CheckFaces();
  // Plays the delta into a channel's arrays, which the caller has already
  // sized to nv + created vertices and nf + created faces; nv and nf are the
  // channel's map-vertex and face counts before the edit. Ids are
  // translated from this delta's vnum to nv. Remap corners that name no
  // map vertex of the result are left as they were; created-face corners
  // that name none become the last map vertex (0 when there is none). Null
  // arrays are skipped.
  void Apply(Point3* mv, TVFace* mf, DWORD nv, DWORD nf) const;
  // Composition: this delta followed by `td`, which was recorded on this
  // delta's result (its vnum and fnum set by the caller to this delta's
  // output counts). Answers this delta.
  MapDelta& operator*=(const MapDelta& td);
  // The map face of face id `f` in the result: a created one (f >= fnum;
  // (0, 0, 0) when it does not exist), else mf[f] with its remap applied
  // ((0, 0, 0) when `mf` is null).
  TVFace OutFace(const TVFace* mf, DWORD f) const;
  // The new id of corner j of input map face f, or UNDEFINED when that
  // corner is not remapped.
  DWORD IsRemapped(DWORD f, DWORD j) const;
  // Position of face f in fRemap, or UNDEFINED.
  DWORD RemapID(DWORD f) const;
  // The value map vertex `id` has as the delta stands: an input one (below
  // vnum) takes its vSet value when it has one, else mv[id] ((0, 0, 0) when
  // `mv` is null); a created one its vCreate value; (0, 0, 0) for an id
  // beyond the created ones. `mv` holds the channel's vnum map vertices.
  Point3 OutVert(const Point3* mv, DWORD id) const;
  // Number of vSet entries whose vid is below `n`.
  DWORD NumVSet(DWORD n) const;
  // The delta part mask of a map channel: always 0xFFFF.
  DWORD ChangeFlags() const { return 0xFFFF; }
  // Writes the channel's tables to the debug output.
  void MyDebugPrint() const;
};

// Replacement data of one vertex-data channel, indexed by output vertex.
class VDataDelta : public VornHeapOperators {
 public:
  // The replacement data, owned; null while the delta keeps the mesh's
  // channel.
  PerData* out = nullptr;

  VDataDelta() = default;
  VDataDelta(const VDataDelta&) = delete;
  VDataDelta& operator=(const VDataDelta&) = delete;
  // Moves hand `out` over.
  VDataDelta(VDataDelta&& other) noexcept : out(other.out) { other.out = nullptr; }
  VDataDelta& operator=(VDataDelta&& other) noexcept;
  // Frees `out`.
  ~VDataDelta();

  // When `out` is null: a new replacement data of the channel's element type
  // with room for n elements and none in use. Otherwise nothing.
  void Activate(int n, int channel);
  // Copies n elements from `data` to elements v .. v + n - 1 of `out`; the
  // part of that range outside the elements in use is not written. Nothing
  // without `out` or `data`.
  void Set(int v, const void* data, int n);
  // Frees `out` (null afterwards).
  void Free() noexcept;
};
