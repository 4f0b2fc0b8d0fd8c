// Cache invalidation of a Mesh: what is thrown away when its vertices, its
// faces or one vertex change. Every consumer rebuilds lazily on its next use.
//
// The display-side interfaces (hardware mesh, display interface, back-face
// utility) are only looked up here: a mesh that has never been drawn gets
// none made by an invalidation.
#include "backface_wireframe.h"
#include "hardware_mesh.h"
#include "legacy_display_object.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/record_arrays.h"
#include "mesh_display.h"
#include "mesh_interfaces.h"
#include "mesh_validator.h"
#include "normal_generator.h"
#include "space_accel.h"

using VornMeshDetail::FindInterface;
using VornMeshDetail::FreeArrayAndNull;

namespace {

using BackfaceUtility = VornGraphics::BackfaceWireframe::IMeshBackfaceWireframeUtility;
using DisplayState = VornGraphics::IMesh_IMNMeshInternalCommon;

// The hardware mesh forgets its draw streak and releases its buffers.
void DropHardwareMesh(const Mesh& mesh) {
  if (auto* hardware = FindInterface<HWMesh>(mesh, HARDWARE_MESH_INTERFACE_ID)) {
    hardware->drawCount = 0;
    hardware->ReleaseHardwareBuffers();
  }
}

// Frees the face normals, and the render vertices unless they still fit
// the mesh: an array of the mesh's vertex count is kept (the next build
// resets every vertex but the explicitly set ones, marked invalid by the
// caller's MeshFlagRenderNormalsInvalid), so a mesh whose vertices move
// does not free and remake it on every change. An array of another count is
// freed unless some of it holds explicitly set normals that must survive (a
// mesh without vertices has nothing worth keeping).
void DropGeneratorNormals(INormalDataGenerator* generator, int numVerts) {
  if (generator == nullptr) return;
  generator->FreeFaceNormals();
  const bool fits = numVerts > 0 && generator->GetRVertex(numVerts - 1) != nullptr &&
                    generator->GetRVertex(numVerts) == nullptr;
  if (fits) return;
  if (numVerts == 0 || !generator->HasSpecifiedRVertex()) generator->FreeRVerts();
}

// Tells the library's generator that positions (and with `facesToo` faces)
// changed: the caches it keeps beyond the interface's arrays (corner lists,
// corner angles, which faces are stale) follow.
void TellGeneratorGeometryChanged(INormalDataGenerator* generator, bool facesToo) {
  if (auto* own = dynamic_cast<DefaultMeshNormalDataGenerator*>(generator)) own->GeometryChanged(facesToo);
}

void InvalidateCachedBox(Mesh& mesh) {
  if (auto* box = dynamic_cast<CachedBoundingBoxInterface*>(mesh.GetInterface(CACHED_BOUNDING_BOX_INTERFACE_ID))) {
    box->valid = false;
  }
}

}  // namespace

void Mesh::InvalidateGeomCache() {
  // A pending per-vertex update keeps what InvalidateVertexCache already
  // marked precisely; only the marks, caches and flags below go.
  const bool partial = (meshFlags & MeshFlagPartialNormalUpdate) != 0;

  if ((meshFlags & MeshFlagKeepDisplayObject) == 0 && displayObject != nullptr) {
    displayObject->Release();
    displayObject = nullptr;
  }
  TellGeneratorGeometryChanged(normalGenerator, false);
  if (!partial) {
    DropHardwareMesh(*this);
    DropGeneratorNormals(normalGenerator, numVerts);
    if (auto* display = FindInterface<DisplayState>(*this, MESH_DISPLAY_INTERFACE_ID)) display->InvalidateDisplayCache();
    if (auto* utility = FindInterface<BackfaceUtility>(*this, MESH_BACKFACE_WIREFRAME_INTERFACE_ID)) {
      utility->InvalidateDisplayCache();
    }
  }

  FreeArrayAndNull(snapVertFlags);
  FreeArrayAndNull(snapEdgeFlags);
  numSnapVertFlags = 0;
  numSnapEdgeFlags = 0;

  if (!partial) {
    meshFlags |= MeshFlagRenderNormalsInvalid;
    boundingBox.Init();
    InvalidateCachedBox(*this);
  }
  meshFlags |= MeshFlagFaceNormalsInvalid;
  if (accelData != nullptr) accelData->Dirty();
}

void Mesh::InvalidateTopologyCache() {
  DropHardwareMesh(*this);
  if (auto* display = FindInterface<DisplayState>(*this, MESH_DISPLAY_INTERFACE_ID)) display->InvalidateTopoCache();
  if (auto* utility = FindInterface<BackfaceUtility>(*this, MESH_BACKFACE_WIREFRAME_INTERFACE_ID)) {
    utility->InvalidateDisplayCache();
  }

  meshFlags &= ~MeshFlagPartialNormalUpdate;
  meshFlags |= MeshFlagRenderNormalsInvalid;
  TellGeneratorGeometryChanged(normalGenerator, true);
  InvalidateGeomCache();
  InvalidateEdgeList();
  InvalidateStrips();
  DropGeneratorNormals(normalGenerator, numVerts);
  FreeArrayAndNull(flatNormals);
  numFlatNormals = 0;
  renderNormalMode = RenderNormalModeNotBuilt;

  if (auto* validator = MeshDiagnostics::IMeshValidator::FromInterface(GetInterface(MESH_VALIDATOR_INTERFACE_ID))) {
    validator->Invalidate();
  }
}

void Mesh::InvalidateVertexCache(int vert) {
  // The index comes from callers outside the library; one outside the
  // vertex array is ignored rather than written through.
  if (vert < 0 || vert >= numVerts || vertFlags == nullptr) return;
  if (normalGenerator != nullptr) normalGenerator->InvalidateRVertex(vert);
  vertFlags[vert] |= VertFlagRenderNormalInvalid;
  meshFlags |= MeshFlagPartialNormalUpdate | MeshFlagFaceNormalsInvalid;
  renderNormalMode = RenderNormalModeNotBuilt;
  boundingBox.Init();
  InvalidateCachedBox(*this);
}

void Mesh::InvalidateEdgeList() {
  channelContainer.FreeChannelData(MeshChannelEdgeVisibility);
  visEdgeVerts.Init();
}
