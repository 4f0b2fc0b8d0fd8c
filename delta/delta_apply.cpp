// Applying a mesh delta: MeshDelta::Apply, FillInFaces and PartsChanged.
//
// Apply accepts any mesh, not only the one the delta was recorded on. Where
// each clone and created face lands is decided once, up front (Placement):
// clones of vertices the mesh lacks are not made, the staying ones follow
// the mesh's vertices in table order, and a created face is made only when
// each of its corners names a vertex of the result. Every corner Apply
// writes goes through that one translation, so the result never names a
// vertex that does not exist, whatever the delta holds.
#include <algorithm>
#include <vector>

#include "debug_print.h"
#include "delta/delta_internal.h"
#include "face_data.h"
#include "face_normal_index_map.h"
#include "graphics_utility.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"
#include "util_exceptions.h"

using VornMeshDetail::FindInterface;
using VornMeshDetail::ForEachHeldMap;

namespace {

DWORD Count(int n) { return n < 0 ? 0u : static_cast<DWORD>(n); }

// Where a delta's clones and created faces land on a mesh of nv vertices and
// nf faces, and how its internal vertex indices translate to the mesh's.
struct Placement {
  DWORD vnum = 0;
  DWORD nv = 0;
  DWORD nf = 0;
  DWORD vmin = 0;  // min(nv, vnum): the input vertices the mesh has
  DWORD fmin = 0;  // min(nf, fnum): the input faces the mesh has
  // Per clone: its vertex in the result, or UNDEFINED when its source is a
  // vertex the mesh lacks.
  std::vector<DWORD> cloneAt;
  DWORD nk = 0;  // clones made
  // Per created face: its face in the result, or UNDEFINED when a corner
  // names no vertex of the result.
  std::vector<DWORD> faceAt;
  DWORD ng = 0;  // created faces made

