// Internal: the optimiser with or without its shortcuts. Not installed.
#pragma once

#include "mesh.h"

namespace VornMeshDetail {

// Mesh::Optimize, which calls it with `shortcuts` true: a face around the
// vertex is judged once per test (it lies on two of the vertex's edges), and
// a normal angle far from the threshold is judged by its cosine. With
// `shortcuts` false every face is judged at every edge and every angle is an
// arc cosine, as the rules read; the results are the same, which tests
// compare.
void RunOptimize(Mesh& mesh, float normalThresh, float borderThresh, float quality, float zorEdge, DWORD flags,
                 MeshOpProgress* progress, bool shortcuts);

}  // namespace VornMeshDetail
