// Shared channel storage: the six channel-data blocks of a mesh, the
// container that holds them with shared ownership, and its poly-mesh
// counterpart.
#include <cstddef>
#include <memory>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "mesh.h"
#include "mesh/record_arrays.h"
#include "mesh_channels.h"

namespace VornSDK {

using VornMeshDetail::CopyArray;
using VornMeshDetail::FreeArray;

namespace {

// Control blocks of the shared slots come from the host heap too, so that
// every allocation of the channel storage is counted (and can be made to
// fail) in one place.
template <class T>
struct HostHeapAllocator {
  using value_type = T;
  HostHeapAllocator() noexcept = default;
  template <class U>
  HostHeapAllocator(const HostHeapAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw UtilOutOfMemoryException();
    return static_cast<T*>(UtilAllocateMemory(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { UtilDeallocateMemory(p); }
  template <class U>
  bool operator==(const HostHeapAllocator<U>&) const noexcept { return true; }
};

// A new block in its construction state, held by one owner (block and
// control block in one host-heap allocation).
template <class B>
std::shared_ptr<B> NewBlock() {
  return std::allocate_shared<B>(HostHeapAllocator<B>());
}

// Takes ownership of a block made by Clone. When the control block cannot
// be had, the block is deleted before the exception leaves.
template <class B>
std::shared_ptr<B> Own(B* block) {
  return std::shared_ptr<B>(block, std::default_delete<B>(), HostHeapAllocator<B>());
}

// Runs body(i) for i in [0, n) as a parallel loop with a grain of one item
// and automatic partitioning, in an isolated task-group context of its own
// (a cancellation elsewhere never cuts it short, and an exception of one item
// cancels only this loop before it reaches the caller).
template <class Body>
void ParallelForEachItem(std::size_t n, const Body& body) {
  if (n == 0) return;
  tbb::task_group_context context(tbb::task_group_context::isolated);
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, 1),
      [&body](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
      },
      tbb::auto_partitioner(), context);
}

}  // namespace

// ---- Topology -------------------------------------------------------------------

MeshTopoChannelData::~MeshTopoChannelData() { FreeArray(faces); }

MeshTopoChannelData* MeshTopoChannelData::Clone(const Mesh*) const {
  auto copy = std::make_unique<MeshTopoChannelData>();
  copy->faces = CopyArray(faces, numFaces);
  copy->numFaces = numFaces;
  copy->faceSel = faceSel;
  copy->edgeSel = edgeSel;
  return copy.release();
}

void MeshTopoChannelData::SyncParentInterface(Mesh* mesh) const {
  if (!mesh) return;
  mesh->numFaces.Set(numFaces);
  mesh->faces.Set(faces);
}

void MeshTopoChannelData::ClearParentInterface(Mesh* mesh) {
  if (!mesh) return;
  mesh->numFaces.Set(0);
  mesh->faces.Set(nullptr);
}

// ---- Geometry -------------------------------------------------------------------

MeshGeomChannelData::~MeshGeomChannelData() {
  FreeArray(verts);
  FreeArray(vertFlags);
  delete[] vData;
}

MeshGeomChannelData* MeshGeomChannelData::Clone(const Mesh*) const {
  auto copy = std::make_unique<MeshGeomChannelData>();
  copy->verts = CopyArray(verts, numVerts);
  copy->vertFlags = CopyArray(vertFlags, numVerts);
  copy->numVerts = numVerts;
  const int channels = vdSupport.GetSize();
  if (channels > 0) {
    // The copy owns the records from here on, so a failing record copy
    // leaves nothing behind.
    copy->vData = new PerData[static_cast<std::size_t>(channels)];
    if (vData)
      for (int i = 0; i < channels; ++i) copy->vData[i] = vData[i];
  }
  copy->vdSupport = vdSupport;
  copy->vertHide = vertHide;
  copy->vertSel = vertSel;
  return copy.release();
}

void MeshGeomChannelData::SyncParentInterface(Mesh* mesh) const {
  if (!mesh) return;
  mesh->numVerts.Set(numVerts);
  mesh->verts.Set(verts);
  mesh->vertFlags.Set(vertFlags);
}

void MeshGeomChannelData::ClearParentInterface(Mesh* mesh) {
  if (!mesh) return;
  mesh->numVerts.Set(0);
  mesh->verts.Set(nullptr);
  mesh->vertFlags.Set(nullptr);
}

// ---- Edge visibility ------------------------------------------------------------

MeshEdgeVisibilityChannelData::~MeshEdgeVisibilityChannelData() { FreeArray(items); }

MeshEdgeVisibilityChannelData* MeshEdgeVisibilityChannelData::Clone(const Mesh*) const {
  auto copy = std::make_unique<MeshEdgeVisibilityChannelData>();
  copy->items = CopyArray(items, count);
  copy->count = count;
  copy->includeInvisible = includeInvisible;
  return copy.release();
}

void MeshEdgeVisibilityChannelData::SyncParentInterface(Mesh*) const {}

// ---- Vertex colour --------------------------------------------------------------

MeshVertexColorChannelData::MeshVertexColorChannelData() : map(new MeshMap) {}

MeshVertexColorChannelData::~MeshVertexColorChannelData() { delete map; }

MeshVertexColorChannelData* MeshVertexColorChannelData::Clone(const Mesh*) const {
  auto copy = std::make_unique<MeshVertexColorChannelData>();
  *copy->map = *map;
  return copy.release();
}

void MeshVertexColorChannelData::SyncParentInterface(Mesh* mesh) const {
  if (!mesh) return;
  mesh->vcFace.Set(map->faces);
  if (map->numVerts >= 1) {
    mesh->vertCol.Set(map->verts);
    mesh->numCVerts.Set(map->numVerts);
  } else {
    mesh->vertCol.Set(nullptr);
    mesh->numCVerts.Set(0);
  }
}

void MeshVertexColorChannelData::ClearParentInterface(Mesh* mesh) {
  if (!mesh) return;
  mesh->numCVerts.Set(0);
  mesh->vertCol.Set(nullptr);
  mesh->vcFace.Set(nullptr);
}

// ---- Texture maps ---------------------------------------------------------------

MeshTextureMapChannelData* MeshTextureMapChannelData::Clone(const Mesh*) const {
  auto copy = std::make_unique<MeshTextureMapChannelData>();
  const std::size_t n = maps.length();
  // Every map exists (empty) before the loop, so each task only assigns its
  // own element and the array never grows while tasks run.
  copy->maps.setLengthUsed(n);
  MeshMap* to = copy->maps.asArrayPtr();
  const MeshMap* from = maps.asArrayPtr();
  ParallelForEachItem(n, [to, from](std::size_t i) { to[i] = from[i]; });
  return copy.release();
}

void MeshTextureMapChannelData::SyncParentInterface(Mesh* mesh) const {
  if (!mesh) return;
  if (maps.isEmpty()) {
    ClearParentInterface(mesh);
    return;
  }
  const MeshMap& first = maps[0];
  mesh->tvFace.Set(first.faces);
  if (first.numVerts >= 1) {
    mesh->tVerts.Set(first.verts);
    mesh->numTVerts.Set(first.numVerts);
  } else {
    mesh->tVerts.Set(nullptr);
    mesh->numTVerts.Set(0);
  }
}

void MeshTextureMapChannelData::ClearParentInterface(Mesh* mesh) {
  if (!mesh) return;
  mesh->numTVerts.Set(0);
  mesh->tVerts.Set(nullptr);
  mesh->tvFace.Set(nullptr);
}

// ---- Material -------------------------------------------------------------------

MeshMaterialChannelData* MeshMaterialChannelData::Clone(const Mesh*) const {
  auto copy = std::make_unique<MeshMaterialChannelData>();
  copy->mtlIndex = mtlIndex;
  return copy.release();
}

void MeshMaterialChannelData::SyncParentInterface(Mesh*) const {}

// ---- MeshChannelContainer ----------------------------------------------------------

namespace {

template <class B>
B* GetOrCreateSlot(std::shared_ptr<B>& slot, Mesh* owner) {
  if (!slot) {
    slot = NewBlock<B>();
    slot->SyncParentInterface(owner);
  }
  return slot.get();
}

// One slot of ShallowCopyChannelData. The block this slot held is kept alive
// until the owner has been synced to its successor, so the owner's cached
// members never point into a destroyed block, not even for a moment.
template <class B>
void ShareSlot(std::shared_ptr<B>& mine, const std::shared_ptr<B>& theirs, Mesh* owner) {
  if (theirs) {
    std::shared_ptr<B> previous = std::exchange(mine, theirs);
    mine->SyncParentInterface(owner);
  } else if (mine) {
    std::shared_ptr<B> previous = std::exchange(mine, NewBlock<B>());
    mine->SyncParentInterface(owner);
  }
}

template <class B>
bool SlotShared(const std::shared_ptr<B>& slot) noexcept {
  return slot && slot.use_count() > 1;
}

}  // namespace

MeshChannelContainer::MeshChannelContainer(Mesh* owner) noexcept : owner_(owner) {}

MeshChannelContainer::~MeshChannelContainer() {
  material_.reset();
  textureMap_.reset();
  vertexColor_.reset();
  edgeVis_.reset();
  geom_.reset();
  topo_.reset();
}

MeshTopoChannelData* MeshChannelContainer::GetOrCreateMeshTopoChannelData() {
  return GetOrCreateSlot(topo_, owner_);
}
MeshGeomChannelData* MeshChannelContainer::GetOrCreateMeshGeomChannelData() {
  return GetOrCreateSlot(geom_, owner_);
}
MeshEdgeVisibilityChannelData* MeshChannelContainer::GetOrCreateMeshEdgeVisibilityChannelData() {
  return GetOrCreateSlot(edgeVis_, owner_);
}
MeshVertexColorChannelData* MeshChannelContainer::GetOrCreateMeshVertexColorChannelData() {
  return GetOrCreateSlot(vertexColor_, owner_);
}
MeshTextureMapChannelData* MeshChannelContainer::GetOrCreateMeshTextureMapChannelData() {
  return GetOrCreateSlot(textureMap_, owner_);
}
MeshMaterialChannelData* MeshChannelContainer::GetOrCreateMeshMaterialChannelData() {
  return GetOrCreateSlot(material_, owner_);
}

bool MeshChannelContainer::IsShared(DWORD channels) const noexcept {
  return ((channels & MeshChannelTopo) && SlotShared(topo_)) ||
         ((channels & MeshChannelGeom) && SlotShared(geom_)) ||
         ((channels & MeshChannelEdgeVisibility) && SlotShared(edgeVis_)) ||
         ((channels & MeshChannelVertexColor) && SlotShared(vertexColor_)) ||
         ((channels & MeshChannelTextureMap) && SlotShared(textureMap_)) ||
         ((channels & MeshChannelMaterial) && SlotShared(material_));
}

void MeshChannelContainer::ShallowCopyChannelData(const MeshChannelContainer* other, DWORD channels) {
  // Sharing with itself would change nothing; it is also the one case where
  // "take the other slot's block" reads the slot being replaced.
  if (!other || other == this) return;
  if (channels & MeshChannelTopo) ShareSlot(topo_, other->topo_, owner_);
  if (channels & MeshChannelGeom) ShareSlot(geom_, other->geom_, owner_);
  if (channels & MeshChannelEdgeVisibility) ShareSlot(edgeVis_, other->edgeVis_, owner_);
  if (channels & MeshChannelVertexColor) ShareSlot(vertexColor_, other->vertexColor_, owner_);
  if (channels & MeshChannelTextureMap) ShareSlot(textureMap_, other->textureMap_, owner_);
  if (channels & MeshChannelMaterial) ShareSlot(material_, other->material_, owner_);
}

void MeshChannelContainer::NewAndCopyChannelData(DWORD channels) {
  enum Slot { kTopo, kGeom, kEdgeVis, kMaterial, kVertexColor, kTextureMap };
  // The job list, in the order the jobs are handed out.
  Slot jobs[6];
  std::size_t numJobs = 0;
  if ((channels & MeshChannelTopo) && topo_) jobs[numJobs++] = kTopo;
  if ((channels & MeshChannelGeom) && geom_) jobs[numJobs++] = kGeom;
  if ((channels & MeshChannelEdgeVisibility) && edgeVis_) jobs[numJobs++] = kEdgeVis;
  if ((channels & MeshChannelMaterial) && material_) jobs[numJobs++] = kMaterial;
  if ((channels & MeshChannelVertexColor) && vertexColor_) jobs[numJobs++] = kVertexColor;
  if ((channels & MeshChannelTextureMap) && textureMap_) jobs[numJobs++] = kTextureMap;
  if (numJobs == 0) return;

  // The vertex-colour and texture-map owners are synced only after the loop;
  // until then the blocks they replaced stay alive here, so the owner's
  // cached pointers stay valid throughout. Each job writes only its own slot,
  // its own element here and its own cached members of the owner.
  std::shared_ptr<MeshChannelData> retired[6];
  Mesh* const owner = owner_;
  auto replace = [owner](auto& slot, bool syncNow, std::shared_ptr<MeshChannelData>& keep) {
    auto copy = Own(slot->Clone(owner));
    auto previous = std::exchange(slot, std::move(copy));
    if (syncNow)
      slot->SyncParentInterface(owner);
    else
      keep = std::move(previous);
  };
  auto runJob = [&](std::size_t i) {
    switch (jobs[i]) {
      case kTopo: replace(topo_, true, retired[i]); break;
      case kGeom: replace(geom_, true, retired[i]); break;
      case kEdgeVis: replace(edgeVis_, true, retired[i]); break;
      case kMaterial: replace(material_, true, retired[i]); break;
      case kVertexColor: replace(vertexColor_, false, retired[i]); break;
      case kTextureMap: replace(textureMap_, false, retired[i]); break;
    }
  };
  auto syncMaps = [&]() {
    if ((channels & MeshChannelVertexColor) && vertexColor_) vertexColor_->SyncParentInterface(owner);
    if ((channels & MeshChannelTextureMap) && textureMap_) textureMap_->SyncParentInterface(owner);
  };
  try {
    ParallelForEachItem(numJobs, runJob);
  } catch (...) {
    // The loop has finished every job it started: sync what was replaced
    // before the retired blocks go.
    syncMaps();
    throw;
  }
  syncMaps();
}

void MeshChannelContainer::FreeChannelData(DWORD channels) {
  if (channels & MeshChannelTopo) {
    MeshTopoChannelData::ClearParentInterface(owner_);
    topo_.reset();
  }
  if (channels & MeshChannelGeom) {
    MeshGeomChannelData::ClearParentInterface(owner_);
    geom_.reset();
  }
  if (channels & MeshChannelEdgeVisibility) edgeVis_.reset();
  if (channels & MeshChannelVertexColor) {
    MeshVertexColorChannelData::ClearParentInterface(owner_);
    vertexColor_.reset();
  }
  if (channels & MeshChannelTextureMap) {
    MeshTextureMapChannelData::ClearParentInterface(owner_);
    textureMap_.reset();
  }
  if (channels & MeshChannelMaterial) material_.reset();
}

void MeshChannelContainer::AcquireChannelLocks(DWORD channels) const {
  const MeshChannelData* blocks[6] = {
      (channels & MeshChannelTopo) ? topo_.get() : nullptr,
      (channels & MeshChannelGeom) ? geom_.get() : nullptr,
      (channels & MeshChannelEdgeVisibility) ? edgeVis_.get() : nullptr,
      (channels & MeshChannelVertexColor) ? vertexColor_.get() : nullptr,
      (channels & MeshChannelTextureMap) ? textureMap_.get() : nullptr,
      (channels & MeshChannelMaterial) ? material_.get() : nullptr,
  };
  int locked = 0;
  try {
    for (; locked < 6; ++locked)
      if (blocks[locked]) blocks[locked]->AcquireLock();
  } catch (...) {
    // Hand back what this call took, so a failed call holds nothing.
    while (locked-- > 0)
      if (blocks[locked]) blocks[locked]->ReleaseLock();
    throw;
  }
}

void MeshChannelContainer::ReleaseChannelLocks(DWORD channels) const {
  if ((channels & MeshChannelTopo) && topo_) topo_->ReleaseLock();
  if ((channels & MeshChannelGeom) && geom_) geom_->ReleaseLock();
  if ((channels & MeshChannelEdgeVisibility) && edgeVis_) edgeVis_->ReleaseLock();
  if ((channels & MeshChannelVertexColor) && vertexColor_) vertexColor_->ReleaseLock();
  if ((channels & MeshChannelTextureMap) && textureMap_) textureMap_->ReleaseLock();
  if ((channels & MeshChannelMaterial) && material_) material_->ReleaseLock();
}

// ---- MNChannelContainer -------------------------------------------------------------

MNChannelContainer::MNChannelContainer(MNMesh* owner) noexcept : owner_(owner) {}

MNChannelContainer::~MNChannelContainer() {
  for (int i = 3; i >= 0; --i) slots_[i].reset();
}

}  // namespace VornSDK
