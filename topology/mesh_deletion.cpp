// The members of Mesh that delete faces and vertices in place, without a
// delta: face and vertex sets, the flagged faces, isolated vertices, the
// current selection, and degenerate and illegal faces.
//
// Every per-face array moves with the faces (the face and edge selections,
// the map faces of every channel from -2 up, the specified-normal records,
// the face-data channels) and every per-vertex array with the vertices
// (the vertex selection and hidden set, the vertex flags, the vertex-data
// channels); map vertices are never renumbered.
//
// A deletion is staged before anything changes: the new face, vertex and
// map-face arrays, the resized sets and vertex-data storage are all made
// first, and only when every one of them is in hand are the caches dropped
// and the new arrays installed. Storage running out, or a kept face naming
// a vertex the mesh lacks, therefore leaves the mesh as it was. Blocks that
// another mesh shares are first made this mesh's own (so that mesh keeps
// its arrays), as are shared specified-normal records and face-data
// channels.
//
// Each pass over the faces or vertices is linear: the kept elements are
// copied once, in order, with a running write index.
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "face_data.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/record_arrays.h"
#include "mesh_normal_spec.h"
#include "normal_generator.h"
#include "topology/corner_sets.h"
#include "topology/topology_scratch.h"
#include "util_exceptions.h"

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::FindInterface;
using VornMeshDetail::FreeArray;
using VornMeshDetail::MapOf;
using VornMeshDetail::MarkCorners;
using VornMeshDetail::OwnedArray;
using VornMeshDetail::OwnSharedBlocks;
using VornMeshDetail::ReadableFaces;
using VornMeshDetail::ReadableVerts;
using VornMeshDetail::ScratchArray;
using VornMeshDetail::ThrowTabIndex;

namespace {

// What becomes of the face and edge selections when faces go.
enum class SelectionRule {
  Compact,  // the bits of the kept faces move down with them
  Clear,    // both sets are sized to the kept faces, all clear
};

// One face deletion, staged: the constructor makes every array the kept
// faces need, Install puts them in place. The deleted faces are the set's
// bits below the face count; faces past the set's size stay.
class FaceDeletion {
 public:
  FaceDeletion(Mesh& mesh, const BitArray& set, SelectionRule rule) : mesh_(mesh) {
    const int nf = ReadableFaces(mesh);
    doomed_ = set;
    doomed_.SetSize(nf, 1);
    deleted_ = doomed_.NumberSet();
    kept_ = nf - deleted_;
    if (deleted_ == 0) return;

    OwnSharedBlocks(mesh, MeshChannelTopo | MeshChannelVertexColor | MeshChannelTextureMap);
    const Face* oldFaces = mesh.faces;
    faces_.reset(AllocZeroedArray<Face>(kept_));
    for (int i = 0, j = 0; i < nf; ++i)
      if (!doomed_[i]) faces_[j++] = oldFaces[i];

    const VornSDK::MeshTopoChannelData* topo = mesh.channelContainer.GetMeshTopoChannelData();
    if (rule == SelectionRule::Compact) {
      faceSel_ = topo->faceSel;
      faceSel_.DeleteSet(doomed_, 1);
      faceSel_.SetSize(kept_, 1);
      edgeSel_ = topo->edgeSel;
      edgeSel_.DeleteSet(doomed_, 3);
      edgeSel_.SetSize(3 * kept_, 1);
    } else {
      faceSel_.SetSize(kept_);
      edgeSel_.SetSize(3 * kept_);
    }

    // Every map face array ends with one map face per kept face. A map that
    // holds fewer map faces than the mesh has faces gives (0, 0, 0) to the
    // kept faces it has none for.
    const int numMaps = mesh.getNumMaps();
    maps_.reserve(static_cast<std::size_t>(numMaps + 2));
    for (int mp = -2; mp < numMaps; ++mp) {
      MeshMap* map = MapOf(mesh, mp);
      if (map == nullptr || map->faces == nullptr || map->numFaces <= 0) continue;
      OwnedArray<TVFace> kept(AllocZeroedArray<TVFace>(kept_));
      const int n = std::min(nf, map->numFaces);
      for (int i = 0, j = 0; i < nf; ++i) {
        if (doomed_[i]) continue;
        if (i < n) kept[j] = map->faces[i];
        ++j;
      }
      maps_.push_back(StagedMap{map, std::move(kept)});
    }

    // The records are compacted in place on Install; here they are made this
    // spec's own, with room for a record per kept face.
    spec_ = FindInterface<MeshNormalSpec>(mesh, MESH_NORMAL_SPEC_INTERFACE_ID);
    if (spec_ != nullptr && spec_->numFaces > 0) {
      if (!spec_->FAlloc(std::max(spec_->faceAlloc, kept_), true)) throw UtilOutOfMemoryException();
    } else {
      spec_ = nullptr;
    }

    faceData_ = FindInterface<MeshFaceDataMgrImpl>(mesh, FACEDATAMGR_INTERFACE_ID);
    if (faceData_ != nullptr) faceData_->NewAndCopyChannels(MeshChannelTopo);
  }

