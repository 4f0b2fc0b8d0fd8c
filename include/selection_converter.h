// The selection converter of a mesh: turns a selection at one sub-object
// level into a selection at another. One of the mesh's extension interfaces
// (MESH_SELECTION_CONVERTER_INTERFACE_ID), created on request by
// Mesh::GetInterface.
//
// Terms used below. A source item i (a vertex, or a face for the face
// conversions) is selected when its bit is set in the source selection
// (indices past its size read clear); it is covered when it is selected or
// its bit is set in `neutral`. Require-all is bit kRequireAll of `flags`.
// Polygons are faces joined across edges invisible on both sides whose
// faces meet at less than a given angle; elements are faces joined through
// shared edges. The element and polygon conversions grow sets of faces
// through the face adjacency; a face reached by one set (kept or not) is
// neither reached again nor a start face again within the call.
//
// Every conversion sizes `out` to the mesh's faces (three bits per face for
// edges) and clears it first, except where the adjacency is null (see each
// conversion). The mesh and the converter are only read. An adjacency with
// fewer records than the mesh has faces throws
// VornSDK::Util::TabOutOfRangeException; a neighbour that names no face of
// the mesh is not crossed. A face corner that names no vertex is neither
// selected nor covered.
#pragma once

#include "adjacency.h"
#include "bitarray.h"
#include "interface_ids.h"
#include "interfaces.h"
#include "vorn_types.h"

class Mesh;

class MeshSelectionConverter : public BaseInterface {
 public:
  // Bit of `flags`: a target item is selected only when all its source items
  // are selected (or neutral).
  static constexpr DWORD kRequireAll = 0x1;

  // flags 0, no neutral items.
  MeshSelectionConverter() = default;
  ~MeshSelectionConverter() override;
  MeshSelectionConverter(const MeshSelectionConverter&) = delete;
  MeshSelectionConverter& operator=(const MeshSelectionConverter&) = delete;

  // Itself for its own id; the base answer otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_SELECTION_CONVERTER_INTERFACE_ID; }
  // A new converter with copies of `flags` and `neutral`.
  BaseInterface* CloneInterface(void* remapDir = nullptr) override;

  // The whole elements of the selected faces. Each selected face below the
  // mesh's face count that no earlier set reached starts a set; under
  // require-all a set with a face that is not covered selects nothing.
  // Hidden faces are treated like any other. With a null adjacency `out`
  // becomes a copy of faceSel.
  void FaceToElement(Mesh& mesh, AdjFaceList* adj, BitArray& faceSel, BitArray& out);
  // As FaceToElement, with polygons: an edge is crossed when the faces on
  // its two sides meet at an angle (Mesh::AngleBetweenFaces) strictly below
  // `angle` (radians, used as passed) and, unless ignoreVisibleEdges, the
  // edge is invisible in both faces.
  void FaceToPolygon(Mesh& mesh, AdjFaceList* adj, BitArray& faceSel, BitArray& out, float angle,
                     bool ignoreVisibleEdges);
  // Bit 3f + j for edge j of every face f that is not hidden, when one end
  // is selected and, under require-all, no end fails: an end fails when it
  // lies inside vertSel and is not covered (an end past vertSel's size
  // neither selects the edge nor blocks it).
  void VertexToEdge(Mesh& mesh, BitArray& vertSel, BitArray& out);
  // Every face that is not hidden and has a selected corner; under
  // require-all, only those whose three corners are covered.
  void VertexToFace(Mesh& mesh, BitArray& vertSel, BitArray& out);
  // The whole elements of the faces a vertex selection touches. Each face
  // that is not hidden, has a selected corner and, under require-all, only
  // covered corners, and that no earlier set reached, starts a set; the set
  // takes in hidden faces it reaches. Under require-all a set with a corner
  // that is not covered selects nothing. With a null adjacency this is
  // VertexToFace.
  void VertexToElement(Mesh& mesh, AdjFaceList* adj, BitArray& vertSel, BitArray& out);
  // As VertexToElement, with polygons grown as FaceToPolygon grows them.
  void VertexToPolygon(Mesh& mesh, AdjFaceList* adj, BitArray& vertSel, BitArray& out, float angle,
                       bool ignoreVisibleEdges);

  // Settings the caller sets directly.
  DWORD flags = 0;
  // Source items that count as selected for the require-all test without
  // selecting anything themselves.
  BitArray neutral;
};
