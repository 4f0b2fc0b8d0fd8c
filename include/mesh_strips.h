// Strip records of the legacy display: the triangle strips of the shaded
// draw and the tri-strips of the hardware interface. A mesh owns its two
// lists (Mesh::strips, Mesh::triStrips) and every record in them; the window
// reads the records as they lie in memory, so field order and widths are
// part of that interface.
#pragma once

#include "heap.h"
#include "tab.h"
#include "vorn_types.h"

// One triangle strip: strip vertex i >= 2 closes the triangle
// (i - 2, i - 1, i); odd triangles have reversed winding.
struct Strip : public VornHeapOperators {
  // Material id and smoothing group of the strip's first face.
  USHORT material = 0;
  DWORD smoothingGroup = 0;
  // Per strip vertex: the mesh vertex, its render-normal index and its
  // texture vertex (empty when the mesh has no texture faces).
  Tab<DWORD> verts;
  Tab<DWORD> normals;
  Tab<DWORD> tverts;
};

// One tri-strip for the hardware interface: a strip that also carries
// vertex-colour and per-texture-stage face indices.
struct TriStrip : public VornHeapOperators {
  // Render mode masked with 0x413, with each material's texture-stage kinds
  // shifted left by 24 ORed in.
  DWORD key = 0;
  // Material id of the first face, and the material count at build time.
  USHORT material = 0;
  USHORT materialCount = 0;
  DWORD smoothingGroup = 0;
  DWORD reserved = 0;
  // The largest stage count among the materials.
  int stageCount = 0;
  Tab<DWORD> verts;
  Tab<DWORD> normals;
  // The first holds colour-face indices; the second stays empty.
  Tab<DWORD> colourFaces[2];
  // Per texture stage, the stage's face indices.
  Tab<DWORD> stageFaces[8];
};
