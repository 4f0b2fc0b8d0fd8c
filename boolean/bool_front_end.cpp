// The boolean's front end: CalcBoolOp and the Mesh operators, the operands
// made from meshes, the result written back from the engine's kept faces, and
// the result of meshes whose faces do not cross.
#include "bool_front_end.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include "edge_list.h"
#include "mesh_boolean.h"

namespace VornMeshDetail {

namespace {

// Frees both operands on every way out of CalcBoolOp.
struct OperandPair {
  BoolOperand A, B;
  OperandPair() = default;
  // Not copyable, because the destructor of each copy would free the same operands again.
  OperandPair(const OperandPair&) = delete;
  OperandPair& operator=(const OperandPair&) = delete;
  ~OperandPair() {
    FreeBoolOperand(A);
    FreeBoolOperand(B);
  }
};

// Takes over the list from MakeEdgeList and releases it with free, so that the early return in
// LoadBoolOperand needs no cleanup of its own.
struct EdgeListHolder {
  Edge* edges = nullptr;
  ~EdgeListHolder() { std::free(edges); }
};

// Edge 0 needs no crossing over: engine corners 0 and 1 are mesh corners 1 and 0 when mirrored,
// which is the same edge walked the other way. A mirrored face with only FaceEdgeVis1 set, mesh
// edge 1-2, comes out with only engine bit 2 set.
BYTE EngineVisFlags(DWORD faceFlags, bool mirrored) {
  const bool e01 = (faceFlags & FaceEdgeVis0) != 0;
  const bool e12 = (faceFlags & FaceEdgeVis1) != 0;
  const bool e20 = (faceFlags & FaceEdgeVis2) != 0;
  // Mirrored corners (1, 0, 2): engine edge 1 runs along mesh edge 2-0 and
  // engine edge 2 along mesh edge 1-2.
  const bool engine1 = mirrored ? e20 : e12;
  const bool engine2 = mirrored ? e12 : e20;
  return static_cast<BYTE>((e01 ? BoolEdgeVisBit(0) : 0) | (engine1 ? BoolEdgeVisBit(1) : 0) |
                           (engine2 ? BoolEdgeVisBit(2) : 0));
}

// Corners 1 and 2 exchanged, visibility following its edges: the face turned
// the other way with corner 0 kept.
void ReverseFace(Face& f) {
  std::swap(f.v[1], f.v[2]);
  const DWORD old = f.flags;
  // After the swap edge 0 joins corner 0 to the old corner 2, which was edge 2, and edge 2 is the
  // old edge 0. Edge 1 still joins the same two corners, so its flag stays.
  f.setEdgeVisFlags((old & FaceEdgeVis2) != 0, (old & FaceEdgeVis1) != 0, (old & FaceEdgeVis0) != 0);
}

// True when the directed edges (u << 32 | v) are each used once and each
// has its reverse: a closed, consistently oriented surface. Sorts `edges`.
bool EdgesClosed(std::vector<std::uint64_t>& edges) {
  // The order serves both tests below: equal edges become neighbours, and binary_search needs a
  // sorted range.
  tbb::parallel_sort(edges.begin(), edges.end());
  const std::size_t n = edges.size();
  // An empty list gives true, so a surface without faces counts as closed.
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, n, 4096), true,
      [&edges, n](const tbb::blocked_range<std::size_t>& r, bool ok) {
        for (std::size_t i = r.begin(); i < r.end() && ok; ++i) {
          // The look ahead is bounded by n and not by the block's end, so a pair of equal edges
          // split between two blocks is still found.
          if (i + 1 < n && edges[i + 1] == edges[i]) ok = false;
          // Exchanges the two halves: edge 3 to 7, stored as 3 << 32 | 7, is looked up as 7 << 32
          // | 3.
          const std::uint64_t reverse = (edges[i] << 32) | (edges[i] >> 32);
          if (ok && !std::binary_search(edges.begin(), edges.end(), reverse)) ok = false;
        }
        return ok;
      },
      [](bool x, bool y) { return x && y; });
}

