// The back-face wireframe utility: identity and its cache.
#include "backface_wireframe.h"

namespace VornGraphics::BackfaceWireframe {

// Answers one interface id of its own and leaves the rest to BaseInterface; invalidating puts the
// cached transform, geometry and stamp back to their empty values and leaves the mesh pointer
// alone.
IMeshBackfaceWireframeUtility::IMeshBackfaceWireframeUtility(Mesh* m) : mesh(m) {}

IMeshBackfaceWireframeUtility::~IMeshBackfaceWireframeUtility() = default;

BaseInterface* IMeshBackfaceWireframeUtility::GetInterface(Interface_ID id) {
  if (id == MESH_BACKFACE_WIREFRAME_INTERFACE_ID) return this;
  return BaseInterface::GetInterface(id);
}

void IMeshBackfaceWireframeUtility::InvalidateDisplayCache() {
  cachedTransform = Matrix3();
  cachedGeometry.reset();
  cacheStamp = 0;
}

}  // namespace VornGraphics::BackfaceWireframe
