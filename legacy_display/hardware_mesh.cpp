// The hardware-mesh cache object: identity, lifetime and the release of its
// buffers.
#include "hardware_mesh.h"

HWMesh::~HWMesh() { ReleaseHardwareBuffers(); }

BaseInterface* HWMesh::GetInterface(Interface_ID id) {
  if (id == HWMESH_INTERFACE_ID || id == IHARDWARE_MESH_INTERFACE_ID) return this;
  return IHardwareMesh::GetInterface(id);
}

void HWMesh::ReleaseHardwareBuffers() {
  firstMapChannel = 1;
  colourChannelCount = 0;
  colourChannelRecorded = false;
  firstColourChannel = 0;
  mapChannelCount = 0;
  mapChannelRecorded = false;
  builtMaterialCount = 0;
  buildFlag = 0;
  // The device buffers (the old-path device mesh and the tuple-mesh
  // container) are made only by the builds, which come with the hardware
  // window interface; until a build exists there are none to release.
}

HardwareMesh::HardwareMesh(Mesh* m) : mesh(m) {}

HardwareMesh::~HardwareMesh() = default;

BaseInterface* HardwareMesh::GetInterface(Interface_ID id) {
  if (id == HARDWARE_MESH_INTERFACE_ID) return this;
  return HWMesh::GetInterface(id);
}