// Each edge keeps the direction in which the face walks it. EdgesClosed depends on this: two
// neighbours turned the same way hold their shared edge in opposite directions, while a flipped
// neighbour repeats a value.
void AddFaceEdges(std::vector<std::uint64_t>& edges, const DWORD v[3]) {
  for (int k = 0; k < 3; ++k) edges.push_back((static_cast<std::uint64_t>(v[k]) << 32) | v[BoolNext(k)]);
}

}  // namespace

// Relies on the neighbour links made by LoadBoolOperand, so it needs no edge list or sorting,
// unlike the checks on the result.
bool BoolOperandClosed(const BoolOperand& operand) {
  const std::size_t n = BoolFaceCount(operand);
  for (std::size_t i = 0; i < n; ++i) {
    const BoolFace& face = BoolFaceAt(operand, static_cast<DWORD>(i));
    if (face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[0] == face.v[2]) return false;
    for (int k = 0; k < 3; ++k) {
      const DWORD g = face.nbr[k];
      // Has to come before g is used as an index on the next line.
      if (g == kBoolNone || g >= n) return false;
      const BoolFace& other = BoolFaceAt(operand, g);
      bool reversed = false;
      // The neighbour must hold the edge reversed and name face i across that very edge. One that
      // walks the edge in the same direction fails, and so does one whose link there leads to a
      // third face.
      for (int j = 0; j < 3; ++j)
        if (other.v[j] == face.v[BoolNext(k)] && other.v[BoolNext(j)] == face.v[k] && other.nbr[j] == i) reversed = true;
      if (!reversed) return false;
    }
  }
  return true;
}

// Compares result numbers and not operand vertices, because along the seam a face of A meets a
// face of B: their common edge matches only when both operands gave its ends the same numbers.
bool BoolResultClosed(const BoolOperand& A, const BoolOperand& B) {
  std::vector<std::uint64_t> edges;
  edges.reserve(3 * (BoolFaceCount(A) + BoolFaceCount(B)));
  for (const BoolOperand* op : {&A, &B}) {
    const std::size_t n = BoolFaceCount(*op);
    for (std::size_t i = 0; i < n; ++i) {
      const BoolFace& face = BoolFaceAt(*op, static_cast<DWORD>(i));
      if ((face.flags & kBoolFaceKeep) == 0) continue;
      DWORD r[3];
      // The corner is used as an index unchecked, so BoolResultFacesValid must have passed for
      // both operands first, as it has in CalcBoolOp.
      for (int k = 0; k < 3; ++k) r[k] = BoolVertexAt(*op, face.v[k]).result;
      if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) return false;
      AddFaceEdges(edges, r);
    }
  }
  return EdgesClosed(edges);
}

// Goes by vertex numbers alone: two vertices at one position with different numbers leave the
// edges between their faces open.
bool MeshClosed(const Mesh& mesh) {
  std::vector<std::uint64_t> edges;
  edges.reserve(3 * static_cast<std::size_t>(mesh.numFaces));
  for (int f = 0; f < mesh.numFaces; ++f) {
    const DWORD* v = mesh.faces[f].v;
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) return false;
    AddFaceEdges(edges, v);
  }
  return EdgesClosed(edges);
}

// Adds up the signed tetrahedra between the origin and each face. For a closed surface the parts
// outside it cancel; for an open one the sum depends on where the origin lies.
double MeshSignedVolume(const Mesh& mesh) {
  double sum = 0.0;
  for (int f = 0; f < mesh.numFaces; ++f) {
    const DWORD* v = mesh.faces[f].v;
    const Point3& a = mesh.verts[v[0]];
    const Point3& b = mesh.verts[v[1]];
    const Point3& c = mesh.verts[v[2]];
    // The coordinates are widened before multiplying, so the products are not rounded to float.
    // For a = (1,0,0), b = (0,1,0), c = (0,0,1) this is (1,0,0), the sum grows by 1 and the volume
    // by 1/6.
    const double bc[3] = {double(b.y) * c.z - double(b.z) * c.y, double(b.z) * c.x - double(b.x) * c.z,
                          double(b.x) * c.y - double(b.y) * c.x};
    sum += a.x * bc[0] + a.y * bc[1] + a.z * bc[2];
  }
  return sum / 6.0;
}

