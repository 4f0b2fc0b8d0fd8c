// Material ids of a Mesh: the mesh-wide material index, held in the material
// block, and the material id of each face, held in bits 16-31 of its flag
// word.
#include "mesh.h"

USHORT Mesh::GetMtlIndex() const {
  const VornSDK::MeshMaterialChannelData* material = channelContainer.GetMeshMaterialChannelData();
  return material != nullptr ? material->mtlIndex : 0;
}

void Mesh::SetMtlIndex(USHORT index) { channelContainer.GetOrCreateMeshMaterialChannelData()->mtlIndex = index; }

void Mesh::setFaceMtlIndex(int face, USHORT id) {
  // The index comes from callers outside the library; one outside the faces
  // is ignored rather than written through.
  if (face < 0 || face >= numFaces || faces == nullptr) return;
  Face& f = faces[face];
  f.flags = (f.flags & ~FaceMatIdMask) | (static_cast<DWORD>(id) << FaceMatIdShift);
  // Strips are grouped by material.
  InvalidateStrips();
}

USHORT Mesh::getFaceMtlIndex(int face) const {
  if (faces == nullptr || face < 0 || face >= numFaces) return 0;
  return static_cast<USHORT>(faces[face].flags >> FaceMatIdShift);
}
