// Shared channel storage of a mesh.
//
// A Mesh does not own its big arrays directly: faces, vertices, vertex data,
// selections, the vertex-colour map, the texture maps, the visible-edge list
// and the mesh-wide material index live in six channel-data blocks held by the
// mesh's MeshChannelContainer. A block may be owned by several containers at
// once (shared ownership with an atomic count; the last owner destroys it):
// a shallow copy of a mesh takes the other mesh's blocks instead of copying
// them, and a mesh takes private deep copies of the blocks it is about to
// change (NewAndCopyChannelData).
//
// Element writes never copy. GetOrCreate* changes nothing and copies
// nothing; elements written through a block (or a mesh's cached pointers)
// change it for every owner. The Mesh members that replace arrays inside a
// block first make that block private when another container holds it, so
// that no owner's cached pointers are left naming a freed array.
//
// The arrays inside the blocks are host-heap arrays (UtilAllocateMemory /
// UtilDeallocateMemory); an array of zero elements is null. Each block's
// destructor releases its arrays.
//
// Every container operation visits the slots in one order: topology,
// geometry, edge visibility, vertex colour, texture map, material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "bitarray.h"
#include "heap.h"
#include "mesh_flags.h"
#include "mesh_map.h"
#include "mesh_records.h"
#include "per_data.h"
#include "point.h"
#include "vorn_array.h"
#include "vorn_types.h"

class Mesh;
class MNMesh;

namespace VornSDK {

class MeshTopoChannelData;
class MeshGeomChannelData;
class MeshEdgeVisibilityChannelData;
class MeshVertexColorChannelData;
class MeshTextureMapChannelData;
class MeshMaterialChannelData;

// ---- Cached members of a mesh -------------------------------------------------

// A count that a Mesh caches from channel block `Block`. Readers use it as
// the plain value (`mesh.numFaces > 0`, `int n = mesh.numVerts`). Only the
// block class (and Mesh itself) can set it; it can be neither assigned nor
// copied from outside, so a copy of a mesh never carries a value that belongs
// to another mesh's block.
template <class T, class Block>
class BlockWrite_Value {
 public:
  BlockWrite_Value() noexcept : value_() {}
  BlockWrite_Value(const BlockWrite_Value&) = delete;
  BlockWrite_Value& operator=(const BlockWrite_Value&) = delete;
  virtual ~BlockWrite_Value() = default;

  // The cached value.
  operator T() const noexcept { return value_; }

 private:
  friend Block;
  friend class ::Mesh;
  void Set(T value) noexcept { value_ = value; }

  T value_;
};

// A pointer that a Mesh caches from channel block `Block`: converts to T*,
// so `mesh.faces[i]`, `mesh.verts->x` and `if (mesh.verts)` read as with a
// plain pointer, and callers may write the elements it points to. Setting,
// assigning and copying it follow BlockWrite_Value.
template <class T, class Block>
class BlockWrite_Ptr {
 public:
  BlockWrite_Ptr() noexcept = default;
  BlockWrite_Ptr(const BlockWrite_Ptr&) = delete;
  BlockWrite_Ptr& operator=(const BlockWrite_Ptr&) = delete;
  virtual ~BlockWrite_Ptr() = default;

  // The cached pointer; null when the block has no such array.
  operator T*() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }

 private:
  friend Block;
  friend class ::Mesh;
  void Set(T* ptr) noexcept { ptr_ = ptr; }

  T* ptr_ = nullptr;
};

// ---- Channel-data blocks --------------------------------------------------------

// Abstract base of the six blocks. Each block carries its own mutex, which
// callers that share a mesh between threads hold around their own reads and
// writes (MeshChannelContainer::AcquireChannelLocks); the blocks themselves
// never take it.
class MeshChannelData : public VornHeapOperators {
 public:
  MeshChannelData() = default;
  MeshChannelData(const MeshChannelData&) = delete;
  MeshChannelData& operator=(const MeshChannelData&) = delete;
  virtual ~MeshChannelData() = default;

  // A new block of the same class holding a deep copy of this one; the
  // caller owns it. `mesh` is not used and may be null. Throws
  // UtilOutOfMemoryException when storage cannot be had (nothing is leaked).
  virtual MeshChannelData* Clone(const Mesh* mesh) const = 0;
  // Writes this block's values into `mesh`'s cached members; nothing for a
  // null mesh or a block without cached members.
  virtual void SyncParentInterface(Mesh* mesh) const = 0;

  // Lock and unlock this block's mutex. Relocking from the thread that holds
  // it is not supported; failure to lock throws std::system_error.
  void AcquireLock() const { mutex.lock(); }
  void ReleaseLock() const { mutex.unlock(); }

  // The block's lock. A member rather than a separate heap object: it lives
  // and dies with the block either way, and needs no allocation of its own.
  mutable std::mutex mutex;
};

// Faces and the face and edge selections (channel MeshChannelTopo).
class MeshTopoChannelData : public MeshChannelData {
 public:
  int numFaces = 0;
  Face* faces = nullptr;  // numFaces records, host heap; null when none
  BitArray faceSel;       // one bit per face
  BitArray edgeSel;       // three bits per face: bit 3f+k is edge k of face f

