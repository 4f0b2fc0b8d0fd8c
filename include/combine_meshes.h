// Combining two meshes into a third.
#pragma once

#include "matrix3.h"

class Mesh;

// Fills `out` with the vertices, faces, map channels (-2 up), vertex-data
// channels and pipeline-client data (specified normals, face-data channels)
// of `a` followed by those of `b`; what `out` held in those
// channels before is dropped, its material index, selection level and
// display values stay, and its selections are sized to the result and
// clear. `out` may be `a` or `b` (or both): the inputs are read as they were
// when the call began.
//
// Vertex i of a becomes a.verts[i] * tA, vertex i of b vertex na + i,
// b.verts[i] * tB, where tA is *tmA (identity when tmA is null) and tB is
// *tmB; with whichInv 0 and tmA given both are then multiplied by the
// inverse of tmA (the result lies in a's space), with whichInv 1 and tmB
// given by the inverse of tmB. Faces of b follow a's with their corners
// raised by na; when tA and tB differ in handedness (Matrix3::Parity),
// b's faces are turned over (corners 1 and 2 exchanged, with the visibility
// of edges 0 and 2) so that both parts keep their outward side.
//
// A map channel that a or b supports holds a's map vertices then b's
// (never transformed); b's map faces are raised by a's map-vertex count and
// turned over with the faces; an input without the channel contributes map
// faces (0, 0, 0). A vertex-data channel that a or b supports takes the
// element type of a's channel when a has it, else b's; an input without the
// channel, or whose channel has another element type, contributes the
// channel's default value (VertexDataDefault) for float channels, zero bytes
// otherwise. Only the pipeline-client interfaces of a and b are created in
// `out`, and their data is appended a's first, each input's part lined up
// with its faces (an input without the specified normals or a face-data
// channel the other has contributes new records or new face values).
//
// Throws UtilOutOfMemoryException when storage cannot be had; `out` is then
// consistent but partly filled.
void CombineMeshes(Mesh& out, const Mesh& a, const Mesh& b, const Matrix3* tmA, const Matrix3* tmB, int whichInv);
