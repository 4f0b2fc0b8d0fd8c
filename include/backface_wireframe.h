// The back-face wireframe utility of a mesh: prepares the edge data of the
// back-face-culled wireframe and keeps the driver's cached edge geometry for
// an unchanged transform. The mesh's own instance lives in its interface list
// under MESH_BACKFACE_WIREFRAME_INTERFACE_ID.
#pragma once

#include <vector>

#include "interface_ids.h"
#include "interfaces.h"
#include "matrix3.h"
#include "ref_object.h"
#include "vorn_types.h"

class Mesh;

namespace VornGraphics::BackfaceWireframe {

class IMeshBackfaceWireframeUtility : public BaseInterface {
 public:
  // Binds the utility to `mesh` (not owned; may be null), with nothing
  // cached.
  explicit IMeshBackfaceWireframeUtility(Mesh* mesh);
  ~IMeshBackfaceWireframeUtility() override;
  IMeshBackfaceWireframeUtility(const IMeshBackfaceWireframeUtility&) = delete;
  IMeshBackfaceWireframeUtility& operator=(const IMeshBackfaceWireframeUtility&) = delete;

  // Itself for its own id; the base answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_BACKFACE_WIREFRAME_INTERFACE_ID; }

  // Forgets the cached driver geometry: the cached transform becomes the
  // identity, the geometry is released and the stamp becomes 0. The
  // boundary flags stay.
  void InvalidateDisplayCache();

  // The mesh served.
  Mesh* mesh = nullptr;
  // True except while the utility builds the visible-edge list itself.
  bool forceIncludeInvisible = true;
  // The transform the cached geometry was made for; the identity when
  // nothing is cached.
  Matrix3 cachedTransform;
  // The driver's cached edge geometry; null when nothing is cached.
  VornSDK::Graphics::RefPtr<VornSDK::Graphics::IRefObject> cachedGeometry;
  // The stamp given with the draw that last changed cachedTransform.
  DWORD cacheStamp = 0;
  // 3 x numFaces bytes after a build: 1 where that face edge lies on an
  // open edge.
  std::vector<unsigned char> boundaryFlags;
};

}  // namespace VornGraphics::BackfaceWireframe
