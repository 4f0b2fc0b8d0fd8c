// The render normals of a Mesh: finding its normal-data generator, the
// builders, the lazy check with its partial rebuild of moved vertices, the
// flat render-normal array of the legacy display, and the accessors of the
// generator's normals.
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/parallel_loops.h"
#include "mesh/record_arrays.h"
#include "mesh/vertex_corners.h"
#include "mesh_display.h"
#include "normal_generator.h"

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::FreeArrayAndNull;

namespace {

// Stand-ins handed out by the reference getters when the generator has
// nothing for an index. Callers may write through the reference (the legacy
// projection does, from several threads), so each thread has its own and it
// is reset on every hand-out: the next reader still sees zeros.
Point3& ZeroPoint() {
  thread_local Point3 placeholder;
  placeholder = Point3();
  return placeholder;
}

RVertex& ZeroRVertex() {
  thread_local RVertex placeholder;
  placeholder = RVertex();
  return placeholder;
}

// The build state recorded for the current corner-angle switch.
int CurrentNormalMode() {
  return GetVertexNormalsControl()->GetUseFaceAngles() ? RenderNormalModeAngleWeighted : RenderNormalModeUnweighted;
}

// Drops a pending per-vertex update that a full rebuild supersedes: every
// render normal is invalid anyway.
void DropSupersededUpdate(Mesh& mesh) {
  if ((mesh.meshFlags & MeshFlagPartialNormalUpdate) && (mesh.meshFlags & MeshFlagRenderNormalsInvalid)) {
    mesh.meshFlags &= ~MeshFlagPartialNormalUpdate;
  }
}

// Normals built under the other corner-angle setting are all stale, but
// nothing marks them: the generator rebuilds only what is marked. `builtMode`
// is the setting of the last completed build, kept apart from
// renderNormalMode, which a moved vertex clears. Both build entry points ask
// this first, so neither records the new setting over old normals.
void InvalidateNormalsOfAnotherMode(Mesh& mesh, int builtMode) {
  if (builtMode != RenderNormalModeNotBuilt && builtMode != CurrentNormalMode()) {
    mesh.meshFlags |= MeshFlagRenderNormalsInvalid;
    mesh.meshFlags &= ~MeshFlagPartialNormalUpdate;
  }
}

// How many entries `vertex` holds in the flat array (0 without a record).
inline int FlatCount(const RVertex* vertex) { return vertex != nullptr ? vertex->NormalCount() : 0; }

// Writes the normals of `vertex` from `out` on: its inline normal when it
// has fewer than two (a zero one without a record), else every list entry.
void WriteFlatNormals(const RVertex* vertex, Point3* out) {
  if (vertex == nullptr) {
    out[0] = Point3();
    return;
  }
  const int count = vertex->NormalCount();
  if (count < 2) {
    out[0] = vertex->firstNormal.normal;
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = vertex->moreNormals != nullptr ? vertex->moreNormals[i].normal : Point3();
}

}  // namespace

// ---- the generator ----------------------------------------------------------------

INormalDataGenerator* Mesh::GetNormalDataGenerator() {
  if (normalGenerator != nullptr) return normalGenerator;
  INormalDataGenerator* generator = VornSDK::NormalGeneratorRegistry::GeneratorForMesh(this);
  if (generator == nullptr) generator = new DefaultMeshNormalDataGenerator(this);
  SetNormalDataGenerator(generator);
  return normalGenerator;
}

void Mesh::SetNormalDataGenerator(INormalDataGenerator* generator) {
  if (generator == normalGenerator) return;
  delete normalGenerator;
  normalGenerator = generator;
}

// ---- builders ---------------------------------------------------------------------

void Mesh::buildFaceNormals() {
  if (numFaces == 0) return;
  INormalDataGenerator* gen = GetNormalDataGenerator();
  if (gen->GetFaceNormal(0) == nullptr) {
    gen->AllocFaceNormals(numFaces);
    meshFlags |= MeshFlagRenderNormalsInvalid;
  }
  if (gen->GetFaceNormal(0) != nullptr) {
    gen->BuildFaceNormals();
    meshFlags &= ~MeshFlagFaceNormalsInvalid;
  }
}

void Mesh::prepareRenderNormals() {
  INormalDataGenerator* gen = GetNormalDataGenerator();
  gen->AllocRVerts(numVerts);
  if (numVerts > 0 && gen->GetRVertex(0) == nullptr) return;
  if (gen->GetFaceNormal(0) == nullptr || (meshFlags & MeshFlagFaceNormalsInvalid)) buildFaceNormals();
}

void Mesh::FinishNormalBuild() {
  auto* display = dynamic_cast<VornGraphics::IMeshInternal*>(GetInterface(MESH_DISPLAY_INTERFACE_ID));
  if (display != nullptr && !display->legacyNormals) {
    display->BuildNormalIndexOffsets();
    // The flat array is not kept in step on this path, and the offsets just
    // changed numFlatNormals under it: dropped, it is rebuilt whole by the
    // next flat build instead of being refreshed or overrun.
    FreeArrayAndNull(flatNormals);
  } else {
    BuildFlatRenderNormals();
  }
}

void Mesh::RunNormalBuild() {
  DropSupersededUpdate(*this);
  const int mode = CurrentNormalMode();
  prepareRenderNormals();
  GetNormalDataGenerator()->BuildVertexNormals();
  FinishNormalBuild();
  renderNormalMode = mode;
  builtNormalMode_ = mode;
  meshFlags &= ~(MeshFlagRenderNormalsInvalid | MeshFlagPartialNormalUpdate);
}

namespace {

// Whether a pending per-vertex update can be taken in part: the render
// vertices and face normals it refreshes exist, and so does what the index
// step refreshes (the display's offsets, or the flat array).
bool PartialRebuildPossible(Mesh& mesh, INormalDataGenerator* gen) {
  if (!(mesh.meshFlags & MeshFlagPartialNormalUpdate)) return false;
  if (gen->GetRVertex(0) == nullptr || gen->GetFaceNormal(0) == nullptr) return false;
  auto* display = dynamic_cast<VornGraphics::IMeshInternal*>(mesh.GetInterface(MESH_DISPLAY_INTERFACE_ID));
  const bool offsetsPath = display != nullptr && !display->legacyNormals;
  return offsetsPath || mesh.flatNormals != nullptr;
}

// The moved vertices (those whose VertFlagRenderNormalInvalid is set), the
// faces around them, and the vertices of those faces: what a partial rebuild
// recomputes.
struct MovedVertices {
  // The faces with a moved vertex, ascending.
  std::vector<int> faces;
  // The moved vertices and every vertex of those faces, ascending.
  std::vector<int> verts;
};

// Gathers the moved vertices of `mesh` and their neighbours, changing
// nothing. The faces of the moved vertices are found through the
// generator's corner lists when it keeps them, else by a pass over the faces.
MovedVertices GatherMovedVertices(const Mesh& mesh, INormalDataGenerator* gen) {
  MovedVertices out;
  const int nv = mesh.numVerts;
  const int nf = mesh.faces != nullptr ? static_cast<int>(mesh.numFaces) : 0;
  const int32_t* flags = mesh.vertFlags;
  const Face* faces = mesh.faces;
  if (flags == nullptr) return out;

  std::vector<int> moved;
  VornMeshDetail::AppendMarkedVertices(flags, nv, moved);
  auto* own = dynamic_cast<DefaultMeshNormalDataGenerator*>(gen);
  const VornMeshDetail::VertexCorners* corners = own != nullptr ? own->CornersByVertex() : nullptr;
  if (corners != nullptr) {
    for (int v : moved)
      for (const int* c = corners->Begin(v); c != corners->End(v); ++c) out.faces.push_back(*c / 3);
    std::sort(out.faces.begin(), out.faces.end());
    out.faces.erase(std::unique(out.faces.begin(), out.faces.end()), out.faces.end());
  } else {
    for (int f = 0; f < nf; ++f) {
      bool touches = false;
      for (DWORD v : faces[f].v) touches |= v < static_cast<DWORD>(nv) && (flags[v] & VertFlagRenderNormalInvalid) != 0;
      if (touches) out.faces.push_back(f);
    }
  }
  out.verts = std::move(moved);
  for (int f : out.faces)
    for (DWORD v : faces[f].v)
      if (v < static_cast<DWORD>(nv)) out.verts.push_back(static_cast<int>(v));
  std::sort(out.verts.begin(), out.verts.end());
  out.verts.erase(std::unique(out.verts.begin(), out.verts.end()), out.verts.end());
  return out;
}

// Takes in a pending per-vertex update: the gathered faces are listed in
// rebuiltFaces and marked for a new normal, the gathered vertices are listed
// in rebuiltVerts, and each of them loses its flag and is marked for
// rebuilding. Answers whether any vertex was listed.
bool MarkMovedVerticesAndNeighbours(Mesh& mesh, INormalDataGenerator* gen) {
  const int nf = mesh.faces != nullptr ? static_cast<int>(mesh.numFaces) : 0;
  mesh.rebuiltFaces.ZeroCount();
  mesh.rebuiltFaceMarks.SetSize(nf);
  mesh.rebuiltFaceMarks.ClearAll();
  mesh.rebuiltVerts.ZeroCount();
  // Everything is gathered, and the lists sized, before any mark is
  // consumed: running out of memory half-way must not lose marks of
  // vertices not yet listed.
  const MovedVertices moved = GatherMovedVertices(mesh, gen);
  const int numFaceList = static_cast<int>(moved.faces.size());
  const int numVertList = static_cast<int>(moved.verts.size());
  if (numFaceList > mesh.rebuiltFaces.Capacity()) mesh.rebuiltFaces.Resize(numFaceList);
  if (numVertList > mesh.rebuiltVerts.Capacity()) mesh.rebuiltVerts.Resize(numVertList);

  if (numFaceList > 0) mesh.rebuiltFaces.Append(numFaceList, moved.faces.data());
  for (int f : moved.faces) {
    mesh.rebuiltFaceMarks.Set(f);
    gen->InvalidateFaceNormal(f);
  }
  if (numVertList > 0) mesh.rebuiltVerts.Append(numVertList, moved.verts.data());
  int32_t* flags = mesh.vertFlags;
  for (int v : moved.verts) {
    flags[v] &= ~VertFlagRenderNormalInvalid;
    gen->InvalidateRVertex(v);
  }
  return numVertList > 0;
}

// While it lives, the mesh's own generator is told that the vertex flags
// hold no rebuild mark (the marking above consumed them all), so that its
// builds need not read the flags again.
class VertexFlagsClearWhile {
 public:
  explicit VertexFlagsClearWhile(INormalDataGenerator* gen)
      : own_(dynamic_cast<DefaultMeshNormalDataGenerator*>(gen)) {
    if (own_ != nullptr) own_->SetVertexFlagsClear(true);
  }
  ~VertexFlagsClearWhile() {
    if (own_ != nullptr) own_->SetVertexFlagsClear(false);
  }
  VertexFlagsClearWhile(const VertexFlagsClearWhile&) = delete;
  VertexFlagsClearWhile& operator=(const VertexFlagsClearWhile&) = delete;