  int Deleted() const { return deleted_; }
  // The deleted faces, one bit per face of the mesh before the deletion.
  const BitArray& Doomed() const { return doomed_; }
  // The kept faces as they will be installed, for callers that renumber
  // their corners first.
  Face* KeptFaces() { return faces_.get(); }

  // Puts the staged arrays in place (nothing here allocates), compacts the
  // specified-normal records and has every face-data channel delete the same
  // faces.
  void Install() {
    if (deleted_ == 0) return;
    VornSDK::MeshTopoChannelData* topo = mesh_.channelContainer.GetMeshTopoChannelData();
    FreeArray(topo->faces);
    topo->faces = faces_.release();
    topo->numFaces = kept_;
    topo->faceSel = std::move(faceSel_);
    topo->edgeSel = std::move(edgeSel_);
    topo->SyncParentInterface(&mesh_);

    for (StagedMap& s : maps_) {
      FreeArray(s.map->faces);
      s.map->faces = s.faces.release();
      s.map->numFaces = kept_;
    }
    VornMeshDetail::SyncCachedMaps(mesh_);

    if (spec_ != nullptr) {
      // Only the specified-normal records that exist are read; kept faces
      // beyond them get new records (ids -1) rather than a neighbour's stale
      // one.
      const int records = std::min({doomed_.GetSize(), spec_->numFaces, spec_->faceAlloc});
      int j = 0;
      for (int i = 0; i < records; ++i)
        if (!doomed_[i]) spec_->faces[j++] = spec_->faces[i];
      spec_->numFaces = j;
      spec_->SetNumFaces(kept_);  // within the capacity made above: cannot fail
    }

    if (faceData_ != nullptr) {
      MeshFaceDataMgrImpl::DeleteFaceDataSetCB drop;
      faceData_->EnumFaceDataChans(drop, &doomed_);
    }
  }

 private:
  struct StagedMap {
    MeshMap* map;
    OwnedArray<TVFace> faces;
  };

  Mesh& mesh_;
  BitArray doomed_;
  int deleted_ = 0;
  int kept_ = 0;
  OwnedArray<Face> faces_;
  BitArray faceSel_;
  BitArray edgeSel_;
  std::vector<StagedMap> maps_;
  MeshNormalSpec* spec_ = nullptr;
  MeshFaceDataMgrImpl* faceData_ = nullptr;
};

// Vertex-data channel `channel` without the vertices of `set`, brought to
// `count` elements as setNumVerts brings a channel (a shorter one gets the
// default value of a float channel, zero bytes otherwise, appended).
PerData StagedVData(const PerData& vd, const BitArray& set, int channel, int count) {
  PerData out(vd);
  out.DeleteSet(set);
  if (out.count < count) {
    static const unsigned char zero[4] = {};
    out.AppendCopies(count - out.count, out.type == PerDataTypeFloat ? VertexDataDefault(channel) : zero);
  } else if (out.count > count) {
    out.count = count;
  }
  return out;
}

// Flags faces with FaceWorkMark by `qualifies` (clearing it on every other
// face) in one parallel pass, then deletes them. 1 when faces went, else 0.
template <class Test>
int RemoveQualifyingFaces(Mesh& mesh, Test qualifies) {
  const int nf = ReadableFaces(mesh);
  if (nf == 0) return 0;
  Face* faces = mesh.faces;
  const DWORD nv = static_cast<DWORD>(ReadableVerts(mesh));
  // A mesh sharing its faces would see the marks change under it: it is
  // spared a private copy when there is nothing to mark or clear.
  if (mesh.channelContainer.IsShared(MeshChannelTopo)) {
    bool change = false;
    for (int f = 0; f < nf && !change; ++f) change = (faces[f].flags & FaceWorkMark) || qualifies(faces[f], nv);
    if (!change) return 0;
    OwnSharedBlocks(mesh, MeshChannelTopo);
    faces = mesh.faces;
  }
  std::atomic<int> count{0};
  tbb::parallel_for(
      tbb::blocked_range<int>(0, nf, 1),
      [&](const tbb::blocked_range<int>& r) {
        for (int f = r.begin(); f < r.end(); ++f) {
          Face& face = faces[f];
          face.flags &= ~FaceWorkMark;
          if (qualifies(face, nv)) {
            face.flags |= FaceWorkMark;
            count.fetch_add(1, std::memory_order_relaxed);
          }
        }
      },
      tbb::auto_partitioner());
  if (count.load() == 0) return 0;
  mesh.DeleteFlaggedFaces();
  return 1;
}

}  // namespace

