// The library's normal-data generator, the render-vertex records, the
// corner-angle switch and the host's generator registry.
#include "normal_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh.h"
#include "mesh/normal_math.h"
#include "mesh/parallel_loops.h"
#include "mesh/record_arrays.h"
#include "mesh/vertex_corners.h"

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::FreeArray;
using VornMeshDetail::CornerAngle;
using VornMeshDetail::EdgeDirection;
using VornMeshDetail::AppendMarkedVertices;
using VornMeshDetail::ParallelBlocks;
using VornMeshDetail::TriangleNormal;
using VornMeshDetail::UnitVector;

namespace {

// ---- render-normal lists ------------------------------------------------------

void SetNormalCount(RVertex& r, int count) noexcept {
  r.flags = (r.flags & ~RVertexNormalCountMask) | static_cast<DWORD>(count);
}

RNormal MakeNormal(const Point3& n, DWORD groups, USHORT mtl) noexcept {
  RNormal e{};
  e.normal = n;
  e.smoothGroups = groups;
  e.materialId = mtl;
  return e;
}

// A new list of `count` entries copied from `src`.
RNormal* CopyList(const RNormal* src, int count) {
  RNormal* list = new RNormal[count]();
  std::memcpy(list, src, static_cast<std::size_t>(count) * sizeof(RNormal));
  return list;
}

// Room in a list the accumulation made for `count` entries: the next power
// of two, at least 2. The build starts every vertex it accumulates into from
// no list, so each list it appends to was made here, and removals only lower
// the count: the room a count implies never exceeds the list's real size.
// Growing by doubling keeps a vertex with many normals from reallocating at
// every new one.
int ListRoom(int count) noexcept {
  int room = 2;
  while (room < count) room <<= 1;
  return room;
}

// Turns a one-normal vertex into a two-normal one: {firstNormal, second}.
void StartList(RVertex& r, const RNormal& second) {
  RNormal* list = new RNormal[ListRoom(2)]();
  list[0] = r.firstNormal;
  list[1] = second;
  r.moreNormals = list;
  SetNormalCount(r, 2);
}

// Appends `entry` to the list of a vertex with `count` >= 2 normals;
// allocation failure leaves the vertex as it was. A vertex that already
// holds as many normals as its count byte can tell keeps them, and the
// contribution is dropped rather than corrupting the flag word.
void AppendToList(RVertex& r, int count, const RNormal& entry) {
  if (count >= RVertexMaxNormals) return;
  if (count + 1 > ListRoom(count)) {
    RNormal* grown = new RNormal[ListRoom(count + 1)]();
    std::memcpy(grown, r.moreNormals, static_cast<std::size_t>(count) * sizeof(RNormal));
    delete[] r.moreNormals;
    r.moreNormals = grown;
  }
  r.moreNormals[count] = entry;
  SetNormalCount(r, count + 1);
}

// A list left with one entry goes back inline.
void CollapseIfSingle(RVertex& r, int count) noexcept {
  SetNormalCount(r, count);
  if (count == 1 && r.moreNormals != nullptr) {
    r.firstNormal = r.moreNormals[0];
    delete[] r.moreNormals;
    r.moreNormals = nullptr;
  }
}

// Drops the normals of a vertex: no list, a zero inline normal, count 0.
void ClearNormals(RVertex& r, bool wholeRecord) noexcept {
  delete[] r.moreNormals;
  r.moreNormals = nullptr;
  if (wholeRecord) {
    r.firstNormal = RNormal{};
  } else {
    r.firstNormal.normal = Point3();
  }
  SetNormalCount(r, 0);
}

// Readies a vertex the build accumulates into: no normals, unless its normal
// was set explicitly. An explicit vertex that someone gave a list of several
// normals keeps them in a list of the room ListRoom implies, so that the
// rules may append to it.
void PrepareForBuild(RVertex& r) {
  if (!(r.flags & RVertexSpecifiedNormal)) {
    ClearNormals(r, true);
    return;
  }
  const int count = r.NormalCount();
  if (count >= 2 && r.moreNormals != nullptr) {
    RNormal* list = new RNormal[ListRoom(count)]();
    std::memcpy(list, r.moreNormals, static_cast<std::size_t>(count) * sizeof(RNormal));
    delete[] r.moreNormals;
    r.moreNormals = list;
  }
}

inline bool Shares(DWORD groups, DWORD mask) noexcept { return (groups & mask) != 0; }

// What both rules do with a vertex of `count` normals that has none (the
// contribution becomes its first normal) or whose single normal was set
// explicitly (that normal only takes the face's material). False for any
// other vertex, which the rule itself handles.
bool AccumulateIntoFirst(RVertex& r, int count, const Point3& c, DWORD g, USHORT mtl) noexcept {
  if (count == 0) {
    r.firstNormal = MakeNormal(c, g, mtl);
    SetNormalCount(r, 1);
    return true;
  }
  if (count == 1 && (r.flags & RVertexSpecifiedNormal)) {
    r.firstNormal.materialId = mtl;
    return true;
  }
  return false;
}

// Rule A, smoothing groups only: one normal per smoothing cluster.
void AccumulateByGroups(RVertex& r, const Point3& c, DWORD g, USHORT mtl) {
  const int count = r.NormalCount();
  if (AccumulateIntoFirst(r, count, c, g, mtl)) return;
  if (count == 1) {
    if (Shares(r.firstNormal.smoothGroups, g)) {
      r.firstNormal.normal += c;
      r.firstNormal.smoothGroups |= g;
    } else if (g != 0) {
      StartList(r, MakeNormal(c, g, 0));
    }
    return;
  }

  RNormal* e = r.moreNormals;
  if (e == nullptr) return;  // a count the list does not back: nothing to add to
  int n = count;
  int target = -1;
  int firstFolded = -1;
  DWORD merged = 0;
  for (int i = 0; i < n; ++i) {
    if (!Shares(e[i].smoothGroups, g)) continue;
    if (target < 0) {
      target = i;
      merged = e[i].smoothGroups;
      continue;
    }
    e[target].normal += e[i].normal;
    e[target].smoothGroups |= e[i].smoothGroups;
    merged |= e[i].smoothGroups;
    if (firstFolded < 0) firstFolded = i;
  }
  if (firstFolded >= 0) {
    int w = firstFolded;
    for (int i = firstFolded; i < n; ++i) {
      if (!Shares(e[i].smoothGroups, merged)) e[w++] = e[i];
    }
    n = w;
    SetNormalCount(r, n);
  }
  if (target < 0) {
    if (g != 0) AppendToList(r, n, MakeNormal(c, g, 0));
    return;
  }
  e[target].normal += c;
  e[target].smoothGroups |= g;
  CollapseIfSingle(r, n);
}

// Rule B, smoothing groups and materials: one normal per smoothing cluster
// and material id, every entry of a cluster holding the same vector.
void AccumulateByGroupsAndMaterial(RVertex& r, const Point3& c, DWORD g, USHORT mtl) {
  const int count = r.NormalCount();
  if (AccumulateIntoFirst(r, count, c, g, mtl)) return;
  if (count == 1) {
    if (!Shares(r.firstNormal.smoothGroups, g)) {
      if (g != 0) StartList(r, MakeNormal(c, g, mtl));
    } else {
      r.firstNormal.normal += c;
      r.firstNormal.smoothGroups |= g;
      if (r.firstNormal.materialId != mtl) {
        RNormal other = r.firstNormal;
        other.materialId = mtl;
        StartList(r, other);
      }
    }
    return;
  }

  RNormal* e = r.moreNormals;
  if (e == nullptr) return;
  int n = count;
  int target = -1;
  bool folded = false;
  DWORD merged = 0;
  for (int i = 0; i < n; ++i) {
    if (!Shares(e[i].smoothGroups, g)) continue;
    if (target < 0) {
      target = i;
      merged = e[i].smoothGroups;
      continue;
    }
    if (Shares(e[i].smoothGroups, merged)) continue;  // already of t's cluster
    e[target].normal += e[i].normal;
    e[target].smoothGroups |= e[i].smoothGroups;
    merged |= e[i].smoothGroups;
    folded = true;
  }
  if (folded) {
    // The clusters joined: their entries take t's vector, one per material.
    USHORT kept[RVertexMaxNormals];
    int numKept = 0;
    kept[numKept++] = e[target].materialId;
    int w = target + 1;
    for (int i = target + 1; i < n; ++i) {
      if (Shares(e[i].smoothGroups, merged)) {
        const USHORT id = e[i].materialId;
        if (std::find(kept, kept + numKept, id) != kept + numKept) continue;
        kept[numKept++] = id;
        e[i].normal = e[target].normal;
        e[i].smoothGroups = e[target].smoothGroups;
      }
      e[w++] = e[i];
    }
    n = w;
    SetNormalCount(r, n);
  }
  bool hasMaterial = false;
  for (int i = 0; i < n; ++i) {
    if (!Shares(e[i].smoothGroups, g)) continue;
    e[i].normal += c;
    e[i].smoothGroups |= g;
    if (e[i].materialId == mtl) hasMaterial = true;
  }
  if (!hasMaterial) {
    RNormal entry = target < 0 ? MakeNormal(c, g, mtl) : e[target];
    entry.materialId = mtl;
    AppendToList(r, n, entry);
    return;
  }
  CollapseIfSingle(r, n);
}

// ---- passes -------------------------------------------------------------------------

// Items per block of the parallel passes: enough work for a block that
// handing it to another thread pays, so a small mesh is built on the calling
// thread alone.
constexpr int kFaceGrain = 4096;
constexpr int kVertexGrain = 2048;

// The corner's vertex when it names one of the mesh's `numVerts` vertices;
// -1 otherwise (such corners are skipped by every pass).
inline int CornerVertex(const Face& face, int k, int numVerts) noexcept {
  const DWORD v = face.v[k];
  return v < static_cast<DWORD>(numVerts) ? static_cast<int>(v) : -1;
}

// Sorts `list` and drops repeated entries.
void SortUnique(std::vector<int>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The normal of face f from the mesh's vertices, or false when a corner
// names no vertex (the face then keeps its previous normal).
inline bool ComputeFaceNormal(const Face& face, const Point3* verts, int numVerts, Point3& out) {
  const int a = CornerVertex(face, 0, numVerts);
  const int b = CornerVertex(face, 1, numVerts);
  const int c = CornerVertex(face, 2, numVerts);
  if (a < 0 || b < 0 || c < 0) return false;
  out = TriangleNormal(verts[a], verts[b], verts[c]);
  return true;
}

// The three interior angles of `face`, in corner order; zero for a face with
// a corner that names no vertex (its valid corners then add nothing).
inline void ComputeFaceAngles(const Face& face, const Point3* verts, int numVerts, float* out) {
  const int a = CornerVertex(face, 0, numVerts);
  const int b = CornerVertex(face, 1, numVerts);
  const int c = CornerVertex(face, 2, numVerts);
  if (a < 0 || b < 0 || c < 0) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const Point3 e0 = EdgeDirection(verts[a], verts[b]);
  const Point3 e1 = EdgeDirection(verts[b], verts[c]);
  const Point3 e2 = EdgeDirection(verts[c], verts[a]);
  const float a0 = CornerAngle(e2, e0);
  const float a1 = CornerAngle(e0, e1);
  out[0] = a0;
  out[1] = a1;
  out[2] = 3.1415927f - (a0 + a1);
}

// Brings the accumulated normals of `r` to unit length; a vertex no face
// reached gets one zero normal.
inline void FinishVertex(RVertex& r) {
  const int count = r.NormalCount();
  if (count == 0) {
    r.firstNormal.normal = Point3();
    SetNormalCount(r, 1);
  } else if (count == 1) {
    r.firstNormal.normal = UnitVector(r.firstNormal.normal);
  } else if (r.moreNormals != nullptr) {
    for (int i = 0; i < count; ++i) r.moreNormals[i].normal = UnitVector(r.moreNormals[i].normal);
  }
}

}  // namespace

// ---- RVertex ----------------------------------------------------------------------

RVertex::RVertex(const RVertex& other)
    : flags(other.flags), firstNormal(other.firstNormal) {
  std::memcpy(windowPos, other.windowPos, sizeof windowPos);
  if (other.moreNormals != nullptr && other.NormalCount() >= 2) {
    moreNormals = CopyList(other.moreNormals, other.NormalCount());
  }
}

RVertex& RVertex::operator=(const RVertex& other) {
  if (this == &other) return *this;
  RNormal* list = nullptr;
  if (other.moreNormals != nullptr && other.NormalCount() >= 2) list = CopyList(other.moreNormals, other.NormalCount());
  delete[] moreNormals;
  moreNormals = list;
  flags = other.flags;
  std::memcpy(windowPos, other.windowPos, sizeof windowPos);
  firstNormal = other.firstNormal;
  return *this;
}

RVertex::~RVertex() { delete[] moreNormals; }

RNormal* RVertex::Normal(int i) noexcept {
  const int count = NormalCount();
  if (count < 2) return i == 0 ? &firstNormal : nullptr;
  if (i < 0 || i >= count || moreNormals == nullptr) return nullptr;
  return moreNormals + i;
}

const RNormal* RVertex::Normal(int i) const noexcept { return const_cast<RVertex*>(this)->Normal(i); }

// ---- INormalDataGenerator -----------------------------------------------------------

INormalDataGenerator::~INormalDataGenerator() = default;

// ---- DefaultMeshNormalDataGenerator -----------------------------------------------
//
// Besides the dirty sets of the interface, the generator keeps the faces and
// vertices marked one by one as lists, with flags for "every one": a rebuild
// after a few vertices moved then visits only those and the faces around
// them (through the corners of each vertex, listed once per topology)
// instead of every face. Results are the same floats as the passes over
// everything: each vertex takes its faces' contributions in face order
// either way. The lists are trusted only while they account for every dirty
// bit; when someone set bits directly, the passes fall back to visiting
// everything and testing each bit.

DefaultMeshNormalDataGenerator::DefaultMeshNormalDataGenerator(Mesh* mesh) : ownerMesh(mesh) {}

DefaultMeshNormalDataGenerator::~DefaultMeshNormalDataGenerator() {
  FreeArray(faceNormals);
  delete[] renderVerts;
  FreeArray(cornerAngles);
  delete corners_;
}

void DefaultMeshNormalDataGenerator::InvalidateAll(int mode) {
  buildMode = mode;
  faceDirty.SetAll();
  renderVertDirty.SetAll();
  allFacesDirty_ = allVertsDirty_ = true;
  dirtyFaces_.clear();
  dirtyVerts_.clear();
}

const VornMeshDetail::VertexCorners* DefaultMeshNormalDataGenerator::CornersByVertex() {
  const Mesh* mesh = ownerMesh;
  if (mesh == nullptr) return nullptr;
  const Face* faces = mesh->faces;
  const int nf = faces != nullptr ? static_cast<int>(mesh->numFaces) : 0;
  const int nv = mesh->numVerts;
  if (corners_ == nullptr) corners_ = new VornMeshDetail::VertexCorners;
  if (!corners_->Describes(faces, nf, nv)) corners_->Build(faces, nf, nv);
  return corners_;
}

void DefaultMeshNormalDataGenerator::GeometryChanged(bool facesToo) {
  if (facesToo && corners_ != nullptr) corners_->Clear();
  faceDirty.SetAll();
  allFacesDirty_ = true;
  dirtyFaces_.clear();
  anglesCurrent_ = false;
}

void DefaultMeshNormalDataGenerator::BuildFaceNormals() {
  Mesh* mesh = ownerMesh;
  if (mesh == nullptr || mesh->faces == nullptr || mesh->verts == nullptr) return;
  // Follow the mesh's face count: an array of another size (a count change
  // nobody told us of) would make the loop read past the faces.
  if (numFaceNormals != mesh->numFaces) AllocFaceNormals(mesh->numFaces);
  if (faceNormals == nullptr) return;

  Face* faces = mesh->faces;
  const Point3* verts = mesh->verts;
  const int numVerts = mesh->numVerts;
  const int count = numFaceNormals;
  Point3* out = faceNormals;
  // The face bit written below is also the legacy display's back-face bit.
  mesh->meshFlags &= ~MeshFlagFaceBacksValid;

  const bool all = (mesh->meshFlags & MeshFlagRenderNormalsInvalid) != 0 || allFacesDirty_;
  // The faces to recompute when not all: those marked one by one and those
  // around a vertex marked invalid (Mesh::isFaceCacheInvalid), found through
  // the corners of the marked vertices.
  bool listed = !all && faceDirty.NumberSet() == static_cast<int>(dirtyFaces_.size()) && corners_ != nullptr &&
                corners_->Describes(faces, mesh->numFaces, numVerts);
  if (listed) {
    scratch_.clear();
    if (!vertexFlagsClear_) AppendMarkedVertices(mesh->vertFlags, numVerts, scratch_);
    for (int v : scratch_)
      for (const int* c = corners_->Begin(v); c != corners_->End(v); ++c) dirtyFaces_.push_back(*c / 3);
    SortUnique(dirtyFaces_);
    // A list as long as a good part of the mesh is cheaper as a pass.
    listed = static_cast<int>(dirtyFaces_.size()) <= count / 4;
  }

  if (listed) {
    for (int f : dirtyFaces_) {
      if (f >= count) continue;
      faces[f].flags |= FaceRebuildNormals;
      ComputeFaceNormal(faces[f], verts, numVerts, out[f]);
      flaggedFaces_.push_back(f);
    }
    // Builds of face normals without a vertex build in between: past the
    // face count, clearing every mark is the cheaper record.
    if (static_cast<int>(flaggedFaces_.size()) > count) {
      flaggedFaces_.clear();
      flaggedAllFaces_ = true;
    }
  } else {
    const BitArray& dirty = faceDirty;
    ParallelBlocks(count, kFaceGrain, [&](int begin, int end) {
      for (int f = begin; f < end; ++f) {
        if (!all && !dirty[f] && !mesh->isFaceCacheInvalid(f)) continue;
        faces[f].flags |= FaceRebuildNormals;
        ComputeFaceNormal(faces[f], verts, numVerts, out[f]);
      }
    });
    // Which faces the pass marked is not listed: the vertex build clears
    // the mark on every face.
    flaggedAllFaces_ = true;
  }
  faceDirty.ClearAll();
  dirtyFaces_.clear();
  allFacesDirty_ = false;
}

Point3* DefaultMeshNormalDataGenerator::GetFaceNormal(int face) {
  if (face < 0 || face >= numFaceNormals || faceNormals == nullptr) return nullptr;
  return faceNormals + face;
}

void DefaultMeshNormalDataGenerator::CopyFaceNormals(Point3* destination) {
  if (destination == nullptr || faceNormals == nullptr || numFaceNormals < 1) return;
  std::memcpy(destination, faceNormals, static_cast<std::size_t>(numFaceNormals) * sizeof(Point3));
}

void DefaultMeshNormalDataGenerator::ComputeCornerAngles(const std::vector<int>* onlyFaces) {
  Mesh* mesh = ownerMesh;
  const int numFaces = mesh->faces != nullptr ? static_cast<int>(mesh->numFaces) : 0;
  if (cornerAngles != nullptr && cornerAngleFaces_ != numFaces) {
    FreeArray(cornerAngles);
    cornerAngles = nullptr;
    cornerAngleFaces_ = 0;
    anglesCurrent_ = false;
  }
  if (numFaces < 1 || mesh->verts == nullptr) return;
  if (cornerAngles == nullptr) {
    cornerAngles = AllocZeroedArray<float>(3 * numFaces);
    cornerAngleFaces_ = numFaces;
  }

  const Face* faces = mesh->faces;
  const Point3* verts = mesh->verts;
  const int numVerts = mesh->numVerts;
  const int recompute = std::min(numFaces, numFaceNormals);
  float* angles = cornerAngles;
  // Only the listed faces changed since every angle was last computed.
  if (onlyFaces != nullptr && anglesCurrent_) {
    for (int f : *onlyFaces)
      if (f < recompute) ComputeFaceAngles(faces[f], verts, numVerts, angles + 3 * static_cast<std::size_t>(f));
    return;
  }
  ParallelBlocks(recompute, kFaceGrain, [&](int begin, int end) {
    for (int f = begin; f < end; ++f) ComputeFaceAngles(faces[f], verts, numVerts, angles + 3 * static_cast<std::size_t>(f));
  });
  anglesCurrent_ = true;
}

void DefaultMeshNormalDataGenerator::BuildVertexNormals() {
  Mesh* mesh = ownerMesh;
  if (mesh == nullptr) return;
  const int numVerts = mesh->numVerts;
  if (numRenderVerts != numVerts) AllocRVerts(numVerts);
  const int numRV = std::min(numRenderVerts, numVerts);
  RVertex* rv = renderVerts;
  Face* faces = mesh->faces;
  const int numFaces = faces != nullptr ? static_cast<int>(mesh->numFaces) : 0;
  mesh->meshFlags &= ~MeshFlagFaceBacksValid;

  // The participating vertices: every one, or those marked one by one and
  // those whose vertex flag is set.
  const bool everyVertex = (mesh->meshFlags & MeshFlagRenderNormalsInvalid) != 0 || allVertsDirty_ ||
                           renderVertDirty.NumberSet() != static_cast<int>(dirtyVerts_.size());
  if (!everyVertex) {
    if (!vertexFlagsClear_) AppendMarkedVertices(mesh->vertFlags, numRV, dirtyVerts_);
    SortUnique(dirtyVerts_);
    while (!dirtyVerts_.empty() && dirtyVerts_.back() >= numRV) dirtyVerts_.pop_back();
  }
  const VornMeshDetail::VertexCorners* corners = numRV > 0 ? CornersByVertex() : nullptr;

  const bool useAngles = GetVertexNormalsControl()->GetUseFaceAngles();
  if (useAngles) {
    // After a local change only the faces around the participants (and the
    // faces recomputed since) can have other angles.
    if (!everyVertex && corners != nullptr) {
      scratch_.assign(flaggedFaces_.begin(), flaggedFaces_.end());
      for (int v : dirtyVerts_)
        for (const int* c = corners->Begin(v); c != corners->End(v); ++c) scratch_.push_back(*c / 3);
      SortUnique(scratch_);
      ComputeCornerAngles(&scratch_);
    } else {
      ComputeCornerAngles(nullptr);
    }
  } else {
    // Positions may move while the angles are not kept up to date.
    anglesCurrent_ = false;
  }
  const float* angles = useAngles ? cornerAngles : nullptr;
  const int angleFaces = angles != nullptr ? cornerAngleFaces_ : 0;

  const bool byGroupsOnly = buildMode == NormalBuildGroupsOnly;
  const Point3* normals = faceNormals;
  const int numNormals = numFaceNormals;
  // One vertex: reset unless explicit, every corner naming it in face
  // order, then unit length. Touches only this vertex's record.
  //
  // Most vertices end with one normal: while the faces met so far join one
  // cluster (and, for rule B, one material), the sum is kept in registers
  // exactly as the rules would keep it in firstNormal; the first face that
  // does not join hands the sum to the record and the rules take over.
  auto build = [&](int v) {
    RVertex& r = rv[v];
    PrepareForBuild(r);
    const int* c = corners != nullptr ? corners->Begin(v) : nullptr;
    const int* end = corners != nullptr ? corners->End(v) : nullptr;
    auto contributionOf = [&](int corner) {
      const int f = corner / 3;
      const Point3 n = f < numNormals ? normals[f] : Point3();
      const float weight = f < angleFaces ? angles[corner] : 1.0f;
      return n * weight;
    };
    if (c != end && !(r.flags & RVertexSpecifiedNormal)) {
      // The record is empty after PrepareForBuild: the first face starts the
      // cluster.
      const Face& first = faces[*c / 3];
      Point3 sum = contributionOf(*c);
      DWORD groups = first.smGroup;
      const USHORT mtl = static_cast<USHORT>(first.flags >> FaceMatIdShift);
      for (++c; c != end; ++c) {
        const Face& face = faces[*c / 3];
        const DWORD g = face.smGroup;
        if ((groups & g) != 0) {
          if (!byGroupsOnly && static_cast<USHORT>(face.flags >> FaceMatIdShift) != mtl) break;
          sum += contributionOf(*c);
          groups |= g;
        } else if (g != 0) {
          break;
        }
        // A face of no group at a vertex that has a normal adds nothing.
      }
      // Field by field: a record built aside and copied in would be read back
      // from the stack in one piece before its parts were all stored.
      r.firstNormal.normal = sum;
      r.firstNormal.smoothGroups = groups;
      r.firstNormal.materialId = mtl;
      r.firstNormal.displayData = Point3();
      SetNormalCount(r, 1);
    }
    for (; c != end; ++c) {
      const Face& face = faces[*c / 3];
      const USHORT mtl = static_cast<USHORT>(face.flags >> FaceMatIdShift);
      const Point3 contribution = contributionOf(*c);
      if (byGroupsOnly) {
        AccumulateByGroups(r, contribution, face.smGroup, mtl);
      } else {
        AccumulateByGroupsAndMaterial(r, contribution, face.smGroup, mtl);
      }
    }
    FinishVertex(r);
  };

  if (everyVertex) {
    ParallelBlocks(numRV, kVertexGrain, [&](int begin, int end) {
      for (int v = begin; v < end; ++v) build(v);
    });
  } else {
    const int* list = dirtyVerts_.data();
    ParallelBlocks(static_cast<int>(dirtyVerts_.size()), kVertexGrain, [&](int begin, int end) {
      for (int i = begin; i < end; ++i) build(list[i]);
    });
  }

  // The rebuild marks that the face normals set are consumed.
  if (flaggedAllFaces_ || everyVertex) {
    ParallelBlocks(numFaces, kFaceGrain, [faces](int begin, int end) {
      for (int f = begin; f < end; ++f) faces[f].flags &= ~FaceRebuildNormals;
    });
  } else {
    for (int f : flaggedFaces_)
      if (f < numFaces) faces[f].flags &= ~FaceRebuildNormals;
  }
  flaggedFaces_.clear();
  flaggedAllFaces_ = false;
  renderVertDirty.ClearAll();
  dirtyVerts_.clear();
  allVertsDirty_ = false;
}

RVertex* DefaultMeshNormalDataGenerator::GetRVertex(int vertex) {
  if (vertex < 0 || vertex >= numRenderVerts || renderVerts == nullptr) return nullptr;
  return renderVerts + vertex;
}

void DefaultMeshNormalDataGenerator::CopyRVerts(RVertex* destination) {
  if (destination == nullptr) return;
  for (int i = 0; i < numRenderVerts; ++i) destination[i] = renderVerts[i];
}

void DefaultMeshNormalDataGenerator::SetMarks(const BitArray& set) {
  if (set.GetSize() == marks.GetSize()) marks = set;
}

void DefaultMeshNormalDataGenerator::SetMark(int vertex) { marks.Set(vertex); }

void DefaultMeshNormalDataGenerator::ClearMarks() { marks.ClearAll(); }

void DefaultMeshNormalDataGenerator::InvalidateRVertex(int vertex) {
  if (vertex < 0 || vertex >= numRenderVerts || renderVerts == nullptr) return;
  if (!allVertsDirty_ && !renderVertDirty[vertex]) dirtyVerts_.push_back(vertex);
  renderVertDirty.Set(vertex);
  RVertex& r = renderVerts[vertex];
  if (!(r.flags & RVertexSpecifiedNormal)) ClearNormals(r, false);
}

void DefaultMeshNormalDataGenerator::InvalidateFaceNormal(int face) {
  if (face < 0 || face >= numFaceNormals) return;
  if (!allFacesDirty_ && !faceDirty[face]) dirtyFaces_.push_back(face);
  faceDirty.Set(face);
}

void DefaultMeshNormalDataGenerator::AllocFaceNormals(int count) {
  if (faceNormals != nullptr && numFaceNormals == count) return;
  Point3* fresh = AllocZeroedArray<Point3>(count);
  BitArray dirtyBits;
  try {
    dirtyBits.SetSize(fresh != nullptr ? count : 0);
  } catch (...) {
    FreeArray(fresh);
    throw;
  }
  dirtyBits.SetAll();
  FreeArray(faceNormals);
  faceNormals = fresh;
  numFaceNormals = fresh != nullptr ? count : 0;
  faceDirty = std::move(dirtyBits);
  allFacesDirty_ = true;
  dirtyFaces_.clear();
}

void DefaultMeshNormalDataGenerator::AllocRVerts(int count) {
  if (renderVerts != nullptr && numRenderVerts == count) return;
  // The mesh frees the render vertices whenever its vertex count changes; an
  // array of another size here means it did not, and must not be indexed
  // with the new count.
  if (renderVerts != nullptr) FreeRVerts();
  if (count < 1) return;
  RVertex* fresh = new RVertex[count];
  BitArray dirtyBits, markBits;
  try {
    dirtyBits.SetSize(count);
    markBits.SetSize(count);
  } catch (...) {
    delete[] fresh;
    throw;
  }
  dirtyBits.SetAll();
  renderVerts = fresh;
  numRenderVerts = count;
  renderVertDirty = std::move(dirtyBits);
  marks = std::move(markBits);
  allVertsDirty_ = true;
  dirtyVerts_.clear();
}

void DefaultMeshNormalDataGenerator::FreeFaceNormals() {
  numFaceNormals = 0;
  FreeArray(faceNormals);
  faceNormals = nullptr;
  faceDirty.SetSize(0);
  allFacesDirty_ = false;
  dirtyFaces_.clear();
}

void DefaultMeshNormalDataGenerator::FreeRVerts() {
  numRenderVerts = 0;
  FreeArray(cornerAngles);
  cornerAngles = nullptr;
  cornerAngleFaces_ = 0;
  anglesCurrent_ = false;
  delete[] renderVerts;
  renderVerts = nullptr;
  renderVertDirty.SetSize(0);
  marks.SetSize(0);
  allVertsDirty_ = false;
  dirtyVerts_.clear();
}

bool DefaultMeshNormalDataGenerator::HasSpecifiedRVertex() {
  for (int i = 0; i < numRenderVerts; ++i) {
    if (renderVerts[i].flags & RVertexSpecifiedNormal) return true;
  }
  return false;
}

// ---- VertexNormalsControl -----------------------------------------------------------

VertexNormalsCallback::~VertexNormalsCallback() = default;

bool VertexNormalsControl::IsRegistered(const VertexNormalsCallback* callback) const {
  std::lock_guard<std::mutex> hold(callbacksLock_);
  for (int i = 0; i < callbacks.Count(); ++i) {
    if (callbacks[i] == callback) return true;
  }
  return false;
}

void VertexNormalsControl::SetUseFaceAngles(bool value) {
  useFaceAngles.store(value, std::memory_order_relaxed);
  // Walk a snapshot and tell each entry only while it is still registered:
  // a callback may change the list, which must not be walked while it does.
  Tab<VertexNormalsCallback*> snapshot;
  {
    std::lock_guard<std::mutex> hold(callbacksLock_);
    snapshot = callbacks;
  }
  for (int i = 0; i < snapshot.Count(); ++i) {
    VertexNormalsCallback* callback = snapshot[i];
    if (IsRegistered(callback)) callback->UseFaceAnglesChanged(value);
  }
}

void VertexNormalsControl::RegisterCallback(VertexNormalsCallback* callback) {
  if (callback == nullptr) return;
  std::lock_guard<std::mutex> hold(callbacksLock_);
  callbacks.Append(1, &callback, 4);
}

void VertexNormalsControl::UnregisterCallback(VertexNormalsCallback* callback) {
  std::lock_guard<std::mutex> hold(callbacksLock_);
  for (int i = callbacks.Count() - 1; i >= 0; --i) {
    if (callbacks[i] == callback) callbacks.Delete(i, 1);
  }
}

VertexNormalsControl* GetVertexNormalsControl() {
  static VertexNormalsControl control;
  return &control;
}

// ---- the host's generator registry ---------------------------------------------------

namespace VornSDK::NormalGeneratorRegistry {

namespace {
std::atomic<Factory> g_factory{nullptr};
}  // namespace

INormalDataGenerator* GeneratorForMesh(Mesh* mesh) {
  const Factory factory = g_factory.load(std::memory_order_acquire);
  return factory != nullptr ? factory(mesh) : nullptr;
}

Factory SetFactory(Factory factory) { return g_factory.exchange(factory, std::memory_order_acq_rel); }

}  // namespace VornSDK::NormalGeneratorRegistry
