// The retained-mode display interface of a mesh: the display state shared
// with polygon meshes (IMesh_IMNMeshInternalCommon) and the mesh's own
// display interface (IMeshInternal), which the viewport asks to prepare
// display data and hand out render items.
//
// The mesh calls the copy and invalidation operations when it is copied or
// changed; it finds the interface without creating it for invalidation.
#pragma once

#include "interface_ids.h"
#include "interfaces.h"
#include "vorn_types.h"

class Mesh;
class MeshNormalSpec;

namespace VornGraphics {

// What one display keeps between two display requests, and the operations
// that copy and invalidate it.
class IMesh_IMNMeshInternalCommon : public BaseInterface {
 public:
  IMesh_IMNMeshInternalCommon() = default;
  ~IMesh_IMNMeshInternalCommon() override = default;
  IMesh_IMNMeshInternalCommon(const IMesh_IMNMeshInternalCommon&) = delete;
  IMesh_IMNMeshInternalCommon& operator=(const IMesh_IMNMeshInternalCommon&) = delete;

  // Owned by the display that derives from it: does nothing here.
  void DeleteInterface() override {}

  // Makes this display share the display data of `from`. The shared data is
  // the driver mesh, which exists only on hardware with a display level of
  // 50 or more; without one there is nothing to share.
  virtual void ShallowCopy(IMesh_IMNMeshInternalCommon& from);
  // Copies the display data of `from` into data of its own (shares it when
  // `from`'s driver mesh has no vertices); nothing without a driver mesh.
  virtual void DeepCopy(IMesh_IMNMeshInternalCommon& from);
  // Drops the render items and the geometry item cache and clears the
  // valid flag, so that the next preparation rebuilds them.
  virtual void InvalidateDisplayCache();
  // Drops the shared driver mesh, then the display cache.
  virtual void InvalidateTopoCache();

  void StartStackEval() noexcept { inStackEval_ = true; }
  void EndStackEval() noexcept { inStackEval_ = false; }
  bool IsInStackEval() const noexcept { return inStackEval_; }
  // Set by a completed preparation; cleared by every invalidation.
  void ValidateDisplayCache() noexcept { displayCacheValid_ = true; }
  bool IsDisplayCacheValid() const noexcept { return displayCacheValid_; }
  void SetRequirementFlags(DWORD flags) noexcept { requirementFlags_ = flags; }
  DWORD GetRequirementFlags() const noexcept { return requirementFlags_; }

 private:
  bool inStackEval_ = false;
  bool displayCacheValid_ = false;
  DWORD requirementFlags_ = 0;
};

// The display interface of one mesh; at most one per mesh, created by
// Mesh::GetInterface for MESH_DISPLAY_INTERFACE_ID or its alias and deleted
// with the mesh.
class IMeshInternal : public IMesh_IMNMeshInternalCommon {
 public:
  // Binds the interface to `mesh` (not owned; may be null).
  explicit IMeshInternal(Mesh* mesh);
  ~IMeshInternal() override;

  // Itself for MESH_DISPLAY_INTERFACE_ALIAS_ID; every other id is asked of
  // the mesh (so the own id answers this object through the mesh's list).
  // Null when the interface has no mesh.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_DISPLAY_INTERFACE_ID; }
  // Deletes the object.
  void DeleteInterface() override { delete this; }
  // Forgets the mesh; nothing else.
  void DisposeInterface() noexcept { mesh = nullptr; }

  // The last step of the mesh's render-normal builds while legacyNormals is
  // false: per vertex, the index of its first render normal among all render
  // normals (Mesh::flatNormalStart, numVerts entries, prefix sums of the
  // render-normal counts) and their total (Mesh::numFlatNormals); clears
  // VertFlagRenderNormalInvalid on every vertex. While a per-vertex update
  // is pending and the table already has numVerts entries, it only clears
  // that flag on the vertices of Mesh::rebuiltVerts. Never touches
  // Mesh::flatNormals. Nothing without a mesh.
  void BuildNormalIndexOffsets();

  // The mesh displayed.
  Mesh* mesh = nullptr;
  // Specified normals the host attaches for display; read only.
  MeshNormalSpec* specifiedNormals = nullptr;
  // While true the mesh finishes its render-normal builds with its own flat
  // render normals; while false with the display's normal index offsets.
  bool legacyNormals = true;
  // While true the sub-mesh builders leave the legacy display caches alone.
  bool keepDisplayCaches = false;
  // Read and cleared by the colour builder.
  bool forceColorRebuild = false;
  // Which path the last preparation took (true: the builder path).
  bool builderPathActive = false;
};

}  // namespace VornGraphics