  MeshTopoChannelData() = default;
  ~MeshTopoChannelData() override;

  MeshTopoChannelData* Clone(const Mesh* mesh) const override;
  // Sets mesh->numFaces and mesh->faces.
  void SyncParentInterface(Mesh* mesh) const override;
  // Sets mesh->numFaces to 0 and mesh->faces to null; nothing for null.
  static void ClearParentInterface(Mesh* mesh);
};

// Vertices, vertex flags, vertex-data channels, hidden and selected vertices
// (channel MeshChannelGeom).
class MeshGeomChannelData : public MeshChannelData {
 public:
  int numVerts = 0;
  Point3* verts = nullptr;      // numVerts points, host heap; null when none
  int32_t* vertFlags = nullptr; // one 32-bit word per vertex, host heap; null when none
  BitArray vdSupport;           // one bit per vertex-data channel; its size is the channel count
  // One record per bit of vdSupport, allocated with `new PerData[n]` and
  // released with `delete[]`; null when vdSupport is empty.
  PerData* vData = nullptr;
  BitArray vertHide;
  BitArray vertSel;

  MeshGeomChannelData() = default;
  ~MeshGeomChannelData() override;

  MeshGeomChannelData* Clone(const Mesh* mesh) const override;
  // Sets mesh->numVerts, mesh->verts and mesh->vertFlags.
  void SyncParentInterface(Mesh* mesh) const override;
  // Sets those three to 0, null, null; nothing for null.
  static void ClearParentInterface(Mesh* mesh);
};

// One entry of the visible-edge list. Its two words describe the faces on
// either side of the edge; the legacy display owns their meaning.
struct VEdge {
  DWORD f[2];
};
static_assert(sizeof(VEdge) == 8, "a visible-edge entry is two 32-bit words");

// The visible-edge list of the legacy display (channel
// MeshChannelEdgeVisibility). It has no cached members.
class MeshEdgeVisibilityChannelData : public MeshChannelData {
 public:
  int count = 0;
  int includeInvisible = 1;  // mode word of the legacy display
  VEdge* items = nullptr;    // count entries, host heap; null when none

  MeshEdgeVisibilityChannelData() = default;
  ~MeshEdgeVisibilityChannelData() override;

  MeshEdgeVisibilityChannelData* Clone(const Mesh* mesh) const override;
  // Does nothing.
  void SyncParentInterface(Mesh* mesh) const override;
};

// Map channel 0, the vertex colours (channel MeshChannelVertexColor).
class MeshVertexColorChannelData : public MeshChannelData {
 public:
  // Owned and never null: the block is made with one empty map.
  MeshMap* map;

  MeshVertexColorChannelData();
  ~MeshVertexColorChannelData() override;

  MeshVertexColorChannelData* Clone(const Mesh* mesh) const override;
  // Sets mesh->vcFace to the map's faces; mesh->vertCol and mesh->numCVerts
  // to its vertices and count when it has at least one vertex, else null, 0.
  void SyncParentInterface(Mesh* mesh) const override;
  // Sets numCVerts, vertCol, vcFace to 0, null, null; nothing for null.
  static void ClearParentInterface(Mesh* mesh);
};

// Map channels 1 and up (channel MeshChannelTextureMap): element k of `maps`
// is map channel k + 1.
class MeshTextureMapChannelData : public MeshChannelData {
 public:
  static constexpr std::size_t kMapGrowthStep = 8;
  VornSDK::Array<MeshMap> maps{kMapGrowthStep};

  MeshTextureMapChannelData() = default;
  ~MeshTextureMapChannelData() override = default;

  // Copies the maps in parallel, one map per task.
  MeshTextureMapChannelData* Clone(const Mesh* mesh) const override;
  // With no maps, sets numTVerts, tVerts, tvFace to 0, null, null; otherwise
  // tvFace takes map 1's faces, and tVerts and numTVerts its vertices and
  // count when it has at least one vertex (else null, 0).
  void SyncParentInterface(Mesh* mesh) const override;
  // Sets numTVerts, tVerts, tvFace to 0, null, null; nothing for null.
  static void ClearParentInterface(Mesh* mesh);
};

// The mesh-wide material index (channel MeshChannelMaterial). It has no
// cached members.
class MeshMaterialChannelData : public MeshChannelData {
 public:
  USHORT mtlIndex = 0;

  MeshMaterialChannelData() = default;
  ~MeshMaterialChannelData() override = default;

  MeshMaterialChannelData* Clone(const Mesh* mesh) const override;
  // Does nothing.
  void SyncParentInterface(Mesh* mesh) const override;
};

// ---- Containers -------------------------------------------------------------------