  // The result's vertex for internal vertex v, or UNDEFINED.
  DWORD Vertex(DWORD v) const {
    if (v < vnum) return v < nv ? v : UNDEFINED;
    const DWORD k = v - vnum;
    return k < cloneAt.size() ? cloneAt[k] : UNDEFINED;
  }
  bool Dropped() const { return ng < faceAt.size(); }
};

Placement Place(const MeshDelta& d, const Mesh& mesh) {
  Placement p;
  p.vnum = d.vnum;
  p.nv = Count(mesh.numVerts);
  p.nf = Count(mesh.numFaces);
  p.vmin = std::min(p.nv, d.vnum);
  p.fmin = std::min(p.nf, d.fnum);
  const int clones = d.vClone.Count();
  p.cloneAt.assign(static_cast<std::size_t>(clones), UNDEFINED);
  for (int k = 0; k < clones; ++k) {
    const DWORD src = d.vClone[k].vid;
    if (src == UNDEFINED || src < p.nv) p.cloneAt[static_cast<std::size_t>(k)] = p.nv + p.nk++;
  }
  const int nc = d.fCreate.Count();
  p.faceAt.assign(static_cast<std::size_t>(nc), UNDEFINED);
  for (int k = 0; k < nc; ++k) {
    const Face& f = d.fCreate[k].face;
    if (p.Vertex(f.v[0]) != UNDEFINED && p.Vertex(f.v[1]) != UNDEFINED && p.Vertex(f.v[2]) != UNDEFINED)
      p.faceAt[static_cast<std::size_t>(k)] = p.nf + p.ng++;
  }
  return p;
}

// Switches map channel mp on with one map vertex per vertex: (1, 1, 1) on
// channels -2 .. 0, a copy of the vertex's position on texture channels;
// map face f takes the corners of face f.
void StartChannel(Mesh& mesh, int mp) {
  mesh.setMapSupport(mp, 1);
  mesh.MakeMapPlanar(mp);
  if (mp > 0) return;
  Point3* mv = mesh.mapVerts(mp);
  const int n = mesh.getNumMapVerts(mp);
  for (int i = 0; mv != nullptr && i < n; ++i) mv[i] = Point3(1.0f, 1.0f, 1.0f);
}

// FillInFaces with the placement already known.
void FillIn(MeshDelta& d, Mesh& mesh, const Placement& place) {
  const int nc = d.fCreate.Count();
  // A channel out of step with the created faces cannot be played: its map
  // faces would land on other faces, or beyond the array.
  const int count = d.mapSupport.GetSize();
  for (int mp = -2; mp < count; ++mp) {
    if (!d.GetMapSupport(mp)) continue;
    MapDelta& md = d.Map(mp);
    if (md.fCreate.Count() == nc) continue;
    DebugPrint("MeshDelta Error: MapDelta #%d has a different number (%d) of face creations than the main MeshDelta (%d).\n",
               mp, md.fCreate.Count(), nc);
    md.ClearAllOps();
    if (mp < 0)
      d.hmapSupport.Clear(-1 - mp);
    else
      d.mapSupport.Clear(mp);
  }
  if (nc == 0) return;

  // Map-vertex ids per internal vertex (input vertices, then clones).
  std::vector<DWORD> table;
  const int nf = static_cast<int>(place.nf);
  ForEachHeldMap(d, [&](int mp, MapDelta& md) {
    bool needed = false;
    for (int k = 0; k < nc && !needed; ++k)
      if (place.faceAt[static_cast<std::size_t>(k)] != UNDEFINED)
        for (DWORD t : md.fCreate[k].t) needed = needed || t == UNDEFINED;
    if (!needed) return;
    table.assign(static_cast<std::size_t>(d.vnum) + static_cast<std::size_t>(d.vClone.Count()), UNDEFINED);
    // The mesh's map faces lend their map vertices. Only ids below both the
    // channel's count and the delta's input count are lent: ids at or above
    // the delta's count would read as created map vertices.
    const TVFace* mf = mesh.mapFaces(mp);
    const DWORD lendable = std::min(Count(mesh.getNumMapVerts(mp)), md.vnum);
    const int faces = mf != nullptr ? std::min(nf, mesh.getNumMapFaces(mp)) : 0;
    for (int f = 0; f < faces; ++f) {
      for (int j = 0; j < 3; ++j) {
        const DWORD v = mesh.faces[f].v[j];
        const DWORD t = mf[f].t[j];
        if (v < place.vmin && table[v] == UNDEFINED && t < lendable) table[v] = t;
      }
    }
    const Point3 fill = mp > 0 ? Point3(0.5f, 0.5f, 0.0f) : Point3(1.0f, 1.0f, 1.0f);
    for (int k = 0; k < nc; ++k) {
      // A face Apply does not make gets no map vertices either.
      if (place.faceAt[static_cast<std::size_t>(k)] == UNDEFINED) continue;
      TVFace& tf = md.fCreate[k];
      for (int j = 0; j < 3; ++j) {
        if (tf.t[j] != UNDEFINED) continue;
        const DWORD v = d.fCreate[k].face.v[j];
        if (table[v] == UNDEFINED) table[v] = md.VCreate(&fill, 1);
        tf.t[j] = table[v];
      }
    }
  });
}

// Copies the stored specified normals of created faces onto the faces they
// became (face nf + i of the result for the i-th created face made).
void CopyStoredNormals(MeshDelta& d, Mesh& mesh, const Placement& place) {
  auto* maps = dynamic_cast<FaceNormalIndexMapInterface*>(d.GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID));
  if (maps == nullptr) return;
  mesh.SpecifyNormals();
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  if (spec == nullptr || !spec->SetNumFaces(mesh.numFaces)) return;
  const int nc = static_cast<int>(place.faceAt.size());
  Tab<int> madeAt;
  for (int e = 0; e < maps->NumEntries(); ++e) {
    const Tab<int>* faceMap = maps->GetFaceMap(e);
    const MeshNormalSpec* stored = maps->GetNormalSpec(e);
    if (faceMap == nullptr || stored == nullptr) continue;
    madeAt.SetCount(faceMap->Count());
    for (int i = 0; i < faceMap->Count(); ++i) {
      const int k = (*faceMap)[i];
      const DWORD at = (k >= 0 && k < nc) ? place.faceAt[static_cast<std::size_t>(k)] : UNDEFINED;
      madeAt[i] = at == UNDEFINED ? -1 : static_cast<int>(at - place.nf);
    }
    spec->CopySpecified(*stored, madeAt, static_cast<int>(place.nf));
  }
  spec->flags &= ~(MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed);
}