// The test is strict, so a matrix that flattens space, with a product of 0, does not count as
// mirroring. Translation plays no part in it.
bool IsMirrorMatrix(const Matrix3& m) { return ((m.GetRow(0) ^ m.GetRow(1)) % m.GetRow(2)) < 0.0f; }

int BoolProgressCallback(int percent, MeshOpProgress* progress) {
  return progress != nullptr ? progress->Progress(percent) : 1;
}

void LinkFaceNeighbours(BoolOperand& operand, DWORD f, DWORD g, DWORD va, DWORD vb) {
  BoolFace& face = BoolFaceAt(operand, f);
  for (int k = 0; k < 3; ++k) {
    const DWORD p = face.v[k];
    const DWORD q = face.v[BoolNext(k)];
    // LoadBoolOperand passes the edge's two vertices in the same order for both of its faces,
    // while well-oriented neighbours walk it in opposite directions, so either order has to match.
    if ((p == va && q == vb) || (p == vb && q == va)) {
      face.nbr[k] = g;
      return;
    }
  }
}

int LoadBoolOperand(Mesh& mesh, BoolOperand& operand, const Matrix3* tm) {
  const int numFaces = mesh.numFaces;
  const int numVerts = mesh.numVerts;
  if (numFaces < 1 || mesh.faces == nullptr || numVerts < 1 || mesh.verts == nullptr) return 0;
  // A corner that names no vertex would send the engine outside its tables.
  for (int f = 0; f < numFaces; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (v >= static_cast<DWORD>(numVerts)) return 0;

  EdgeListHolder list;
  int numEdges = 0;
  list.edges = mesh.MakeEdgeList(&numEdges, 0);
  if (list.edges == nullptr || numEdges < 1) return 0;

  const bool mirrored = tm != nullptr && IsMirrorMatrix(*tm);
  // Created only after every check has passed; none of the returns of 0 above has touched the
  // operand.
  CreateBoolOperand(operand);
  // The corners and neighbour links stored below are plain mesh numbers without firstVert or
  // firstFace added. They are right only while both arrays start out empty, so a second mesh could
  // not be appended this way.
  const std::size_t firstVert = BoolArrayAppend(static_cast<std::size_t>(numVerts), nullptr, &operand.verts);
  for (int v = 0; v < numVerts; ++v) {
    const Point3 p = tm != nullptr ? mesh.verts[v] * *tm : mesh.verts[v];
    BoolVertex& rec = BoolVertexAt(operand, static_cast<DWORD>(firstVert + v));
    rec.p = {p.x, p.y, p.z};
    rec.flags = 0;
    // kBoolNone means no place in the result. StoreBoolResult skips vertices that still have it
    // after the engine has run.
    rec.result = kBoolNone;
  }
  const std::size_t firstFace = BoolArrayAppend(static_cast<std::size_t>(numFaces), nullptr, &operand.faces);
  for (int f = 0; f < numFaces; ++f) {
    const Face& face = mesh.faces[f];
    // Exchanging two corners undoes the inside-out turn of a mirroring matrix: face (4, 5, 6) is
    // loaded as (5, 4, 6). EngineVisFlags gets the same `mirrored` and must stay in step with this
    // order.
    const DWORD c0 = mirrored ? face.v[1] : face.v[0];
    const DWORD c1 = mirrored ? face.v[0] : face.v[1];
    BoolFaceAt(operand, static_cast<DWORD>(firstFace + f)) =
        MakeBoolFace(c0, c1, face.v[2], EngineVisFlags(face.flags, mirrored),
                     static_cast<BYTE>((face.flags >> FaceMatIdShift) & 0xFF), face.smGroup);
  }
  for (int e = 0; e < numEdges; ++e) {
    const Edge& edge = list.edges[e];
    // An edge with a single face is a border and gets no link.
    if (edge.f[0] == UNDEFINED || edge.f[1] == UNDEFINED) continue;
    if (edge.f[0] >= static_cast<DWORD>(numFaces) || edge.f[1] >= static_cast<DWORD>(numFaces)) continue;
    LinkFaceNeighbours(operand, edge.f[0], edge.f[1], edge.v[0], edge.v[1]);
    LinkFaceNeighbours(operand, edge.f[1], edge.f[0], edge.v[0], edge.v[1]);
  }
  return 1;
}

int BoolResultFacesValid(const BoolOperand& operand) {
  const std::size_t n = BoolFaceCount(operand);
  for (std::size_t i = 0; i < n; ++i) {
    const BoolFace& face = BoolFaceAt(operand, static_cast<DWORD>(i));
    if ((face.flags & kBoolFaceKeep) == 0) continue;
    for (DWORD v : face.v)
      if (v >= BoolVertexCount(operand) || BoolVertexAt(operand, v).result == kBoolNone) return 0;
  }
  return 1;
}

// A and B get separate result groups, so that equal group numbers in the two meshes do not smooth
// across the seam. If A uses bits 0 and 2 and B uses bit 0, table A is 0, 2 and table B is 0; B's
// bit 0 then becomes result bit 2.
void BuildSmoothingGroupRemap(BoolEngine& engine) {
  for (int k = 0; k < 32; ++k) engine.groupTableA[k] = engine.groupTableB[k] = 255;
  int countA = 0;
  for (int bit = 0; bit < 32; ++bit)
    if (engine.usedGroupsA & (1u << bit)) engine.groupTableA[countA++] = static_cast<BYTE>(bit);
  int countB = 0;
  // The room is shared: if A uses 30 groups, only B's two lowest used bits get an entry.
  for (int bit = 0; bit < 32 && countA + countB < 32; ++bit)
    if (engine.usedGroupsB & (1u << bit)) engine.groupTableB[countB++] = static_cast<BYTE>(bit);
}

DWORD RemapSmoothingGroups(const BoolEngine& engine, DWORD groups, int side) {
  // The length of A's table is not stored, so it is found again from the first 255. B's result
  // bits start there.
  int base = 0;
  if (side != 0)
    while (base < 32 && engine.groupTableA[base] != 255) ++base;
  const BYTE* table = side == 0 ? engine.groupTableA : engine.groupTableB;
  DWORD out = 0;
  // The bound on base + k keeps the shift below 32, and the 255 test must come before table[k] is
  // used as a shift.
  for (int k = 0; k < 32 && base + k < 32 && table[k] != 255; ++k)
    if (groups & (1u << table[k])) out |= 1u << (base + k);
  return out;
}

// Called for A and then B with the same counter and weld set, so B's faces follow A's. A result
// number held by both operands is written twice, and B's position stays.
void StoreBoolResult(Mesh& result, const BoolEngine& engine, BoolOperand& operand, int side, DWORD& faceCounter,
                     const double centroid[3], const Matrix3* back, BitArray& weldSet) {
  const DWORD numVerts = engine.resultVerts;
  const DWORD numFaces = engine.resultFaces;
  const std::size_t nv = BoolVertexCount(operand);
  for (std::size_t i = 0; i < nv; ++i) {
    const BoolVertex& v = BoolVertexAt(operand, static_cast<DWORD>(i));
    if (v.result == kBoolNone || v.result >= numVerts) continue;
    // The centroid is added in double, before the narrowing to float, and before `back`, because
    // it was measured in the space the operand matrices lead to.
    Point3 p(static_cast<float>(v.p.x + centroid[0]), static_cast<float>(v.p.y + centroid[1]),
             static_cast<float>(v.p.z + centroid[2]));
    if (back != nullptr) p = p * *back;
    result.verts[v.result] = p;
    // Bits are only set here, never cleared, so a vertex shared by both operands is a weld
    // candidate as soon as either side marks it.
    if ((v.flags & kBoolVertMade) && !(v.flags & kBoolVertOnVisibleEdge) &&
        v.result < static_cast<DWORD>(weldSet.GetSize()))
      weldSet.Set(static_cast<int>(v.result));
  }
  // A mirroring back transform turns the faces inside out with the
  // vertices; each is turned back.
  const bool mirrored = back != nullptr && IsMirrorMatrix(*back);
  const std::size_t nf = BoolFaceCount(operand);
  for (std::size_t i = 0; i < nf && faceCounter < numFaces; ++i) {
    const BoolFace& face = BoolFaceAt(operand, static_cast<DWORD>(i));
    if ((face.flags & kBoolFaceKeep) == 0) continue;
    Face& out = result.faces[faceCounter++];
    out.smGroup = RemapSmoothingGroups(engine, face.smGroup, side);
    // Corners are written in engine order, so engine edge k is mesh edge k and the bits map
    // straight across. ReverseFace below reads these flags, so they must be set before it runs.
    out.flags = ((face.flags & BoolEdgeVisBit(0)) ? FaceEdgeVis0 : 0) |
                ((face.flags & BoolEdgeVisBit(1)) ? FaceEdgeVis1 : 0) |
                ((face.flags & BoolEdgeVisBit(2)) ? FaceEdgeVis2 : 0) |
                (static_cast<DWORD>(face.material) << FaceMatIdShift);
    bool numbered = true;
    for (int k = 0; k < 3; ++k) {
      const DWORD r = face.v[k] < nv ? BoolVertexAt(operand, face.v[k]).result : kBoolNone;
      if (r == kBoolNone || r >= numVerts) numbered = false;
      out.v[k] = r;
    }
    // The slot was taken before the corners were known to be good; stepping back lets the next
    // kept face overwrite it.
    if (!numbered) --faceCounter;
    else if (mirrored) ReverseFace(out);
  }
}

// Works from the meshes themselves and not from the operands, whose vertices have been moved to
// the centroid by now.
void BoolTrivialResult(Mesh& result, Mesh& a, Mesh& b, int op, const Matrix3* tmA, const Matrix3* tmB,
                       int whichInv) {
  Matrix3 first = tmA != nullptr ? *tmA : Matrix3();
  Matrix3 second = tmB != nullptr ? *tmB : Matrix3();
  // Multiplying by the inverse brings both meshes into the space of the chosen one: with whichInv
  // 0, a comes back to its own coordinates up to rounding, and b goes through tmB and then the
  // inverse of tmA.
  if (tmA != nullptr && whichInv == 0) {
    const Matrix3 inv = Inverse(*tmA);
    first = first * inv;
    second = second * inv;
  } else if (tmB != nullptr && whichInv == 1) {
    const Matrix3 inv = Inverse(*tmB);
    first = first * inv;
    second = second * inv;
  }
  const bool mirrorFirst = IsMirrorMatrix(first);
  const bool mirrorSecond = IsMirrorMatrix(second);

  if (op == kBoolUnion) {
    // The result may be one of the operands: sizing it would free the
    // vertices and faces still to be copied.
    Mesh copyA, copyB;
    const Mesh* pa = &a;
    const Mesh* pb = &b;
    if (&result == &a) {
      copyA = a;
      pa = &copyA;
    }
    if (&result == &b) {
      copyB = b;
      pb = &copyB;
    }
    const int nvA = pa->numVerts, nvB = pb->numVerts;
    const int nfA = pa->numFaces, nfB = pb->numFaces;
    if (!result.setNumVerts(nvA + nvB, 0, 1) || !result.setNumFaces(nfA + nfB, 0, 1)) return;
    for (int v = 0; v < nvA; ++v) result.verts[v] = pa->verts[v] * first;
    for (int v = 0; v < nvB; ++v) result.verts[nvA + v] = pb->verts[v] * second;
    for (int f = 0; f < nfA; ++f) {
      // The face is copied whole, so smoothing groups and the full material id survive, whereas
      // the engine's path renumbers groups and keeps 8 bits of the id.
      result.faces[f] = pa->faces[f];
      if (mirrorFirst) ReverseFace(result.faces[f]);
    }
    for (int f = 0; f < nfB; ++f) {
      Face& out = result.faces[nfA + f];
      out = pb->faces[f];
      // The second mesh's vertices sit behind the first's: with nvA = 8, corner 3 becomes 11.
      for (DWORD& v : out.v) v += static_cast<DWORD>(nvA);
      if (mirrorSecond) ReverseFace(out);
    }
    result.InvalidateGeomCache();
    result.InvalidateTopologyCache();
  } else if (op == kBoolIntersection) {
    result.setNumVerts(0, 0, 1);
    result.setNumFaces(0, 0, 1);
  } else if (op == kBoolSubtraction) {
    result = a;
    for (int v = 0; v < result.numVerts; ++v) result.verts[v] = result.verts[v] * first;
    // A mirroring matrix turns the copy inside out; turning every face
    // (with its map faces) back keeps it facing outwards, as the union does.
    if (mirrorFirst)
      for (int f = 0; f < result.numFaces; ++f) result.FlipNormal(f);
    result.InvalidateGeomCache();
  }
}

}  // namespace VornMeshDetail

