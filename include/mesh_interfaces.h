// The two small extension interfaces that belong to the mesh itself: the
// mesh version and the cached transformed bounding box. Both live in the
// mesh's interface list (Mesh::GetInterface).
#pragma once

#include "box3.h"
#include "interface_ids.h"
#include "interfaces.h"
#include "matrix3.h"

// The version of the writer that made a mesh. 2 for every mesh made by this
// library; 0 for meshes loaded from streams without a version; 1 for an
// older writer. Above 0, face mapping maps whole polygons and box mapping
// shares map vertices per box side.
class MeshVersion : public BaseInterface {
 public:
  // The version of meshes made by this library.
  static constexpr int kCurrentVersion = 2;

  MeshVersion() = default;
  explicit MeshVersion(int v) noexcept : version(v) {}
  ~MeshVersion() override;

  // Itself for its own id; the base answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_VERSION_INTERFACE_ID; }
  // A new MeshVersion with the same version.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  int GetVersion() const noexcept { return version; }
  void SetVersion(int v) noexcept { version = v; }

  int version = kCurrentVersion;
};

// The bounding box of a mesh transformed by `tm`, cached between requests.
// The mesh marks it invalid whenever its geometry changes; filling it is the
// bounding-box code's.
class CachedBoundingBoxInterface : public BaseInterface {
 public:
  // Invalid, identity transform, empty box.
  CachedBoundingBoxInterface() = default;
  CachedBoundingBoxInterface(const CachedBoundingBoxInterface& other);
  CachedBoundingBoxInterface& operator=(const CachedBoundingBoxInterface& other);
  ~CachedBoundingBoxInterface() override;

  // Itself for its own id; the base answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return CACHED_BOUNDING_BOX_INTERFACE_ID; }
  // A new interface with the same three fields.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // Whether `box` holds the mesh's box under `tm`.
  bool valid = false;
  // The transform the box was built for.
  Matrix3 tm;
  Box3 box;
};
