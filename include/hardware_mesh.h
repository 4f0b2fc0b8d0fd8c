// The legacy hardware-mesh cache of a mesh: device-side copies of the mesh
// that a legacy window with a hardware interface draws instead of sending
// every face. It lives in the mesh's interface list under
// HARDWARE_MESH_INTERFACE_ID and is dropped by every geometry or topology
// invalidation of the mesh.
//
// Three interface levels: IHardwareMesh (the host's view), HWMesh (the cache
// state) and HardwareMesh (bound to one mesh).
#pragma once

#include "interface_ids.h"
#include "interfaces.h"

class Mesh;

// The host's interface to a hardware mesh. Owned elsewhere: DeleteInterface
// does nothing.
class IHardwareMesh : public BaseInterface {
 public:
  Interface_ID GetID() override { return IHARDWARE_MESH_INTERFACE_ID; }
  void DeleteInterface() override {}
};

// The state of a hardware-mesh cache. Fields keep the order of the host's
// view of the object.
class HWMesh : public IHardwareMesh {
 public:
  HWMesh() = default;
  ~HWMesh() override;
  HWMesh(const HWMesh&) = delete;
  HWMesh& operator=(const HWMesh&) = delete;

  // Itself for HWMESH_INTERFACE_ID and IHARDWARE_MESH_INTERFACE_ID; the base
  // answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return HWMESH_INTERFACE_ID; }
  // Deletes the object.
  void DeleteInterface() override { delete this; }

  // Drops the cache so that the next draw rebuilds it: the recorded channel
  // and material state is reset (firstMapChannel back to 1) and the device
  // buffers are released. drawCount, staticMesh, cacheDisabled and
  // outOfMemoryCountdown are left as they are.
  void ReleaseHardwareBuffers();

  // Draws made without a cache since the last reset; the mesh's geometry
  // and topology invalidation set it to 0.
  DWORD drawCount = 0;
  // Number of vertex-colour channels the cache was built for (0 or 1).
  int colourChannelCount = 0;
  bool colourChannelRecorded = false;
  int firstColourChannel = 0;
  // Number of mapping channels recorded for the cache.
  int mapChannelCount = 0;
  bool mapChannelRecorded = false;
  // First mapping channel recorded; 1 when none is.
  int firstMapChannel = 1;
  // Number of materials the last build was made for.
  int builtMaterialCount = 0;
  // Set through Mesh::SetStaticMesh: the mesh is expected not to change.
  bool staticMesh = false;
  // -1 normally; counts down the box-only draws after an allocation failure.
  int outOfMemoryCountdown = -1;
  // Connection flag of the last build.
  BYTE buildFlag = 0;
  // Set after an allocation failure: the object then neither builds nor
  // draws.
  bool cacheDisabled = false;
};

// The hardware-mesh cache of one mesh. Created by Mesh::GetInterface on the
// first request for HARDWARE_MESH_INTERFACE_ID and deleted with the mesh.
class HardwareMesh : public HWMesh {
 public:
  // Binds the cache to `mesh` (not owned; may be null for a detached cache),
  // with no buffers.
  explicit HardwareMesh(Mesh* mesh);
  ~HardwareMesh() override;

  // Itself for HARDWARE_MESH_INTERFACE_ID and both base ids; the base
  // answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return HARDWARE_MESH_INTERFACE_ID; }

  // The mesh served.
  Mesh* mesh = nullptr;
};
