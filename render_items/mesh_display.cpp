// The display state of a mesh and its display interface: identity, copies
// and invalidation.
#include "mesh_display.h"

#include "mesh.h"

namespace VornGraphics {

void IMesh_IMNMeshInternalCommon::ShallowCopy(IMesh_IMNMeshInternalCommon&) {
  // The only display data shared between meshes is the driver mesh, made by
  // the driver-mesh path at display level 50 or more. No driver mesh can
  // exist without that path, so there is nothing to share yet.
}

void IMesh_IMNMeshInternalCommon::DeepCopy(IMesh_IMNMeshInternalCommon&) {
  // As ShallowCopy: without a driver mesh in `from` there is nothing to copy.
}

void IMesh_IMNMeshInternalCommon::InvalidateDisplayCache() {
  // The render items and the geometry item cache come with the render-item
  // builders; the valid flag is what the next preparation tests.
  displayCacheValid_ = false;
}

void IMesh_IMNMeshInternalCommon::InvalidateTopoCache() { InvalidateDisplayCache(); }

IMeshInternal::IMeshInternal(Mesh* m) : mesh(m) {}

IMeshInternal::~IMeshInternal() = default;

BaseInterface* IMeshInternal::GetInterface(Interface_ID id) {
  if (id == MESH_DISPLAY_INTERFACE_ALIAS_ID) return this;
  return mesh != nullptr ? mesh->GetInterface(id) : nullptr;
}

}  // namespace VornGraphics
