// The legacy display object a mesh may hold (Mesh::displayObject): an object
// of the legacy display that the mesh keeps for it and lets go of through
// Release when its geometry changes (unless MeshFlagKeepDisplayObject is set)
// or when the mesh goes away.
#pragma once

class LegacyDisplayObject {
 public:
  virtual ~LegacyDisplayObject() = default;
  // The mesh gives up the object; its owner decides what that frees. The
  // mesh forgets the pointer right after.
  virtual void Release() = 0;
};
