// The display state of a mesh and its display interface: identity, copies
// and invalidation.
#include "mesh_display.h"

#include <climits>

#include "mesh.h"
#include "normal_generator.h"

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

void IMeshInternal::BuildNormalIndexOffsets() {
  if (mesh == nullptr) return;
  Mesh& m = *mesh;
  const int numVerts = m.numVerts;
  int32_t* flags = m.vertFlags;
  if ((m.meshFlags & MeshFlagPartialNormalUpdate) && m.flatNormalStart.Count() == numVerts) {
    for (int i = 0; i < m.rebuiltVerts.Count(); ++i) {
      const int v = m.rebuiltVerts[i];
      if (flags != nullptr && v >= 0 && v < numVerts) flags[v] &= ~VertFlagRenderNormalInvalid;
    }
    return;
  }
  m.flatNormalStart.SetCount(numVerts);
  long long total = 0;
  for (int v = 0; v < numVerts; ++v) {
    m.flatNormalStart[v] = static_cast<int>(total);
    total += m.getRVert(v).NormalCount();
    // Consumers index an array of total entries with int.
    if (total > INT_MAX) throw UtilOutOfMemoryException();
  }
  m.numFlatNormals = static_cast<int>(total);
  if (flags != nullptr) {
    for (int v = 0; v < numVerts; ++v) flags[v] &= ~VertFlagRenderNormalInvalid;
  }
}

}  // namespace VornGraphics
