// The library's normal-data generator, the render-vertex records, the
// corner-angle switch and the host's generator registry.
#include "normal_generator.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh.h"
#include "mesh/normal_math.h"
#include "mesh/record_arrays.h"
#include "thread_tools.h"

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::FreeArray;
using VornMeshDetail::CornerAngle;
using VornMeshDetail::EdgeDirection;
using VornMeshDetail::TriangleNormal;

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

// ---- parallel loops ---------------------------------------------------------------

// Threads for a loop over `items` items: the host's budget when it names one
// and this is not already a parallel region, else the runtime's own count.
// Passed as a num_threads clause so that the caller's OpenMP setting stays.
int LoopThreads(int items) {
  const int budget = VornSDK::PerformanceTools::ThreadTools::GetNumberOfThreads(1, items);
  if (budget > 0 && !omp_in_parallel()) return budget;
  return omp_get_max_threads();
}

// The corner's vertex when it names one of the mesh's `numVerts` vertices;
// -1 otherwise (such corners are skipped by every pass).
inline int CornerVertex(const Face& face, int k, int numVerts) noexcept {
  const DWORD v = face.v[k];
  return v < static_cast<DWORD>(numVerts) ? static_cast<int>(v) : -1;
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

DefaultMeshNormalDataGenerator::DefaultMeshNormalDataGenerator(Mesh* mesh) : ownerMesh(mesh) {}

DefaultMeshNormalDataGenerator::~DefaultMeshNormalDataGenerator() {
  FreeArray(faceNormals);
  delete[] renderVerts;
  FreeArray(cornerAngles);
}

void DefaultMeshNormalDataGenerator::InvalidateAll(int mode) {
  buildMode = mode;
  faceDirty.SetAll();
  renderVertDirty.SetAll();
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
  const bool all = (mesh->meshFlags & (MeshFlagRenderNormalsInvalid | MeshFlagPartialNormalUpdate)) != 0;
  const int count = numFaceNormals;
  Point3* out = faceNormals;
  const BitArray& dirty = faceDirty;
  // The face bit written below is also the legacy display's back-face bit.
  mesh->meshFlags &= ~MeshFlagFaceBacksValid;

  const int threads = LoopThreads(count);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int f = 0; f < count; ++f) {
    if (!all && !dirty[f] && !mesh->isFaceCacheInvalid(f)) continue;
    Face& face = faces[f];
    face.flags |= FaceRebuildNormals;
    const int a = CornerVertex(face, 0, numVerts);
    const int b = CornerVertex(face, 1, numVerts);
    const int c = CornerVertex(face, 2, numVerts);
    if (a < 0 || b < 0 || c < 0) continue;
    out[f] = TriangleNormal(verts[a], verts[b], verts[c]);
  }
  faceDirty.ClearAll();
}

Point3* DefaultMeshNormalDataGenerator::GetFaceNormal(int face) {
  if (face < 0 || face >= numFaceNormals || faceNormals == nullptr) return nullptr;
  return faceNormals + face;
}

void DefaultMeshNormalDataGenerator::CopyFaceNormals(Point3* destination) {
  if (destination == nullptr || faceNormals == nullptr || numFaceNormals < 1) return;
  std::memcpy(destination, faceNormals, static_cast<std::size_t>(numFaceNormals) * sizeof(Point3));
}