 private:
  DefaultMeshNormalDataGenerator* own_;
};

// Decides how a build takes in a pending per-vertex update: in part when
// what the partial path refreshes exists and the moved vertices could be
// marked (answers true; MarkMovedVerticesAndNeighbours has run), else by a
// full rebuild (MeshFlagRenderNormalsInvalid is set), since without the
// marking the moved vertices' neighbours would keep their old normals. A
// marking that finds nothing while an update is pending means a build that
// stopped part-way (out of memory) consumed the marks: which render vertices
// are stale is unknown, so everything is rebuilt. False, changing nothing,
// when no update is pending.
bool TakeInPendingUpdate(Mesh& mesh, INormalDataGenerator* gen) {
  if (!(mesh.meshFlags & MeshFlagPartialNormalUpdate)) return false;
  if (PartialRebuildPossible(mesh, gen) && MarkMovedVerticesAndNeighbours(mesh, gen)) return true;
  mesh.meshFlags |= MeshFlagRenderNormalsInvalid;
  return false;
}

}  // namespace

void Mesh::buildNormals() {
  DropSupersededUpdate(*this);
  InvalidateNormalsOfAnotherMode(*this, builtNormalMode_);
  INormalDataGenerator* gen = GetNormalDataGenerator();
  // The marking consumed every vertex flag; the build need not read them
  // again.
  std::optional<VertexFlagsClearWhile> flagsClear;
  if (TakeInPendingUpdate(*this, gen)) flagsClear.emplace(gen);
  RunNormalBuild();
}

void Mesh::buildRenderNormals() {
  INormalDataGenerator* gen = GetNormalDataGenerator();
  gen->InvalidateAll(NormalBuildGroupsOnly);
  prepareRenderNormals();
  gen->BuildVertexNormals();
}

void Mesh::checkNormals(int illum) {
  DropSupersededUpdate(*this);
  INormalDataGenerator* gen = GetNormalDataGenerator();
  if (illum == 0) {
    // Only storage is provided. A pending per-vertex update stays pending:
    // taking it in would zero the moved vertices' render vertices and leave
    // nothing marked for the build that follows.
    if (gen->GetRVertex(0) == nullptr) {
      renderNormalMode = RenderNormalModeNotBuilt;
      if (numVerts > 0) gen->AllocRVerts(numVerts);
    }
    rebuiltVerts.Init();
    return;
  }

  InvalidateNormalsOfAnotherMode(*this, builtNormalMode_);
  const bool partial = TakeInPendingUpdate(*this, gen);
  // The marking consumed every vertex flag; the builds below need not read
  // them again.
  std::optional<VertexFlagsClearWhile> flagsClear;
  if (partial) flagsClear.emplace(gen);

  if (gen->GetFaceNormal(0) == nullptr || (meshFlags & (MeshFlagRenderNormalsInvalid | MeshFlagPartialNormalUpdate))) {
    buildFaceNormals();
  }
  if (numFaces > 0 && gen->GetFaceNormal(0) == nullptr) return;
  if (gen->GetRVertex(0) == nullptr) renderNormalMode = RenderNormalModeNotBuilt;
  if (renderNormalMode != RenderNormalModeNotBuilt && renderNormalMode != CurrentNormalMode()) {
    meshFlags |= MeshFlagRenderNormalsInvalid;
  }
  // Rebuild when nothing is built, every render normal is invalid (also
  // after a geometry change on a mesh whose explicit normals kept the render
  // vertices alive), or the marking above zeroed some of them.
  if (renderNormalMode == RenderNormalModeNotBuilt || (meshFlags & MeshFlagRenderNormalsInvalid) || partial) {
    RunNormalBuild();
  }

  if (partial) {
    // The display code reads the list; its vertices are up to date now.
    if (vertFlags != nullptr) {
      for (int i = 0; i < rebuiltVerts.Count(); ++i) {
        const int v = rebuiltVerts[i];
        if (v >= 0 && v < numVerts) vertFlags[v] &= ~VertFlagRenderNormalInvalid;
      }
    }
  } else {
    rebuiltVerts.Init();
  }
}

void Mesh::BuildFlatRenderNormals() {
  INormalDataGenerator* gen = GetNormalDataGenerator();
  const int nv = numVerts;
  int32_t* flags = vertFlags;

  if ((meshFlags & MeshFlagPartialNormalUpdate) && flatNormals != nullptr && flatNormalStart.Count() == nv) {
    // Refresh only the rebuilt vertices, as long as each still has exactly
    // the slots the layout gave it; a count that changed since the full
    // build would overwrite its neighbour (or run past the array), so then
    // the layout is built anew.
    bool fits = true;
    for (int i = 0; i < rebuiltVerts.Count() && fits; ++i) {
      const int v = rebuiltVerts[i];
      if (v < 0 || v >= nv) {
        fits = false;
        break;
      }
      const int start = flatNormalStart[v];
      const int next = v + 1 < nv ? flatNormalStart[v + 1] : numFlatNormals;
      const RVertex* vertex = gen->GetRVertex(v);
      if (start < 0 || next < start || next > numFlatNormals || FlatCount(vertex) != next - start) {
        fits = false;
        break;
      }
      if (flags != nullptr) flags[v] &= ~VertFlagRenderNormalInvalid;
      if (next > start) WriteFlatNormals(vertex, flatNormals + start);
    }
    if (fits) return;
  }

  if (flatNormalStart.Count() != nv) flatNormalStart.SetCount(nv);
  int* start = nv > 0 ? flatNormalStart.Addr(0) : nullptr;
  // The library's generator keeps its render vertices in one array, read
  // directly; another generator is asked vertex by vertex.
  auto* own = dynamic_cast<DefaultMeshNormalDataGenerator*>(gen);
  const RVertex* array = own != nullptr && own->numRenderVerts >= nv ? own->renderVerts : nullptr;
  auto vertexAt = [gen, array](int v) -> const RVertex* { return array != nullptr ? array + v : gen->GetRVertex(v); };
  long long total = 0;
  for (int v = 0; v < nv; ++v) {
    start[v] = static_cast<int>(total);
    total += FlatCount(vertexAt(v));
    // The array holds total + 1 entries, counted in int.
    if (total >= INT_MAX) throw UtilOutOfMemoryException();
  }
  if (total != numFlatNormals || flatNormals == nullptr) {
    Point3* fresh = nullptr;
    try {
      fresh = AllocZeroedArray<Point3>(static_cast<int>(total) + 1);
    } catch (...) {
      // The start table no longer matches the old array: keep neither.
      FreeArrayAndNull(flatNormals);
      numFlatNormals = 0;
      throw;
    }
    FreeArrayAndNull(flatNormals);
    flatNormals = fresh;
    numFlatNormals = static_cast<int>(total);
  }
  // Each vertex writes only its own slots, so blocks of vertices are written
  // independently. A vertex without normals owns no slot: its zero entry
  // would only land on its successor's first slot (rewritten by that vertex)
  // or on the extra last entry, which is zero from the allocation and never
  // written otherwise.
  Point3* out = flatNormals;
  VornMeshDetail::ParallelBlocks(nv, 4096, [&](int begin, int end) {
    for (int v = begin; v < end; ++v) {
      if (flags != nullptr) flags[v] &= ~VertFlagRenderNormalInvalid;
      const RVertex* r = vertexAt(v);
      if (FlatCount(r) > 0) WriteFlatNormals(r, out + start[v]);
    }
  });
}

// ---- accessors ----------------------------------------------------------------------

Point3& Mesh::getNormal(int vertex) {
  RVertex* r = GetNormalDataGenerator()->GetRVertex(vertex);
  if (r == nullptr) return ZeroPoint();
  // With two or more normals the inline one is stale: the list holds them.
  if (r->NormalCount() >= 2 && r->moreNormals != nullptr) return r->moreNormals[0].normal;
  return r->firstNormal.normal;
}

RVertex& Mesh::getRVert(int vertex) {
  RVertex* r = GetNormalDataGenerator()->GetRVertex(vertex);
  return r != nullptr ? *r : ZeroRVertex();
}

RVertex* Mesh::getRVertPtr(int vertex) { return GetNormalDataGenerator()->GetRVertex(vertex); }

Point3& Mesh::getFaceNormal(int face) {
  Point3* n = GetNormalDataGenerator()->GetFaceNormal(face);
  return n != nullptr ? *n : ZeroPoint();
}

Point3* Mesh::getFaceNormalPtr(int face) { return GetNormalDataGenerator()->GetFaceNormal(face); }

void Mesh::setNormal(int vertex, const Point3& normal) {
  INormalDataGenerator* gen = GetNormalDataGenerator();
  RVertex* r = gen->GetRVertex(vertex);
  if (r == nullptr) {
    gen->AllocRVerts(numVerts);
    r = gen->GetRVertex(vertex);
    if (r == nullptr) return;
  }
  if (r->NormalCount() > 1) {
    delete[] r->moreNormals;
    r->moreNormals = nullptr;
  }
  r->firstNormal.normal = normal;
  // One normal, set explicitly.
  r->flags = (r->flags & RVertexKeptBySetNormal) | RVertexSpecifiedNormal | 1u;
}

void Mesh::setFaceNormal(int face, const Point3& normal) {
  if (Point3* n = GetNormalDataGenerator()->GetFaceNormal(face)) *n = normal;
}

bool Mesh::isFaceCacheInvalid(int face) const {
  if (meshFlags & MeshFlagRenderNormalsInvalid) return true;
  if (faces == nullptr || vertFlags == nullptr || face < 0 || face >= numFaces) return false;
  const Face& f = faces[face];
  const DWORD nv = static_cast<DWORD>(static_cast<int>(numVerts));
  for (int k = 0; k < 3; ++k) {
    if (f.v[k] < nv && (vertFlags[f.v[k]] & VertFlagRenderNormalInvalid)) return true;
  }
  return false;
}
