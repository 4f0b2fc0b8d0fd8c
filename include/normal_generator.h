// The source of a mesh's face normals and render normals.
//
// A mesh delegates its normals to a generator: one the host's registry offers
// for it, else the library's DefaultMeshNormalDataGenerator. The mesh owns the
// generator it keeps (Mesh::normalGenerator) and deletes it with itself, on
// Init and when it is replaced.
//
// Render normals are per vertex and per smoothing cluster: a vertex holds one
// RVertex with one or more RNormal records. A count of 0 or 1 keeps the normal
// inline (RVertex::firstNormal, moreNormals null); a count of 2 or more keeps
// all of them in RVertex::moreNormals (firstNormal is then stale).
//
// VertexNormalsControl is the process-wide switch that weights face
// contributions to a vertex normal by the face's corner angle at the vertex.
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

#include "bitarray.h"
#include "heap.h"
#include "point.h"
#include "tab.h"
#include "vorn_types.h"

class Mesh;
namespace VornMeshDetail {
class VertexCorners;
}

// ---- Render-vertex records ---------------------------------------------------

// RVertex::flags: bits 0-7 the number of render normals.
constexpr DWORD RVertexNormalCountMask = 0xFF;
// RVertex::flags: the normal was set explicitly (Mesh::setNormal); it
// survives invalidation and the builds only update its material id.
constexpr DWORD RVertexSpecifiedNormal = 0x4000;
// RVertex::flags: the bits Mesh::setNormal keeps, 8-19 (the clip bits,
// RVertexSpecifiedNormal and the display's bits beside them); it clears the
// count byte and bits 20-31.
constexpr DWORD RVertexKeptBySetNormal = 0x000FFF00;
// The largest number of render normals a vertex can hold (the count byte).
constexpr int RVertexMaxNormals = 255;

// One render normal of a vertex. A plain record: arrays of it are copied
// bytewise. Created records are all zero.
struct RNormal : public VornHeapOperators {
  // The accumulated normal; unit length (or zero) after a build.
  Point3 normal;
  // Union of the smoothing-group masks of the faces merged into it.
  DWORD smoothGroups;
  // Material id of a contributing face.
  USHORT materialId;
  // Kept for the legacy display (its lit-colour cache); zero when created and
  // otherwise only copied along with the record here.
  Point3 displayData;
};
static_assert(std::is_trivially_copyable_v<RNormal>, "RNormal lists are copied bytewise");

// The render data of one mesh vertex.
//
// The record owns `moreNormals` (array-new of RNormal): the destructor
// deletes it and a copy duplicates it, so records can be copied and destroyed
// freely.
class RVertex : public VornHeapOperators {
 public:
  // Count byte (RVertexNormalCountMask), clip bits of the legacy display's
  // last projection, RVertexSpecifiedNormal; other bits are the display's.
  DWORD flags = 0;
  // Window position of the legacy display's last projection.
  int windowPos[3] = {0, 0, 0};
  // The render normal while the vertex has at most one.
  RNormal firstNormal{};
  // All render normals while the vertex has two or more; null otherwise.
  RNormal* moreNormals = nullptr;

  // Every field zero.
  RVertex() = default;
  // Deep copies: the copy gets a list of its own. Throw
  // UtilOutOfMemoryException when the list cannot be had (the target is then
  // unchanged).
  RVertex(const RVertex& other);
  RVertex& operator=(const RVertex& other);
  ~RVertex();

  // Number of render normals (the count byte of `flags`).
  int NormalCount() const noexcept { return static_cast<int>(flags & RVertexNormalCountMask); }
  // Render normal i (0 <= i < NormalCount(); 0 also for a count of 0), or
  // null for other i.
  RNormal* Normal(int i) noexcept;
  const RNormal* Normal(int i) const noexcept;
};

// ---- The generator interface ---------------------------------------------------