void DefaultMeshNormalDataGenerator::ComputeCornerAngles(int threads) {
  Mesh* mesh = ownerMesh;
  const int numFaces = mesh->faces != nullptr ? static_cast<int>(mesh->numFaces) : 0;
  if (cornerAngles != nullptr && cornerAngleFaces_ != numFaces) {
    FreeArray(cornerAngles);
    cornerAngles = nullptr;
    cornerAngleFaces_ = 0;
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
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int f = 0; f < numFaces; ++f) {
    if (f >= recompute) continue;
    float* out = angles + 3 * static_cast<std::size_t>(f);
    const Face& face = faces[f];
    const int a = CornerVertex(face, 0, numVerts);
    const int b = CornerVertex(face, 1, numVerts);
    const int c = CornerVertex(face, 2, numVerts);
    if (a < 0 || b < 0 || c < 0) {
      // Such a face has no normal of its own: its valid corners add nothing.
      out[0] = out[1] = out[2] = 0.0f;
      continue;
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
}

void DefaultMeshNormalDataGenerator::BuildVertexNormals() {
  Mesh* mesh = ownerMesh;
  if (mesh == nullptr) return;
  const int numVerts = mesh->numVerts;
  if (numRenderVerts != numVerts) AllocRVerts(numVerts);

  const int numFaces = mesh->faces != nullptr ? static_cast<int>(mesh->numFaces) : 0;
  const int threads = LoopThreads(numFaces);
  const bool useAngles = GetVertexNormalsControl()->GetUseFaceAngles();
  if (useAngles) ComputeCornerAngles(threads);
  const float* angles = useAngles ? cornerAngles : nullptr;
  const int angleFaces = angles != nullptr ? cornerAngleFaces_ : 0;

  const bool all = (mesh->meshFlags & MeshFlagRenderNormalsInvalid) != 0;
  const int32_t* vertFlags = mesh->vertFlags;
  const BitArray& dirty = renderVertDirty;
  const int numRV = std::min(numRenderVerts, numVerts);
  RVertex* rv = renderVerts;
  auto takesPart = [&](int v) {
    return all || (vertFlags != nullptr && (vertFlags[v] & VertFlagRenderNormalInvalid) != 0) || dirty[v] != 0;
  };

  // Start every participating vertex from nothing: the sums below would
  // otherwise add onto what the last build left (a full rebuild over kept
  // render vertices, or a change of build mode). Serial, as it may allocate.
  for (int v = 0; v < numRV; ++v) {
    if (takesPart(v)) PrepareForBuild(rv[v]);
  }

  // Serial: neighbouring faces add into the same render vertices, and a
  // fixed order keeps the sums independent of the thread count.
  mesh->meshFlags &= ~MeshFlagFaceBacksValid;
  Face* faces = mesh->faces;
  const bool byGroupsOnly = buildMode == 1;
  for (int f = 0; f < numFaces; ++f) {
    Face& face = faces[f];
    face.flags &= ~FaceRebuildNormals;
    const USHORT mtl = static_cast<USHORT>(face.flags >> FaceMatIdShift);
    const DWORD g = face.smGroup;
    const Point3 n = f < numFaceNormals ? faceNormals[f] : Point3();
    for (int k = 0; k < 3; ++k) {
      const int v = CornerVertex(face, k, numRV);
      if (v < 0 || !takesPart(v)) continue;
      const float weight = f < angleFaces ? angles[3 * static_cast<std::size_t>(f) + k] : 1.0f;
      const Point3 c = n * weight;
      if (byGroupsOnly) {
        AccumulateByGroups(rv[v], c, g, mtl);
      } else {
        AccumulateByGroupsAndMaterial(rv[v], c, g, mtl);
      }
    }
  }

#pragma omp parallel for schedule(static) num_threads(threads)
  for (int v = 0; v < numRV; ++v) {
    if (!takesPart(v)) continue;
    RVertex& r = rv[v];
    const int count = r.NormalCount();
    if (count == 0) {
      r.firstNormal.normal = Point3();
      SetNormalCount(r, 1);
    } else if (count == 1) {
      r.firstNormal.normal = r.firstNormal.normal.Normalize();
    } else if (r.moreNormals != nullptr) {
      for (int i = 0; i < count; ++i) r.moreNormals[i].normal = r.moreNormals[i].normal.Normalize();
    }
  }
  renderVertDirty.ClearAll();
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
  renderVertDirty.Set(vertex);
  RVertex& r = renderVerts[vertex];
  if (!(r.flags & RVertexSpecifiedNormal)) ClearNormals(r, false);
}

void DefaultMeshNormalDataGenerator::InvalidateFaceNormal(int face) {
  if (face >= 0 && face < numFaceNormals) faceDirty.Set(face);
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
}

void DefaultMeshNormalDataGenerator::FreeFaceNormals() {
  numFaceNormals = 0;
  FreeArray(faceNormals);
  faceNormals = nullptr;
  faceDirty.SetSize(0);
}

void DefaultMeshNormalDataGenerator::FreeRVerts() {
  numRenderVerts = 0;
  FreeArray(cornerAngles);
  cornerAngles = nullptr;
  cornerAngleFaces_ = 0;
  delete[] renderVerts;
  renderVerts = nullptr;
  renderVertDirty.SetSize(0);
  marks.SetSize(0);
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