// The six channel slots of a mesh and its owner. A slot is empty or holds one
// block with shared ownership.
//
// The container takes no locks itself. Shared blocks may be released and
// their owners destroyed on different threads (the counts are atomic), and
// several containers may copy from one source at the same time; one
// container must not be changed from two threads at once.
class MeshChannelContainer {
 public:
  // All slots empty; `owner` (may be null) is the mesh whose cached members
  // the blocks keep current. The owner is only stored here: its cached
  // members may not be constructed yet.
  explicit MeshChannelContainer(Mesh* owner) noexcept;
  // Releases the slots from the last (material) to the first (topology).
  // The owner is not touched (its cached members are gone by then).
  ~MeshChannelContainer();
  MeshChannelContainer(const MeshChannelContainer&) = delete;
  MeshChannelContainer& operator=(const MeshChannelContainer&) = delete;

  // The block of one slot. When the slot is empty a new block in its
  // construction state is installed and synced to the owner first; an
  // existing block is returned as it is, shared or not (nothing is copied).
  // Throws UtilOutOfMemoryException when a new block cannot be made (the
  // slot stays empty).
  MeshTopoChannelData* GetOrCreateMeshTopoChannelData();
  MeshGeomChannelData* GetOrCreateMeshGeomChannelData();
  MeshEdgeVisibilityChannelData* GetOrCreateMeshEdgeVisibilityChannelData();
  MeshVertexColorChannelData* GetOrCreateMeshVertexColorChannelData();
  MeshTextureMapChannelData* GetOrCreateMeshTextureMapChannelData();
  MeshMaterialChannelData* GetOrCreateMeshMaterialChannelData();

  // The block of one slot, or null when the slot is empty; never creates.
  MeshTopoChannelData* GetMeshTopoChannelData() const noexcept { return topo_.get(); }
  MeshGeomChannelData* GetMeshGeomChannelData() const noexcept { return geom_.get(); }
  MeshEdgeVisibilityChannelData* GetMeshEdgeVisibilityChannelData() const noexcept { return edgeVis_.get(); }
  MeshVertexColorChannelData* GetMeshVertexColorChannelData() const noexcept { return vertexColor_.get(); }
  MeshTextureMapChannelData* GetMeshTextureMapChannelData() const noexcept { return textureMap_.get(); }
  MeshMaterialChannelData* GetMeshMaterialChannelData() const noexcept { return material_.get(); }

  // The mesh this container belongs to (may be null).
  Mesh* GetOwner() const noexcept { return owner_; }

  // True when a block of one of the requested channels is also owned by
  // another container (a snapshot: other threads may change it at once).
  bool IsShared(DWORD channels) const noexcept;

  // For each requested slot: takes shared ownership of `other`'s block and
  // syncs it to the owner; when `other`'s slot is empty but this one is not,
  // installs a new block in its construction state and syncs it; when both
  // are empty, nothing. A null `other` (or this container) changes nothing.
  // Throws UtilOutOfMemoryException when a new block cannot be made; the
  // slots handled before stay shared and synced.
  void ShallowCopyChannelData(const MeshChannelContainer* other, DWORD channels);

  // Replaces every requested block that exists by a private deep copy and
  // syncs it, whether or not another container shares it. The copies are made
  // in parallel, one task per block. On allocation failure throws
  // UtilOutOfMemoryException; each slot then holds either its old block or
  // its complete copy, and the owner is synced to whichever it holds.
  void NewAndCopyChannelData(DWORD channels);

  // Empties the requested slots (a block is destroyed when this was its last
  // owner). For topology, geometry, vertex colour and texture map the owner's
  // cached members of that block become 0 and null first, also when the slot
  // was already empty.
  void FreeChannelData(DWORD channels);

  // Lock and unlock the mutexes of the requested blocks that exist, in slot
  // order. Lock in one call what is needed together, and release with the
  // same mask before the blocks change (a replaced block takes its mutex
  // with it).
  void AcquireChannelLocks(DWORD channels) const;
  void ReleaseChannelLocks(DWORD channels) const;

 private:
  std::shared_ptr<MeshTopoChannelData> topo_;
  std::shared_ptr<MeshGeomChannelData> geom_;
  std::shared_ptr<MeshEdgeVisibilityChannelData> edgeVis_;
  std::shared_ptr<MeshVertexColorChannelData> vertexColor_;
  std::shared_ptr<MeshTextureMapChannelData> textureMap_;
  std::shared_ptr<MeshMaterialChannelData> material_;
  Mesh* owner_;
};

// The counterpart of MeshChannelContainer for the host's poly mesh: four
// shared slots and the owning poly mesh. Only its construction and
// destruction are provided.
class MNChannelContainer {
 public:
  // All four slots empty; `owner` (may be null) is only stored.
  explicit MNChannelContainer(MNMesh* owner) noexcept;
  // Releases the slots from the last to the first.
  ~MNChannelContainer();
  MNChannelContainer(const MNChannelContainer&) = delete;
  MNChannelContainer& operator=(const MNChannelContainer&) = delete;

  MNMesh* GetOwner() const noexcept { return owner_; }

 private:
  std::shared_ptr<MeshChannelData> slots_[4];
  MNMesh* owner_;
};

}  // namespace VornSDK