using namespace VornMeshDetail;

// Loads both meshes into operands, centres them, runs the engine, checks its kept faces and only
// then writes. Since `result` is not touched before that, it may be one of the inputs, and a
// refusal by the checks leaves it as it was.
int CalcBoolOp(Mesh& result, Mesh& a, Mesh& b, int op, MeshOpProgress* progress, Matrix3* tmA, Matrix3* tmB,
               int whichInv, int weld) {
  if (op != kBoolUnion && op != kBoolIntersection && op != kBoolSubtraction) return 0;
  OperandPair ops;
  if (!LoadBoolOperand(a, ops.A, tmA)) return 0;
  if (!LoadBoolOperand(b, ops.B, tmB)) return 0;

  // Work about the centroid of all vertices, so that the tolerance and the
  // double arithmetic are not spent on a far-off placement.
  double centroid[3] = {0.0, 0.0, 0.0};
  const std::size_t total = BoolVertexCount(ops.A) + BoolVertexCount(ops.B);
  for (BoolOperand* op : {&ops.A, &ops.B}) {
    for (std::size_t i = 0; i < BoolVertexCount(*op); ++i) {
      const BoolVec& p = BoolVertexAt(*op, static_cast<DWORD>(i)).p;
      centroid[0] += p.x;
      centroid[1] += p.y;
      centroid[2] += p.z;
    }
  }
  // The total cannot be 0, since LoadBoolOperand refuses a mesh without vertices.
  for (double& c : centroid) c /= static_cast<double>(total);
  for (BoolOperand* op : {&ops.A, &ops.B}) {
    for (std::size_t i = 0; i < BoolVertexCount(*op); ++i) {
      BoolVec& p = BoolVertexAt(*op, static_cast<DWORD>(i)).p;
      p.x -= centroid[0];
      p.y -= centroid[1];
      p.z -= centroid[2];
    }
  }
  // Bounds must follow the shift, so that they describe the centred positions the engine works on.
  ComputeOperandBounds(ops.A);
  ComputeOperandBounds(ops.B);
  // Taken before the engine runs, while the links are those of the loaded meshes. If either mesh
  // is open this is false, and both the check of the result and the check of the weld are left
  // out.
  const bool closedOperands = BoolOperandClosed(ops.A) && BoolOperandClosed(ops.B);

  BoolEngine engine;
  SetBoolTolerance(engine, ops.A, ops.B);
  if (progress != nullptr) progress->Init(100);
  const int run = RunBoolEngine(engine, ops.A, ops.B, op, BoolProgressCallback, progress);
  if (run < 0) return 0;
  if (run == 0) {
    BoolTrivialResult(result, a, b, op, tmA, tmB, whichInv);
    return 1;
  }

  // Comes before BoolResultClosed, which reads result numbers through the corners without a range
  // check.
  if (!BoolResultFacesValid(ops.A) || !BoolResultFacesValid(ops.B)) return 0;
  // Two closed solids combine into a closed solid. Anything else means the
  // engine met a configuration it settled wrongly (faces of no area along
  // the seam, a seam point made twice): refuse rather than hand back a
  // surface with holes or folds.
  if (closedOperands && !BoolResultClosed(ops.A, ops.B)) return 0;
  Matrix3 backMatrix;
  const Matrix3* back = nullptr;
  // The same choice of space as in BoolTrivialResult; the two must agree, or the result would
  // change place depending on whether the faces cross.
  if (tmA != nullptr && whichInv == 0) {
    backMatrix = Inverse(*tmA);
    back = &backMatrix;
  } else if (tmB != nullptr && whichInv == 1) {
    backMatrix = Inverse(*tmB);
    back = &backMatrix;
  }
  const DWORD numVerts = engine.resultVerts;
  const DWORD numFaces = engine.resultFaces;
  // The mesh takes its counts as int. The limit for faces is a third of that, 715827882, so that
  // three corners per face can still be counted in an int.
  if (numVerts > 0x7FFFFFFFu || numFaces > 0x7FFFFFFFu / 3u) return 0;
  BuildSmoothingGroupRemap(engine);
  BitArray weldSet;
  // The operands and the engine's numbering stay unchanged by this, so it can run a second time to
  // rebuild the unwelded result.
  auto store = [&]() {
    if (!result.setNumVerts(static_cast<int>(numVerts), 0, 1)) return false;
    if (!result.setNumFaces(static_cast<int>(numFaces), 0, 1)) return false;
    weldSet.SetSize(static_cast<int>(numVerts));
    weldSet.ClearAll();
    DWORD counter = 0;
    StoreBoolResult(result, engine, ops.A, 0, counter, centroid, back, weldSet);
    StoreBoolResult(result, engine, ops.B, 1, counter, centroid, back, weldSet);
    // StoreBoolResult passes over faces with an unnumbered corner, so fewer may have been written
    // than were sized for.
    if (counter != numFaces) result.setNumFaces(static_cast<int>(counter), 1, 1);
    result.InvalidateGeomCache();
    result.InvalidateTopologyCache();
    return true;
  };
  if (!store()) return 0;
  if (weld != 0) {
    // Measured on the stored float vertices, so the comparison after the weld shows the weld's
    // effect and not the rounding from double.
    const double before = closedOperands ? MeshSignedVolume(result) : 0.0;
    result.WeldCollinear(weldSet);
    // Welding runs that are straight only within the weld's allowance, or
    // collapsing a vertex whose faces do not all see the vertex it welds
    // onto, can fold faces over or open the surface. A closed result that the
    // weld opens, or whose enclosed volume it changes by more than 1e-7 of
    // itself, is given unwelded.
    if (closedOperands) {
      const double after = MeshSignedVolume(result);
      const double change = after > before ? after - before : before - after;
      // The volume is negative when the faces turn inwards, so the allowance uses its size: for a
      // volume of 1000 or -1000, a change above 0.0001 brings the unwelded result back.
      const double size = before < 0.0 ? -before : before;
      if (!MeshClosed(result) || change > 1e-7 * size) store();
    }
  }
  return 1;
}

// Without matrices the whichInv of 0 has no effect, and the result lies in the space the two
// meshes share. The return code is not passed on: after a refusal by the checks the caller gets
// `out` as it was constructed.
Mesh Mesh::operator+(Mesh& other) {
  Mesh out;
  CalcBoolOp(out, *this, other, kMeshBoolUnion, nullptr, nullptr, nullptr, 0, 1);
  return out;
}

Mesh Mesh::operator*(Mesh& other) {
  Mesh out;
  CalcBoolOp(out, *this, other, kMeshBoolIntersection, nullptr, nullptr, nullptr, 0, 1);
  return out;
}

Mesh Mesh::operator-(Mesh& other) {
  Mesh out;
  CalcBoolOp(out, *this, other, kMeshBoolSubtraction, nullptr, nullptr, nullptr, 0, 1);
  return out;
}