// Vertex data of a channel the delta holds without replacement data: each
// clone made takes its source's value (the default for a created vertex).
// Run before the deletions, so that a clone of a vertex the delta deletes
// still copies that vertex, as its position does; the deletions then move
// the clones' values down with the clones.
void CopyCloneData(PerData& data, int channel, const MeshDelta& d, const Placement& place) {
  const DWORD count = std::min(Count(data.count), Count(data.alloc));
  for (std::size_t k = 0; k < place.cloneAt.size(); ++k) {
    const DWORD at = place.cloneAt[k];
    if (at == UNDEFINED || at >= count) continue;
    const DWORD src = d.vClone[static_cast<int>(k)].vid;
    if (src != UNDEFINED && src < count)
      data.CopyData(static_cast<int>(at), static_cast<int>(src));
    else
      data.CopyData(static_cast<char*>(data.data) + static_cast<std::size_t>(at) * data.DataSize(),
                    VertexDataDefault(channel));
  }
}

// `data` copied into the mesh's channel, which is switched on; padded with
// the channel's default, or cut, to the mesh's vertex count.
void ReplaceVData(Mesh& mesh, int channel, const PerData& data) {
  mesh.setVDataSupport(channel, 1);
  PerData* mine = mesh.GetVD(channel);
  if (mine == nullptr) return;
  *mine = data;
  const int n = mesh.numVerts;
  if (mine->count < n)
    mine->AppendCopies(n - mine->count, VertexDataDefault(channel));
  else if (mine->count > n)
    mine->Delete(n, mine->count - n);
}

// The bits of `set` below `below`, in a set of n bits.
BitArray InputBits(const BitArray& set, DWORD below, int n) {
  BitArray bits = set;
  bits.SetSize(static_cast<int>(std::min<DWORD>(below, Count(set.GetSize()))), 1);
  bits.SetSize(n, 1);
  return bits;
}

// dst becomes src with n bits (bits kept).
void TakeBits(BitArray& dst, const BitArray& src, int n) {
  dst = src;
  dst.SetSize(n, 1);
}

}  // namespace

void MeshDelta::FillInFaces(Mesh& mesh) { FillIn(*this, mesh, Place(*this, mesh)); }

DWORD MeshDelta::PartsChanged() const {
  DWORD parts = MeshChannelSelection;
  const bool topology = vClone.Count() > 0 || DeletedVertCount() > 0 || fCreate.Count() > 0 || fRemap.Count() > 0 ||
                        fChange.Count() > 0 || fSmooth.Count() > 0 || DeletedFaceCount() > 0;
  if (topology) {
    parts |= MeshChannelTopo | MeshChannelGeom;
    ForEachHeldMap(*this, [&](int mp, const MapDelta&) { parts |= MapChannelID(mp); });
    return parts;
  }
  ForEachHeldMap(*this, [&](int mp, const MapDelta& md) {
    if (md.vSet.Count() > 0 || md.vCreate.Count() > 0 || md.fRemap.Count() > 0) parts |= MapChannelID(mp);
  });
  if (vMove.Count() > 0 || vdSupport.AnyBitSet()) parts |= MeshChannelGeom;
  return parts;
}

