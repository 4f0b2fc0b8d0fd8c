// The source of a mesh's face normals and render normals. A mesh delegates
// its normals to a generator; it owns the one it keeps (Mesh::normalGenerator)
// and deletes it with itself or on Init.
#pragma once

#include "heap.h"

class INormalDataGenerator : public VornHeapOperators {
 public:
  // Marks the render normal of `vertex` for rebuilding. A vertex outside the
  // generator's render vertices is ignored.
  virtual void InvalidateRVertex(int vertex) = 0;
  // Frees the face normals (none afterwards).
  virtual void FreeFaceNormals() = 0;
  // Frees the render vertices (none afterwards).
  virtual void FreeRVerts() = 0;
  // Whether any render vertex holds a normal that was set explicitly; such
  // normals survive a geometry invalidation.
  virtual bool HasSpecifiedRVertex() = 0;
  virtual ~INormalDataGenerator();
};
