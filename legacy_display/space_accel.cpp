// Lifetime and invalidation of a mesh's spatial-acceleration data.
#include "space_accel.h"

#include "clock.h"
#include "system_variable.h"

namespace {

// Switches the acceleration timing log on while it exists; bound at load
// time and looked up on every use.
const VornSDK::Util::SystemVariable gAccelLogVariable("TRISK_LOG");

}  // namespace

Mesh_SpaceAccelData::~Mesh_SpaceAccelData() { DestroyTrees(); }

void Mesh_SpaceAccelData::DestroyTrees() {
  // The trees are made by the tree builds through the spatial-acceleration
  // library, which destroys them; no build exists yet, so a handle here is
  // always null.
  vertexTree = nullptr;
  faceTree = nullptr;
}

void Mesh_SpaceAccelData::Clear() {
  DestroyTrees();
  dataVersion = 0;
  vertexTreeVersion = kNeverBuilt;
  faceTreeVersion = kNeverBuilt;
  vertexFaces.Init();
  vertexFirstFace.Init();
}

void Mesh_SpaceAccelData::Dirty() {
  if (gAccelLogVariable.Exist()) dirtyTime = timeGetTime();
  DestroyTrees();
  ++dataVersion;
}