// Build modes of INormalDataGenerator::InvalidateAll: how BuildVertexNormals
// merges faces into the render normals of a vertex. Any value other than
// NormalBuildGroupsOnly merges as NormalBuildGroupsAndMaterials does.
constexpr int NormalBuildGroupsAndMaterials = 0;  // by smoothing groups and material ids
constexpr int NormalBuildGroupsOnly = 1;          // by smoothing groups only

// What a mesh asks of its normal source, in slot order. No operation reports
// an error: index arguments outside the arrays make the getters answer null
// and the setters do nothing; allocation failure throws
// UtilOutOfMemoryException.
class INormalDataGenerator : public VornHeapOperators {
 public:
  // Marks every face normal and render vertex for rebuilding and stores
  // `mode`, which chooses the accumulation rule of BuildVertexNormals
  // (NormalBuildGroupsOnly, or any other value for smoothing groups and
  // materials).
  virtual void InvalidateAll(int mode) = 0;
  // Recomputes the face normals that need it (allocating them when missing).
  virtual void BuildFaceNormals() = 0;
  // Face normal `face`; null when the generator has none for that index.
  virtual Point3* GetFaceNormal(int face) = 0;
  // Copies every face normal to `destination`, which must have room for as
  // many as the generator holds (the mesh's face count after a build).
  virtual void CopyFaceNormals(Point3* destination) = 0;
  // Re-accumulates and normalises the render vertices that need it
  // (allocating them when missing).
  virtual void BuildVertexNormals() = 0;
  // Render vertex `vertex`; null when the generator has none for that index.
  virtual RVertex* GetRVertex(int vertex) = 0;
  // Copies every render vertex into `destination`, an array of as many
  // constructed records; each target record gets its own normal list.
  virtual void CopyRVerts(RVertex* destination) = 0;
  // Host marks, one per render vertex: replaced by `marks` when it has as
  // many bits, else unchanged. The generator never reads them.
  virtual void SetMarks(const BitArray& marks) = 0;
  // Sets mark `vertex`; nothing outside the marks.
  virtual void SetMark(int vertex) = 0;
  // Clears every mark.
  virtual void ClearMarks() = 0;
  // Marks render vertex `vertex` for rebuilding and, unless its normal was
  // set explicitly, drops its normals. A vertex outside the render vertices
  // is ignored.
  virtual void InvalidateRVertex(int vertex) = 0;
  // Marks face normal `face` for recomputation; ignored outside the array.
  virtual void InvalidateFaceNormal(int face) = 0;
  // Provides `count` face normals, every one marked for recomputation; an
  // array of that size already present is kept as it is.
  virtual void AllocFaceNormals(int count) = 0;
  // Provides `count` render vertices, all marked for rebuilding; an array of
  // that size already present is kept as it is.
  virtual void AllocRVerts(int count) = 0;
  // Frees the face normals (none afterwards).
  virtual void FreeFaceNormals() = 0;
  // Frees the render vertices and the corner angles (none afterwards).
  virtual void FreeRVerts() = 0;
  // Whether any render vertex holds a normal that was set explicitly; such
  // normals survive a geometry invalidation.
  virtual bool HasSpecifiedRVertex() = 0;
  virtual ~INormalDataGenerator();
};

// ---- The library's generator -----------------------------------------------------