void Mesh::DeleteFaceSet(BitArray set, BitArray* isoVert) {
  const int nf = ReadableFaces(*this);
  if (isoVert != nullptr) {
    isoVert->SetSize(numVerts > 0 ? static_cast<int>(numVerts) : 0);
    isoVert->ClearAll();
    // Only faces that exist are read, whatever the set's size.
    const int n = std::min(nf, set.GetSize());
    for (int f = 0; f < n; ++f)
      if (set[f]) MarkCorners(*isoVert, faces[f], true);
  }

  FaceDeletion deletion(*this, set, SelectionRule::Compact);
  // What setNumFaces does when the face count changes.
  if (deletion.Deleted() > 0 && normalGenerator != nullptr) normalGenerator->FreeRVerts();
  InvalidateGeomCache();
  InvalidateTopologyCache();
  deletion.Install();

  if (isoVert != nullptr) {
    const int kept = ReadableFaces(*this);
    for (int f = 0; f < kept; ++f) MarkCorners(*isoVert, faces[f], false);
  }
}

void Mesh::DeleteVertSet(BitArray set) {
  if (!set.AnyBitSet()) return;
  const int nv = ReadableVerts(*this);
  const int nf = ReadableFaces(*this);
  const DWORD setSize = static_cast<DWORD>(set.GetSize());

  BitArray doomedFaces(nf);
  for (int f = 0; f < nf; ++f)
    for (DWORD v : faces[f].v)
      if (v < setSize && set[static_cast<int>(v)]) doomedFaces.Set(f);
  // Every kept corner must name a vertex before anything changes: the
  // renumbering reads the shift table at each of them.
  for (int f = 0; f < nf; ++f) {
    if (doomedFaces[f]) continue;
    for (DWORD v : faces[f].v)
      if (v >= static_cast<DWORD>(nv)) ThrowTabIndex();
  }

  // shift[v]: deleted vertices below v. A vertex past the set's size stays.
  ScratchArray<DWORD> shift(static_cast<std::size_t>(nv));
  DWORD removed = 0;
  for (int v = 0; v < nv; ++v) {
    shift[static_cast<std::size_t>(v)] = removed;
    if (set[v]) ++removed;
  }
  const int kept = nv - static_cast<int>(removed);

  FaceDeletion faceDeletion(*this, doomedFaces, SelectionRule::Compact);
  const bool vertsGo = removed > 0;
  // The corners are renumbered in place when no face goes.
  OwnSharedBlocks(*this, (vertsGo ? MeshChannelGeom : 0) |
                             (vertsGo && faceDeletion.Deleted() == 0 ? MeshChannelTopo : 0));
  VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();

  OwnedArray<Point3> newVerts;
  OwnedArray<int32_t> newFlags;
  BitArray newSel, newHide;
  std::vector<PerData> newVData;
  if (vertsGo) {
    newVerts.reset(AllocZeroedArray<Point3>(kept));
    newFlags.reset(AllocZeroedArray<int32_t>(kept));
    // Vertex flags belong to their vertices and move down with them.
    for (int v = 0, j = 0; v < nv; ++v) {
      if (set[v]) continue;
      newVerts[j] = geom->verts[v];
      if (geom->vertFlags != nullptr) newFlags[j] = geom->vertFlags[v];
      ++j;
    }
    newSel = geom->vertSel;
    newSel.DeleteSet(set, 1);
    newSel.SetSize(kept, 1);
    newHide = geom->vertHide;
    newHide.DeleteSet(set, 1);
    newHide.SetSize(kept, 1);
    const int numVData = geom->vdSupport.GetSize();
    newVData.resize(static_cast<std::size_t>(numVData));
    for (int k = 0; k < numVData; ++k)
      if (geom->vdSupport[k]) newVData[static_cast<std::size_t>(k)] = StagedVData(geom->vData[k], set, k, kept);
  }

  // Everything is in hand: the caches go, then the arrays change (nothing
  // below allocates).
  if (normalGenerator != nullptr && (vertsGo || faceDeletion.Deleted() > 0)) normalGenerator->FreeRVerts();
  InvalidateGeomCache();
  InvalidateTopologyCache();
  faceDeletion.Install();
  if (!vertsGo) return;

  Face* keptFaces = faces;
  const int numKept = numFaces;
  for (int f = 0; f < numKept; ++f)
    for (DWORD& v : keptFaces[f].v) v -= shift[v];

  FreeArray(geom->verts);
  FreeArray(geom->vertFlags);
  geom->verts = newVerts.release();
  geom->vertFlags = newFlags.release();
  geom->numVerts = kept;
  geom->vertSel = std::move(newSel);
  geom->vertHide = std::move(newHide);
  for (std::size_t k = 0; k < newVData.size(); ++k)
    if (geom->vdSupport[static_cast<int>(k)]) geom->vData[k].SwapContents(newVData[k]);
  geom->SyncParentInterface(this);
}

