// The switches a Mesh keeps in its flag words: the edge-list switch, the
// hardware mesh's static-mesh flag and the smoothing display mode.
#include "hardware_mesh.h"
#include "mesh.h"

void Mesh::EnableEdgeList(int enable) {
  if (enable) {
    meshFlags |= MeshFlagEdgeList;
  } else {
    meshFlags &= ~MeshFlagEdgeList;
  }
}

void Mesh::SetStaticMesh(bool isStatic) {
  if (auto* hardware = dynamic_cast<HWMesh*>(GetInterface(HARDWARE_MESH_INTERFACE_ID))) {
    hardware->staticMesh = isStatic;
  }
}

int Mesh::getSmoothFlags() const {
  return static_cast<int>((meshFlags & MeshFlagSmoothDisplayMask) >> MeshFlagSmoothDisplayShift);
}

void Mesh::setSmoothFlags(int flags) {
  const DWORD bits = (static_cast<DWORD>(flags) << MeshFlagSmoothDisplayShift) & MeshFlagSmoothDisplayMask;
  if (bits == (meshFlags & MeshFlagSmoothDisplayMask)) return;
  meshFlags = (meshFlags & ~MeshFlagSmoothDisplayMask) | bits;
  InvalidateTopologyCache();
}