// Face normals from the vertex positions; render normals by smoothing groups
// (NormalBuildGroupsOnly) or by smoothing groups and material ids (any other
// mode), optionally weighted by corner angle (VertexNormalsControl). Dirty
// sets keep rebuilds local.
//
// The passes (face normals, corner angles, and the vertex pass that
// accumulates each vertex's faces in face order and brings the sums to unit
// length) are oneTBB loops in blocks, within the host's thread budget; each
// vertex is summed by one thread in the order a loop over the faces would
// sum it, so results never depend on the thread count. After a few faces or
// vertices were marked one by one, only those and the faces around them are
// visited. Corners that name no vertex (an index at or above the mesh's
// vertex count) are skipped by every pass. Used from the thread that works
// on the mesh; takes no locks.
class DefaultMeshNormalDataGenerator : public INormalDataGenerator {
 public:
  // A generator for `mesh` (not owned; may be null, then the builds do
  // nothing) with no arrays, empty dirty sets and build mode
  // NormalBuildGroupsAndMaterials.
  explicit DefaultMeshNormalDataGenerator(Mesh* mesh);
  ~DefaultMeshNormalDataGenerator() override;
  DefaultMeshNormalDataGenerator(const DefaultMeshNormalDataGenerator&) = delete;
  DefaultMeshNormalDataGenerator& operator=(const DefaultMeshNormalDataGenerator&) = delete;

  void InvalidateAll(int mode) override;
  // Face f is recomputed when Mesh::isFaceCacheInvalid(f), when the mesh
  // flags hold MeshFlagRenderNormalsInvalid, or when its dirty bit is set; a
  // recomputed face gets FaceRebuildNormals (and the mesh loses
  // MeshFlagFaceBacksValid). A pending per-vertex update alone recomputes
  // only those faces: the partial rebuild marks the faces around the moved
  // vertices, and the mesh marks every face when its geometry changes while
  // the update is pending. A face with a corner that names no vertex keeps
  // its previous normal. The array follows the mesh's face count.
  void BuildFaceNormals() override;
  Point3* GetFaceNormal(int face) override;
  void CopyFaceNormals(Point3* destination) override;
  // Resets the participating render vertices whose normals were not set
  // explicitly, accumulates every face's contribution into them, then
  // normalises them; a vertex no face reaches ends with one normal (0,0,0).
  // A vertex takes part when its vertex flag VertFlagRenderNormalInvalid or
  // its dirty bit is set, or the mesh flags hold MeshFlagRenderNormalsInvalid.
  // Clears FaceRebuildNormals on every face.
  void BuildVertexNormals() override;
  RVertex* GetRVertex(int vertex) override;
  void CopyRVerts(RVertex* destination) override;
  void SetMarks(const BitArray& marks) override;
  void SetMark(int vertex) override;
  void ClearMarks() override;
  void InvalidateRVertex(int vertex) override;
  void InvalidateFaceNormal(int face) override;
  void AllocFaceNormals(int count) override;
  // An existing array of another size is replaced (its normals are lost).
  void AllocRVerts(int count) override;
  void FreeFaceNormals() override;
  void FreeRVerts() override;
  bool HasSpecifiedRVertex() override;

  // ---- for the mesh that owns the generator ----
  // The face corners of every vertex of the owner mesh, listed on first use
  // and kept while its face array and counts stay the same; null without an
  // owner. Throws UtilOutOfMemoryException.
  const VornMeshDetail::VertexCorners* CornersByVertex();
  // The owner's vertices moved (and with `facesToo` its faces changed): every
  // face normal and corner angle is stale, and the corner lists go with the
  // faces.
  void GeometryChanged(bool facesToo);
  // Whether the owner vouches that no vertex flag holds
  // VertFlagRenderNormalInvalid (it has just consumed them all, marking
  // their vertices through InvalidateRVertex instead): the builds then skip
  // their pass over the vertex flags. The owner clears it again when its
  // build is over.
  void SetVertexFlagsClear(bool clear) { vertexFlagsClear_ = clear; }

  // The mesh whose normals this generator computes (not owned).
  Mesh* ownerMesh = nullptr;
  int numFaceNormals = 0;
  int numRenderVerts = 0;
  // Faces whose normal must be recomputed.
  BitArray faceDirty;
  // numFaceNormals normals, host heap; null when none.
  Point3* faceNormals = nullptr;
  // numRenderVerts records (array-new); null when none.
  RVertex* renderVerts = nullptr;
  // Render vertices that must be re-accumulated.
  BitArray renderVertDirty;
  // Host marks, one per render vertex.
  BitArray marks;
  // Three interior angles (radians) per face, in corner order; host heap;
  // null until the first build with corner-angle weighting.
  float* cornerAngles = nullptr;
  // The last value given to InvalidateAll.
  int buildMode = NormalBuildGroupsAndMaterials;