void MeshDelta::Apply(Mesh& mesh) {
  // Apply replaces the selections and vertex data: a mesh that shares those
  // blocks gets its own first, and so do the positions and faces it writes.
  VornMeshDetail::OwnSharedBlocks(mesh, MeshChannelGeom | MeshChannelTopo);

  // Every channel the delta holds exists in the mesh.
  for (int mp = mapSupport.GetSize() - 1; mp >= -2; --mp) {
    if (!GetMapSupport(mp)) continue;
    if (mp >= mesh.getNumMaps()) mesh.setNumMaps(mp + 1, 1);
    if (!mesh.mapSupport(mp)) StartChannel(mesh, mp);
  }

  const Placement place = Place(*this, mesh);
  FillIn(*this, mesh, place);
  const DWORD nv = place.nv;
  const DWORD nf = place.nf;
  const int nc = fCreate.Count();

  // Clones, at their sources' positions before the moves.
  if (place.nk > 0) {
    if (!mesh.setNumVerts(static_cast<int>(nv + place.nk), 1)) return;
    for (int k = 0; k < vClone.Count(); ++k) {
      const DWORD at = place.cloneAt[static_cast<std::size_t>(k)];
      if (at == UNDEFINED) continue;
      const VertMove& c = vClone[k];
      mesh.verts[at] = c.vid == UNDEFINED ? c.dv : mesh.verts[c.vid] + c.dv;
    }
    const int held = std::min(vdSupport.GetSize(), mesh.getNumVData());
    for (int i = 0; i < held; ++i) {
      if (!vdSupport[i] || vd[i].out != nullptr || !mesh.vDataSupport(i)) continue;
      if (PerData* data = mesh.GetVD(i)) CopyCloneData(*data, i, *this, place);
    }
  }

  // Moves.
  const bool perVertex = VornGraphics::IsVerifyPartialUpdateResult();
  for (int k = 0; k < vMove.Count(); ++k) {
    const VertMove& m = vMove[k];
    if (m.vid >= nv) continue;
    mesh.verts[m.vid] += m.dv;
    if (perVertex) mesh.InvalidateVertexCache(static_cast<int>(m.vid));
  }

  // Input faces the mesh has: remaps, attribute changes, smoothing.
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  const bool specPresent = spec != nullptr && spec->numFaces > 0;
  int specFaces = 0;
  if (specPresent && fRemap.Count() > 0 && spec->SetNumFaces(spec->numFaces))
    specFaces = std::min(spec->numFaces, spec->faceAlloc);
  for (int k = 0; k < fRemap.Count(); ++k) {
    const FaceRemap& r = fRemap[k];
    if (r.fid >= place.fmin) continue;
    Face& f = mesh.faces[r.fid];
    for (int j = 0; j < 3; ++j) {
      if (!(r.flags & (1u << j))) continue;
      if (r.fid < static_cast<DWORD>(specFaces)) spec->faces[r.fid].SetSpecified(j, false);
      // A corner on a vertex the result lacks keeps its old vertex.
      const DWORD v = place.Vertex(r.v[j]);
      if (v != UNDEFINED) f.v[j] = v;
    }
  }
  for (int k = 0; k < fChange.Count(); ++k)
    if (fChange[k].fid < place.fmin) fChange[k].Apply(mesh.faces[fChange[k].fid]);
  for (int k = 0; k < fSmooth.Count(); ++k)
    if (fSmooth[k].fid < place.fmin) fSmooth[k].Apply(mesh.faces[fSmooth[k].fid]);

  // Created faces, the ones made packed from nf on.
  if (nc > 0) {
    if (!mesh.setNumFaces(static_cast<int>(nf) + nc, 1)) return;
    for (int k = 0; k < nc; ++k) {
      const DWORD at = place.faceAt[static_cast<std::size_t>(k)];
      if (at == UNDEFINED) continue;
      Face out = fCreate[k].face;
      for (DWORD& v : out.v) v = place.Vertex(v);
      mesh.faces[at] = out;
    }
  }

  // Face data of the created faces made, from their source faces.
  if (place.ng > 0) {
    if (auto* mgr = FindInterface<IFaceDataMgr>(mesh, FACEDATAMGR_INTERFACE_ID)) {
      std::vector<DWORD> sources;
      sources.reserve(place.ng);
      for (int k = 0; k < nc; ++k) {
        if (place.faceAt[static_cast<std::size_t>(k)] == UNDEFINED) continue;
        const DWORD src = fCreate[k].sourceFace;
        sources.push_back(src < nf ? src : UNDEFINED);
      }
      MeshFaceDataMgrImpl::CreatedFaceSources created;
      created.records = sources.data();
      created.count = static_cast<int>(sources.size());
      created.stride = sizeof(DWORD);
      MeshFaceDataMgrImpl::MeshDeltaFaceCreatesCB cb(nf);
      mgr->EnumFaceDataChans(cb, &created);
    }
  }

  // Map channels: the held ones played, the others switched off.
  int n = mapSupport.GetSize();
  if (mesh.getNumMaps() < n)
    n = mesh.getNumMaps();
  else if (mesh.getNumMaps() > n)
    mesh.setNumMaps(n, 1);
  // The mesh keeps at least two channel slots: those beyond n go off.
  for (int mp = n; mp < mesh.getNumMaps(); ++mp)
    if (mesh.mapSupport(mp)) mesh.setMapSupport(mp, 0);
  for (int mp = -2; mp < n; ++mp) {
    if (!mesh.mapSupport(mp)) continue;
    if (!GetMapSupport(mp)) {
      mesh.setMapSupport(mp, 0);
      continue;
    }
    const MapDelta& md = Map(mp);
    const int c = mesh.getNumMapVerts(mp);
    mesh.setNumMapVerts(mp, c + md.vCreate.Count(), 1);
    // Also a map with fewer faces than the mesh gets one per face, so that
    // no remap lands beyond it.
    mesh.setNumMapFaces(mp, static_cast<int>(nf) + nc, 1, static_cast<int>(nf));
    TVFace* mf = mesh.mapFaces(mp);
    if (mesh.getNumMapFaces(mp) != static_cast<int>(nf) + nc) mf = nullptr;
    md.Apply(mesh.mapVerts(mp), mf, Count(c), nf);
    if (mf != nullptr && place.Dropped()) {
      for (int k = 0; k < nc; ++k) {
        const DWORD at = place.faceAt[static_cast<std::size_t>(k)];
        if (at != UNDEFINED) mf[at] = mf[nf + static_cast<DWORD>(k)];
      }
    }
  }
  if (place.Dropped() && !mesh.setNumFaces(static_cast<int>(nf + place.ng), 1)) return;

  // Stored specified normals go onto the created faces before the
  // deletions, which then take their records along with the faces.
  CopyStoredNormals(*this, mesh, place);

  // Face deletions.
  if (DeletedFaceCount() > 0) {
    const BitArray del = InputBits(fDelete, place.fmin, mesh.numFaces);
    if (del.AnyBitSet()) mesh.DeleteFaceSet(del);
  }

  // Vertex deletions, with the faces that use them.
  if (DeletedVertCount() > 0) {
    const BitArray del = InputBits(vDelete, place.vmin, mesh.numVerts);
    if (del.AnyBitSet()) {
      try {
        mesh.DeleteVertSet(del);
      } catch (const VornSDK::Util::TabOutOfRangeException&) {
        // A face of the mesh already named a missing vertex: the deletion
        // is refused and changes nothing, and the rest of the delta still
        // leaves a mesh of consistent counts.
      }
    }
  }

  // Vertex data.
  const int nvd = vdSupport.GetSize();
  if (mesh.getNumVData() < nvd) mesh.setNumVData(nvd, 1);
  for (int i = 0; i < nvd; ++i) {
    if (!vdSupport[i]) {
      mesh.setVDataSupport(i, 0);
    } else if (vd[i].out != nullptr) {
      ReplaceVData(mesh, i, *vd[i].out);
    }
  }
  for (int i = nvd; i < mesh.getNumVData(); ++i)
    if (mesh.vDataSupport(i)) mesh.setVDataSupport(i, 0);

  // Selections, at the mesh's counts.
  TakeBits(mesh.VertSel(), vsel, mesh.numVerts);
  TakeBits(mesh.VertHide(), vhide, mesh.numVerts);
  TakeBits(mesh.EdgeSel(), esel, 3 * mesh.numFaces);
  TakeBits(mesh.FaceSel(), fsel, mesh.numFaces);

  // Invalidation. The face back flags share a bit with flag words Apply
  // wrote or made stale.
  const DWORD parts = PartsChanged();
  mesh.meshFlags |= MeshFlagGeomTopoChanged | MeshFlagDeltaApplied;
  if (parts & (MeshChannelTopo | MeshChannelGeom)) mesh.meshFlags &= ~MeshFlagFaceBacksValid;
  mesh.InvalidateGeomCache();
  // Remaps and face changes leave the counts as they were, so no setter
  // dropped what depends on the faces.
  if (parts & MeshChannelTopo) mesh.InvalidateTopologyCache();
  if (parts & MeshChannelVertexColor) {
    mesh.InvalidateStrips();
    mesh.meshFlags |= MeshFlagVertexColorChanged;
  }
  if (specPresent) {
    if (MeshNormalSpec* s = mesh.GetSpecifiedNormals()) {
      s->parent = &mesh;
      if (parts & MeshChannelTopo)
        s->flags &= ~(MeshNormalSpec::kNormalsBuilt | MeshNormalSpec::kNormalsComputed);
      else if (parts & MeshChannelGeom)
        s->flags &= ~MeshNormalSpec::kNormalsComputed;
    }
  }
}
