// Sizing of a Mesh's vertex and face arrays and of the two legacy map
// channels, and the selection and hidden sets.
//
// setNumVerts and setNumFaces are all-or-nothing: every array the new size
// needs (vertices and vertex flags, or faces and the faces of each supported
// map, the resized selections and vertex-data channels) is obtained first,
// and only when all of them are in hand is anything released or installed.
// A failed allocation therefore answers 0 with the mesh exactly as it was.
// New elements are zeroed (vertex data takes its channel's default), so no
// undefined value reaches a caller or a file.
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "face_data.h"
#include "heap.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/record_arrays.h"
#include "mesh_normal_spec.h"
#include "normal_generator.h"

using VornMeshDetail::FindInterface;
using VornMeshDetail::CopyArray;
using VornMeshDetail::FreeArray;
using VornMeshDetail::MapBlockChannel;
using VornMeshDetail::MapOf;
using VornMeshDetail::OwnSharedBlocks;
using VornMeshDetail::SyncCachedMaps;

namespace {

// Largest face count whose edge set (three bits per face) still has an int
// size.
constexpr int kMaxFaces = 0x7FFFFFFF / 3;

// A host-heap record array that is released unless it is handed over.
template <class T>
class StagedArray {
 public:
  StagedArray() = default;
  StagedArray(const StagedArray&) = delete;
  StagedArray& operator=(const StagedArray&) = delete;
  StagedArray(StagedArray&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~StagedArray() { FreeArray(p_); }

  // A new array of `n` elements whose first min(n, kept) elements are
  // copied from `old` and the rest zeroed, from the non-throwing host
  // allocation. False when the storage cannot be had. A count below 1 gives
  // no array (null) and succeeds.
  bool Make(const T* old, int kept, int n) noexcept {
    FreeArray(std::exchange(p_, nullptr));
    if (n < 1) return true;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
    auto* block = static_cast<unsigned char*>(UtilAllocateMemoryNoThrow(bytes));
    if (block == nullptr) return false;
    const int copy = (old != nullptr && kept > 0) ? (kept < n ? kept : n) : 0;
    const std::size_t copied = static_cast<std::size_t>(copy) * sizeof(T);
    if (copied) std::memcpy(block, old, copied);
    std::memset(block + copied, 0, bytes - copied);
    p_ = reinterpret_cast<T*>(block);
    return true;
  }

  // Hands the array over; the caller releases it.
  T* Release() noexcept { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

// `bits` resized to `n`, keeping its bits when `keep` is set (all clear
// otherwise). Built aside: throws UtilOutOfMemoryException, `bits` unchanged.
BitArray ResizedBits(const BitArray& bits, int n, int keep) {
  if (!keep) return BitArray(n);
  BitArray out(bits);
  out.SetSize(n, 1);
  return out;
}

// Vertex-data channel `channel` brought to `ct` elements, as new storage
// built aside (the record itself is untouched). A shorter channel keeps its
// elements and gets copies of the channel's default value appended; a longer
// one keeps its first ct elements with `keep` and is all zero without.
// Throws UtilOutOfMemoryException.
PerData ResizedVData(const PerData& vd, int channel, int ct, int keep) {
  PerData out;
  out.type = vd.type;
  const int size = vd.DataSize();
  const int count = vd.count > 0 ? vd.count : 0;
  out.data = out.AllocData(ct);  // zeroed; null for a type without storage
  out.count = out.alloc = ct;
  if (out.data == nullptr) return out;

  const bool growing = count < ct;
  const int kept = growing ? count : (keep ? ct : 0);
  // Only what the old storage really holds is read.
  const int held = vd.data != nullptr ? (vd.alloc < kept ? vd.alloc : kept) : 0;
  auto* bytes = static_cast<unsigned char*>(out.data);
  if (held > 0) std::memcpy(bytes, vd.data, static_cast<std::size_t>(held) * static_cast<std::size_t>(size));
  if (growing) {
    const void* def = VertexDataDefault(channel);
    for (int i = count; i < ct; ++i) std::memcpy(bytes + static_cast<std::size_t>(i) * size, def, size);
  }
  return out;
}

// New face array of one supported map, waiting to be installed.
struct StagedMapFaces {
  MeshMap* map;
  StagedArray<TVFace> faces;
};

// Empties a slot that a failed resize created, so that the mesh is left
// exactly as it was.
class NewBlockGuard {
 public:
  NewBlockGuard(VornSDK::MeshChannelContainer& container, DWORD channel, bool existed)
      : container_(container), channel_(channel), armed_(!existed) {}
  ~NewBlockGuard() {
    if (armed_) container_.FreeChannelData(channel_);
  }
  void Keep() noexcept { armed_ = false; }

 private:
  VornSDK::MeshChannelContainer& container_;
  DWORD channel_;
  bool armed_;
};

// The blocks setNumFaces(ct) replaces arrays in: the topology block when the
// faces are resized, and the blocks of the map channels that are switched on
// and do not hold ct map faces yet.
DWORD BlocksResizedWithFaces(const Mesh& mesh, int ct) {
  const VornSDK::MeshTopoChannelData* topo = mesh.channelContainer.GetMeshTopoChannelData();
  DWORD blocks = (topo == nullptr || topo->faces == nullptr || topo->numFaces != ct) ? MeshChannelTopo : 0;
  const int numMaps = mesh.getNumMaps();
  for (int mp = 0; mp < numMaps; ++mp) {
    if (mesh.mapSupport(mp) && mesh.getNumMapFaces(mp) != ct) blocks |= MapBlockChannel(mp);
  }
  return blocks;
}

}  // namespace

// ---- sizing --------------------------------------------------------------------------

int Mesh::setNumVerts(int ct, int keep, int synchSel) {
  if (ct == numVerts) return 1;
  // A negative count has no meaning; nothing is changed.
  if (ct < 0) return 0;

  const bool hadBlock = channelContainer.GetMeshGeomChannelData() != nullptr;
  VornSDK::MeshGeomChannelData* geom = nullptr;
  try {
    OwnSharedBlocks(*this, MeshChannelGeom);
    geom = channelContainer.GetOrCreateMeshGeomChannelData();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  NewBlockGuard blockGuard(channelContainer, MeshChannelGeom, hadBlock);

  const int oldCt = geom->numVerts;
  StagedArray<Point3> newVerts;
  StagedArray<int32_t> newFlags;
  if (!newVerts.Make(geom->verts, keep ? oldCt : 0, ct)) return 0;
  // Vertex flags describe the old vertices and are never kept.
  if (!newFlags.Make(nullptr, 0, ct)) return 0;

  BitArray newSel, newHide;
  const int numVData = geom->vdSupport.GetSize();
  std::unique_ptr<PerData[]> newVData;
  try {
    if (synchSel) {
      newSel = ResizedBits(geom->vertSel, ct, keep);
      newHide = ResizedBits(geom->vertHide, ct, keep);
    }
    for (int k = 0; k < numVData; ++k) {
      if (!geom->vdSupport[k] || geom->vData[k].count == ct) continue;
      if (!newVData) newVData.reset(new PerData[numVData]);
      newVData[k] = ResizedVData(geom->vData[k], k, ct, keep);
    }
    // The invalidations may have to make the cached bounding-box interface;
    // they run before anything is installed, so that a failure there still
    // leaves the arrays as they were.
    if (normalGenerator != nullptr) normalGenerator->FreeRVerts();
    InvalidateGeomCache();
    InvalidateTopologyCache();
  } catch (const std::bad_alloc&) {
    return 0;
  }

  // Everything is in hand: install it (nothing below can fail).
  blockGuard.Keep();
  FreeArray(geom->verts);
  FreeArray(geom->vertFlags);
  geom->verts = newVerts.Release();
  geom->vertFlags = newFlags.Release();
  if (synchSel) {
    geom->vertSel = std::move(newSel);
    geom->vertHide = std::move(newHide);
  }
  if (newVData) {
    for (int k = 0; k < numVData; ++k) {
      if (geom->vdSupport[k] && geom->vData[k].count != ct) geom->vData[k].SwapContents(newVData[k]);
    }
  }
  geom->numVerts = ct;
  geom->SyncParentInterface(this);
  return 1;
}

int Mesh::setNumFaces(int ct, int keep, int synchSel) {
  if (ct < 0 || ct > kMaxFaces) return 0;

  const bool hadBlock = channelContainer.GetMeshTopoChannelData() != nullptr;
  VornSDK::MeshTopoChannelData* topo = nullptr;
  MeshFaceDataMgrImpl* faceData = nullptr;
  try {
    OwnSharedBlocks(*this, BlocksResizedWithFaces(*this, ct));
    topo = channelContainer.GetOrCreateMeshTopoChannelData();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  NewBlockGuard blockGuard(channelContainer, MeshChannelTopo, hadBlock);
  try {
    faceData = dynamic_cast<MeshFaceDataMgrImpl*>(GetInterface(FACEDATAMGR_INTERFACE_ID));
  } catch (const std::bad_alloc&) {
    return 0;
  }

  const int oldCt = topo->numFaces;
  const bool resize = topo->faces == nullptr || oldCt != ct;
  // New faces are all zero: corners 0, no smoothing group, no visible edge,
  // material id 0.
  StagedArray<Face> newFaces;
  if (resize && !newFaces.Make(topo->faces, keep ? oldCt : 0, ct)) return 0;

  BitArray newFaceSel, newEdgeSel;
  std::vector<StagedMapFaces> maps;
  try {
    if (resize && synchSel) {
      newFaceSel = ResizedBits(topo->faceSel, ct, keep);
      newEdgeSel = ResizedBits(topo->edgeSel, 3 * ct, keep);
    }
    // Which maps are switched on is judged with the faces as they are now:
    // a map switched on while the mesh had no faces has no face array yet
    // and must still follow the faces.
    const int numMaps = getNumMaps();
    maps.reserve(static_cast<std::size_t>(numMaps + 2));
    for (int mp = -2; mp < numMaps; ++mp) {
      if (!mapSupport(mp)) continue;
      MeshMap* map = MapOf(*this, mp);
      if (map == nullptr || map->numFaces == ct) continue;
      maps.push_back(StagedMapFaces{map, {}});
      if (!maps.back().faces.Make(map->faces, keep ? map->numFaces : 0, ct)) return 0;
    }
    if (resize) {
      if (normalGenerator != nullptr) normalGenerator->FreeRVerts();
      InvalidateTopologyCache();
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }

  // Specified normals in use take the new count; they report their own
  // failure and are then unchanged.
  MeshNormalSpec* spec = FindInterface<MeshNormalSpec>(*this, MESH_NORMAL_SPEC_INTERFACE_ID);
  if (spec != nullptr && spec->numFaces > 0 && spec->numFaces != ct && !spec->SetNumFaces(ct)) return 0;

  // The face-data channels are told while numFaces still holds the old
  // count, which is how they know what to keep. A channel that cannot follow
  // reports to its own plug-in; the mesh goes on.
  if (resize && faceData != nullptr) {
    MeshFaceDataMgrImpl::MeshSetNumFacesCB tell(static_cast<DWORD>(ct), keep != 0);
    faceData->EnumFaceDataChans(tell, this);
  }

  // Everything is in hand: install it (nothing below can fail).
  blockGuard.Keep();
  if (resize) {
    FreeArray(topo->faces);
    topo->faces = newFaces.Release();
    if (synchSel) {
      topo->faceSel = std::move(newFaceSel);
      topo->edgeSel = std::move(newEdgeSel);
    }
    topo->numFaces = ct;
    topo->SyncParentInterface(this);
  }
  for (StagedMapFaces& s : maps) {
    FreeArray(s.map->faces);
    s.map->faces = s.faces.Release();
    s.map->numFaces = ct;
  }
  if (!maps.empty()) SyncCachedMaps(*this);
  return 1;
}

namespace {

// The map of legacy channel `mp` (0 or 1) for reading, without creating a
// block; null when the mesh has no such channel.
const MeshMap* LegacyMap(const Mesh& mesh, int mp) {
  if (mp >= mesh.getNumMaps()) return nullptr;
  return &mesh.Map(mp);
}

// setNumTVerts and setNumVertCol: map `mp` brought to ct vertices.
int SizeLegacyMapVerts(Mesh& mesh, int mp, int ct, int keep) {
  try {
    mesh.setNumMapVerts(mp, ct, keep);
  } catch (const std::bad_alloc&) {
    // The map keeps its old vertices; with ct >= 1 it is judged below.
  }
  if (ct < 1) return 1;
  const MeshMap* map = LegacyMap(mesh, mp);
  return (map != nullptr && map->verts != nullptr && map->numVerts == ct) ? 1 : 0;
}

// setNumTVFaces and setNumVCFaces: map `mp` switched on (ct > 0) or off and
// brought to ct faces, the new ones (all of them without keep) (0, 0, 0).
int SizeLegacyMapFaces(Mesh& mesh, int mp, int ct, int keep, int oldCt) {
  const MeshMap* before = LegacyMap(mesh, mp);
  if (keep && (before == nullptr || before->faces == nullptr)) return 1;

  // Switching a map on and then failing to size it must not leave it on.
  // Only its flags and faces change on the way, so those are kept aside to
  // be put back (the vertices stay where they are).
  bool restore = false;
  const DWORD savedFlags = before != nullptr ? before->flags : 0;
  const int savedNumFaces = before != nullptr ? before->numFaces : 0;
  TVFace* savedFaces = nullptr;
  try {
    if (ct != 0 && before != nullptr && !mesh.mapSupport(mp)) {
      savedFaces = CopyArray(before->faces, before->numFaces);
      restore = true;
    }
    mesh.setMapSupport(mp, ct != 0 ? 1 : 0);
    mesh.setNumMapFaces(mp, ct, keep, oldCt);
  } catch (const std::bad_alloc&) {
    if (restore) {
      if (MeshMap* map = MapOf(mesh, mp)) {
        FreeArray(map->faces);
        map->faces = savedFaces;
        map->numFaces = savedNumFaces;
        map->flags = savedFlags;
        savedFaces = nullptr;
      }
      SyncCachedMaps(mesh);
    }
    FreeArray(savedFaces);
    return 0;
  }
  FreeArray(savedFaces);

  if (ct < 1) return 1;
  MeshMap* map = MapOf(mesh, mp);
  if (map == nullptr || map->faces == nullptr) return 0;
  int first = keep ? (oldCt < ct ? oldCt : ct) : 0;
  if (first < 0) first = 0;
  const int last = map->numFaces < ct ? map->numFaces : ct;
  for (int f = first; f < last; ++f) map->faces[f] = TVFace();
  return 1;
}

}  // namespace

int Mesh::setNumTVerts(int ct, int keep) {
  if (ct == numTVerts) return 1;
  InvalidateTopologyCache();
  return SizeLegacyMapVerts(*this, 1, ct, keep);
}

int Mesh::setNumVertCol(int ct, int keep) {
  if (ct == numCVerts) return 1;
  return SizeLegacyMapVerts(*this, 0, ct, keep);
}

int Mesh::setNumTVFaces(int ct, int keep, int oldCt) { return SizeLegacyMapFaces(*this, 1, ct, keep, oldCt); }

int Mesh::setNumVCFaces(int ct, int keep, int oldCt) { return SizeLegacyMapFaces(*this, 0, ct, keep, oldCt); }

// ---- selections ------------------------------------------------------------------

BitArray& Mesh::VertSel() { return channelContainer.GetOrCreateMeshGeomChannelData()->vertSel; }

BitArray& Mesh::VertHide() { return channelContainer.GetOrCreateMeshGeomChannelData()->vertHide; }

BitArray& Mesh::FaceSel() { return channelContainer.GetOrCreateMeshTopoChannelData()->faceSel; }

BitArray& Mesh::EdgeSel() { return channelContainer.GetOrCreateMeshTopoChannelData()->edgeSel; }

const BitArray* Mesh::VertSel() const {
  const VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  return geom != nullptr ? &geom->vertSel : nullptr;
}

const BitArray* Mesh::VertHide() const {
  const VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  return geom != nullptr ? &geom->vertHide : nullptr;
}

const BitArray* Mesh::FaceSel() const {
  const VornSDK::MeshTopoChannelData* topo = channelContainer.GetMeshTopoChannelData();
  return topo != nullptr ? &topo->faceSel : nullptr;
}

const BitArray* Mesh::EdgeSel() const {
  const VornSDK::MeshTopoChannelData* topo = channelContainer.GetMeshTopoChannelData();
  return topo != nullptr ? &topo->edgeSel : nullptr;
}