 private:
  // Number of faces `cornerAngles` was sized for.
  int cornerAngleFaces_ = 0;
  // Whether every corner angle matches the current positions.
  bool anglesCurrent_ = false;
  // The faces (vertices) marked dirty one by one, each once; unused while
  // every one is dirty.
  std::vector<int> dirtyFaces_;
  std::vector<int> dirtyVerts_;
  bool allFacesDirty_ = false;
  bool allVertsDirty_ = false;
  // The faces that got FaceRebuildNormals since the last vertex build, or
  // "possibly every face".
  std::vector<int> flaggedFaces_;
  bool flaggedAllFaces_ = false;
  // Kept between builds so that a rebuild allocates nothing.
  std::vector<int> scratch_;
  // See SetVertexFlagsClear.
  bool vertexFlagsClear_ = false;
  // Owned; null until first needed.
  VornMeshDetail::VertexCorners* corners_ = nullptr;

  // Recomputes the corner angles: of the faces in `onlyFaces` when every
  // other angle is current, of every face otherwise.
  void ComputeCornerAngles(const std::vector<int>* onlyFaces);
};

// ---- The process-wide corner-angle switch ------------------------------------------

// Told when the corner-angle switch is set. Implemented by the host and
// plug-ins.
class VertexNormalsCallback {
 public:
  virtual ~VertexNormalsCallback();
  // The switch was set to `useFaceAngles` (also when it did not change).
  virtual void UseFaceAnglesChanged(bool useFaceAngles) = 0;
};

// Whether face contributions to render normals (and to computed specified
// normals) are weighted by corner angle. Meshes notice a change on their
// next normal check; setting the switch touches no mesh. Thread-safe.
class VertexNormalsControl {
 public:
  VertexNormalsControl() = default;
  VertexNormalsControl(const VertexNormalsControl&) = delete;
  VertexNormalsControl& operator=(const VertexNormalsControl&) = delete;

  // The switch; true at load time.
  bool GetUseFaceAngles() const noexcept { return useFaceAngles.load(std::memory_order_relaxed); }
  // Stores the switch, then tells every registered callback, in registration
  // order, even when the value did not change. A callback may register and
  // unregister callbacks while it is told: one unregistered before its turn
  // is not told, one registered meanwhile is told from the next call on.
  void SetUseFaceAngles(bool useFaceAngles);
  // Appends `callback` (null is ignored; duplicates are kept and told twice).
  void RegisterCallback(VertexNormalsCallback* callback);
  // Removes every entry equal to `callback`.
  void UnregisterCallback(VertexNormalsCallback* callback);

 private:
  bool IsRegistered(const VertexNormalsCallback* callback) const;

  std::atomic<bool> useFaceAngles{true};
  Tab<VertexNormalsCallback*> callbacks;
  mutable std::mutex callbacksLock_;
};

// The process-wide switch; never null.
VertexNormalsControl* GetVertexNormalsControl();

// ---- The host's normal-generator registry ----------------------------------------

namespace VornSDK::NormalGeneratorRegistry {

// Makes a generator for a mesh, or answers null to leave the mesh its
// default one. The caller owns what it answers.
using Factory = INormalDataGenerator* (*)(Mesh* mesh);

// The generator the host offers for `mesh` (the caller owns it), or null
// when the host registered none or its factory declines.
INormalDataGenerator* GeneratorForMesh(Mesh* mesh);

// Registers `factory` (null: none) and answers the one it replaces. This is
// how the host (and a test) installs its generators; meshes ask only when
// they make their generator.
Factory SetFactory(Factory factory);

}  // namespace VornSDK::NormalGeneratorRegistry