int Mesh::DeleteFlaggedFaces() {
  const int nf = ReadableFaces(*this);
  BitArray flagged(nf);
  for (int f = 0; f < nf; ++f)
    if (faces[f].flags & FaceWorkMark) flagged.Set(f);
  FaceDeletion deletion(*this, flagged, SelectionRule::Clear);
  if (deletion.Deleted() == 0) return 0;
  // The topology invalidation also drops the visible-edge list.
  InvalidateGeomCache();
  InvalidateTopologyCache();
  deletion.Install();
  return deletion.Deleted();
}

BitArray Mesh::GetIsoVerts() {
  BitArray iso(ReadableVerts(*this));
  iso.SetAll();
  const int nf = ReadableFaces(*this);
  for (int f = 0; f < nf; ++f) MarkCorners(iso, faces[f], false);
  return iso;
}

void Mesh::DeleteIsoVerts() {
  DeleteVertSet(GetIsoVerts());
  InvalidateGeomCache();
  InvalidateTopologyCache();
}

void Mesh::DeleteSelected() {
  const Mesh& self = *this;
  const BitArray none;
  switch (selLevel) {
    case MESH_OBJECT: {
      BitArray all(ReadableVerts(*this));
      all.SetAll();
      DeleteVertSet(all);
      return;
    }
    case MESH_VERTEX: {
      const BitArray* sel = self.VertSel();
      DeleteVertSet(sel != nullptr ? *sel : none);
      return;
    }
    case MESH_FACE:
    case MESH_EDGE: {
      BitArray doomed;
      if (selLevel == MESH_FACE) {
        if (const BitArray* sel = self.FaceSel()) doomed = *sel;
      } else {
        const int nf = ReadableFaces(*this);
        doomed.SetSize(nf);
        if (const BitArray* sel = self.EdgeSel()) {
          for (int f = 0; f < nf; ++f) {
            const int e = 3 * f;
            if ((*sel)[e] || (*sel)[e + 1] || (*sel)[e + 2]) doomed.Set(f);
          }
        }
      }
      BitArray iso;
      DeleteFaceSet(doomed, &iso);
      if (iso.AnyBitSet()) DeleteVertSet(iso);
      return;
    }
    default:
      return;
  }
}

int Mesh::RemoveDegenerateFaces() {
  return RemoveQualifyingFaces(*this, [](const Face& f, DWORD) {
    return f.v[0] == f.v[1] || f.v[1] == f.v[2] || f.v[2] == f.v[0];
  });
}

int Mesh::RemoveIllegalFaces() {
  return RemoveQualifyingFaces(*this, [](const Face& f, DWORD nv) { return f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv; });
}
