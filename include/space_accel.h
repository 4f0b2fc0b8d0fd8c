// Spatial acceleration of one mesh for hit testing and ray intersection: a
// vertex tree and a face tree, each rebuilt lazily when the mesh's geometry
// changed since it was built, and the vertex-to-face incidence lists.
//
// A mesh owns at most one (Mesh::accelData); it is created by the first hit
// test or ray intersection, marked out of date by every geometry change and
// destroyed with the mesh.
#pragma once

#include <cstdint>

#include "heap.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh_SpaceAccelData : public VornHeapOperators {
 public:
  // Tree versions of a tree never built.
  static constexpr std::uint64_t kNeverBuilt = ~std::uint64_t{0};

  // No trees, data version 0, empty lists.
  Mesh_SpaceAccelData() = default;
  ~Mesh_SpaceAccelData();
  Mesh_SpaceAccelData(const Mesh_SpaceAccelData&) = delete;
  Mesh_SpaceAccelData& operator=(const Mesh_SpaceAccelData&) = delete;

  // Destroys both trees, sets the data version to 0 and both tree versions
  // to kNeverBuilt, and frees the incidence lists.
  void Clear();
  // Marks the trees out of date: destroys both and raises the data version
  // by one. While the system variable "TRISK_LOG" exists it also stamps
  // dirtyTime with timeGetTime(). The incidence lists stay until the next
  // vertex-tree build.
  void Dirty();

  // Version of the mesh geometry as this object knows it.
  std::uint64_t dataVersion = 0;
  // Tree handles of the spatial-acceleration library; null when absent.
  void* vertexTree = nullptr;
  std::uint64_t vertexTreeVersion = kNeverBuilt;
  void* faceTree = nullptr;
  std::uint64_t faceTreeVersion = kNeverBuilt;
  // timeGetTime() at the last Dirty while "TRISK_LOG" existed.
  DWORD dirtyTime = 0;
  // All vertex-to-face lists, one after the other, and per vertex the index
  // of its list's start (-1 for a vertex used by no face).
  Tab<int> vertexFaces;
  Tab<int> vertexFirstFace;

 private:
  void DestroyTrees();
};
