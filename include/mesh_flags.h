// Every bit word of the mesh model in one place: channel bits, face flags,
// mesh flags, vertex flags and the "no index" value.
#pragma once

#include "vorn_types.h"

// No vertex, face, edge or index, in every index table and as the answer of
// index-returning calls that have nothing to return.
constexpr DWORD UNDEFINED = 0xFFFFFFFFu;

// ---- Channel bits: parts of a mesh named in a 32-bit channel mask ----------
constexpr DWORD MeshChannelTopo = 0x1;             // faces, face and edge selection
constexpr DWORD MeshChannelGeom = 0x2;             // vertices, vertex flags, vertex data, vertex selection, hidden vertices
constexpr DWORD MeshChannelTextureMap = 0x4;       // map channels 1 and up
constexpr DWORD MeshChannelMaterial = 0x8;         // mesh-wide material index
constexpr DWORD MeshChannelSelection = 0x10;       // selections
constexpr DWORD MeshChannelSelLevel = 0x20;        // selection level
constexpr DWORD MeshChannelDisplay = 0x40;         // display values of the mesh
constexpr DWORD MeshChannelVertexColor = 0x80;     // map channel 0 and the hidden maps -1, -2
constexpr DWORD MeshChannelGraphics = 0x100;       // state of the viewport display interface
constexpr DWORD MeshChannelEdgeVisibility = 0x800; // the visible-edge list
// A request of Mesh::ShallowCopy only: marks both meshes, copies nothing.
constexpr DWORD MeshChannelShallowMark = 0x1000;
// What the whole-mesh operations pass (construction, destruction, assignment, save, load).
constexpr DWORD MeshChannelAll = 0x800027FF;

// ---- Face::flags ------------------------------------------------------------
constexpr DWORD FaceEdgeVis0 = 0x1;        // edge 0 (corner 0 to 1) visible
constexpr DWORD FaceEdgeVis1 = 0x2;        // edge 1 (corner 1 to 2) visible
constexpr DWORD FaceEdgeVis2 = 0x4;        // edge 2 (corner 2 to 0) visible
constexpr DWORD FaceEdgeVisAll = 0x7;
constexpr DWORD FaceHidden = 0x8;
constexpr DWORD FaceWorkMark = 0x20;       // set and cleared by tools that collect faces to delete
constexpr DWORD FaceInStrip = 0x40;        // placed in a strip (legacy display only)
constexpr DWORD FaceNoStrip = 0x800;       // kept out of strips and hardware edge lists
// Shared bit: "render normals of this face must be rebuilt" for the normal
// generator, and "face turns its back to the viewer" for the legacy display,
// the latter valid only while MeshFlagFaceBacksValid is set. Code that writes
// it with the first meaning clears MeshFlagFaceBacksValid.
constexpr DWORD FaceRebuildNormals = 0x1000;
constexpr DWORD FaceBackFacing = 0x1000;
// The per-face state of one tool's run or of the display: the work mark,
// strip membership and the shared rebuild / back-facing bit. A face that a
// delta creates or clones never takes them from its template; its normals
// are built and its strips and back flags found afresh.
constexpr DWORD FaceTransientFlags = FaceWorkMark | FaceInStrip | FaceRebuildNormals;
constexpr int FaceMatIdShift = 16;         // bits 16..31: material id
constexpr DWORD FaceMatIdMask = 0xFFFF0000u;

// ---- Mesh::meshFlags --------------------------------------------------------
constexpr DWORD MeshFlagEdgeList = 0x2;             // edge list enabled
constexpr DWORD MeshFlagKeepDisplayObject = 0x4;    // keep the legacy display object across geometry invalidation
constexpr DWORD MeshFlagSmoothDisplayMask = 0x78;   // smoothing display mode, bits 3..6
constexpr int MeshFlagSmoothDisplayShift = 3;
constexpr DWORD MeshFlagDrawn = 0x200;              // set after every completed legacy draw; not carried by assignment
constexpr DWORD MeshFlagSecondSelMaterial = 0x400;  // legacy display: second selection material
constexpr DWORD MeshFlagFaceNormalsInvalid = 0x800;
constexpr DWORD MeshFlagRenderNormalsInvalid = 0x1000;
constexpr DWORD MeshFlagKeepVertSelection = 0x2000; // a slice keeps the vertex selection (new vertices: both edge ends selected)
constexpr DWORD MeshFlagShallowMark = 0x8000;       // set on both meshes by ShallowCopy with MeshChannelShallowMark
constexpr DWORD MeshFlagFaceBacksValid = 0x10000;   // FaceBackFacing bits are valid for the last projection
constexpr DWORD MeshFlagPartialNormalUpdate = 0x20000; // a per-vertex render-normal update is pending
constexpr DWORD MeshFlagGeomTopoChanged = 0x40000;  // geometry or topology copied, freed or replaced since the display looked
constexpr DWORD MeshFlagDeltaApplied = 0x80000;     // changed by applying a delta since the display looked
constexpr DWORD MeshFlagDisplayChanged = 0x100000;  // further display change mark
constexpr DWORD MeshFlagAttachMapsWhite = 0x200000;  // texture maps of this mesh that an attached mesh lacks get white map vertices for it
constexpr DWORD MeshFlagVertexColorChanged = 0x400000; // vertex colours copied or changed since the display looked

// ---- Mesh::vertFlags ----------------------------------------------------------
constexpr int VertFlagRenderNormalInvalid = 0x1000;

// ---- Mesh::renderNormalMode ---------------------------------------------------
constexpr int RenderNormalModeNotBuilt = 0;       // not built since the last invalidation
constexpr int RenderNormalModeUnweighted = 1;     // built while corner-angle weighting was off
constexpr int RenderNormalModeAngleWeighted = 2;  // built while it was on

// ---- Mesh::selLevel -----------------------------------------------------------
constexpr int MESH_OBJECT = 1;
constexpr int MESH_VERTEX = 2;
constexpr int MESH_FACE = 4;
constexpr int MESH_EDGE = 8;

// ---- MeshMap::flags -------------------------------------------------------------
constexpr DWORD MeshMapSupported = 0x1;
