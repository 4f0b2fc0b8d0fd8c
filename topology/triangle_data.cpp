// Merging coincident points, and meshes from the acceleration library's
// triangle record.
//
// EliminateDuplicatedVertices answers what a walk over the points does when
// each unassigned point looks up, in a point octree, every point within the
// tolerance and gives them all its new entry. It gets the same answer without
// a look-up per point:
//   1. Points with equal coordinates (-0 equal to 0) find exactly the same
//      points, so they always move together: they form one group, numbered
//      in order of first appearance. The groups are found by hashing each
//      point's grid cell (cells many tolerances wide) and comparing
//      coordinates along the cell's short chain of groups. A point with a
//      NaN or infinite coordinate is found by no look-up and finds nothing,
//      so it is a group of its own, in no cell.
//   2. The groups are walked in order (the order of their first points, the
//      order the walk visits points); an unassigned group takes the next
//      entry and hands it to every group within the tolerance, tested with
//      the octree's own inclusive double-precision distance. Those lie in
//      the group's own cell, or also in a neighbour when the group is within
//      the tolerance of a cell wall, which few are.
// A tolerance that is not finite (a cloud with infinite coordinates), or a
// cloud so dense that one cell would hold a long chain, takes the octree
// walk itself.
#include "triangle_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "box3.h"
#include "debug_print.h"
#include "mesh_normal_spec.h"
#include "point3_octree.h"

namespace {

// Bucket size of the octree the literal walk uses.
constexpr int kOctreeBucket = 16;
// Width of a grid cell in tolerances: a group needs a neighbour cell only
// when it lies within the tolerance of a wall, on an axis with odds 2 / width.
constexpr double kCellWidthInTolerances = 64.0;
// More distinct positions than this in one cell: the cloud is dense on the
// scale of the tolerance and the octree walk takes over.
constexpr int kMaxGroupsPerCell = 64;
// Points ahead whose table slot is fetched early, for tables larger than
// the caches hold.
constexpr int kPrefetchDistance = 16;
constexpr std::size_t kCachedTableBytes = std::size_t{4} << 20;
// Bits per axis of a packed cell key; cell coordinates are clamped to them.
constexpr int kCellBits = 21;
constexpr std::int64_t kCellMax = (std::int64_t{1} << kCellBits) - 1;

bool IsFinite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// The smallest power of two >= n.
std::size_t TableSize(std::size_t n) {
  std::size_t size = 16;
  while (size < n) size <<= 1;
  return size;
}

// The octree's test: |q - p| <= tol with the differences and squares in
// double.
bool WithinTolerance(const Point3& q, const Point3& p, double tol2) {
  const double dx = static_cast<double>(q.x) - static_cast<double>(p.x);
  const double dy = static_cast<double>(q.y) - static_cast<double>(p.y);
  const double dz = static_cast<double>(q.z) - static_cast<double>(p.z);
  return dx * dx + dy * dy + dz * dz <= tol2;
}

// The walk as stated: every unassigned point looks up its neighbours in an
// octree.
int OctreeWalk(const Point3* points, int n, float tol, Point3* unique, int* remap) {
  std::fill(remap, remap + n, -1);
  const Point3Octree tree(points, n, kOctreeBucket);
  std::vector<int> found;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (remap[i] != -1) continue;
    tree.LookUp(points[i], tol, found);
    unique[count] = points[i];
    remap[i] = count;
    for (int k : found) remap[k] = count;
    ++count;
  }
  return count;
}

// Grid cells of one width from one origin: coordinates and packed keys.
class CellFrame {
 public:
  CellFrame(const Point3& origin, double width) : origin_{origin.x, origin.y, origin.z}, inv_(1.0 / width) {}

  // Cell coordinate of value v on axis k; monotone in v, so a range of
  // values maps onto a range of cells.
  std::int64_t Cell(int k, double v) const {
    const double c = std::floor((v - origin_[k]) * inv_);
    return static_cast<std::int64_t>(std::clamp(c, 0.0, static_cast<double>(kCellMax)));
  }
  static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z) {
    return (static_cast<std::uint64_t>(x) << (2 * kCellBits)) | (static_cast<std::uint64_t>(y) << kCellBits) |
           static_cast<std::uint64_t>(z);
  }
  // The key of a finite point of the cloud, whose coordinates are not below
  // the origin: there truncation is the floor, and Cell gives the same.
  std::uint64_t KeyOf(const Point3& p) const { return Key(Upper(0, p.x), Upper(1, p.y), Upper(2, p.z)); }

 private:
  std::int64_t Upper(int k, float v) const {
    const double c = (static_cast<double>(v) - origin_[k]) * inv_;
    return c < static_cast<double>(kCellMax) ? static_cast<std::int64_t>(c) : kCellMax;
  }

  double origin_[3];
  double inv_;
};

// One distinct position and the chain of its cell.
struct Group {
  std::uint64_t key;  // its cell
  Point3 pos;
  int first;          // its first point
  int next;           // the next group of its cell, in creation order; -1 at the end
  int head;           // the first group of its cell; -1 for a group in no cell
};

// Steps 1 and 2 of the file comment. Answers the unique count, or -1 when
// a cell grows too long (nothing written to unique; remap scratch).
int GroupedWalk(const Point3* points, int n, const Point3& origin, float tol, Point3* unique, int* remap) {
  const double t = tol;
  // A zero tolerance merges only equal points; any cell width separates
  // them into chains.
  const CellFrame frame(origin, t > 0.0 ? t * kCellWidthInTolerances : 1.0);

  // 1. Groups; remap[i] holds point i's group until the end. The table
  // holds the first group of each cell.
  std::vector<Group> groups;
  groups.reserve(static_cast<std::size_t>(n / 6) + 16);
  {
    std::vector<int> table(TableSize(static_cast<std::size_t>(n) + static_cast<std::size_t>(n) / 4), -1);
    const std::size_t mask = table.size() - 1;
    // The table is far larger than the caches: a point's key is formed
    // kPrefetchDistance points ahead and its slot asked for then, so that it
    // has arrived when the point is reached. Non-finite points have no key.
    constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
    std::uint64_t ahead[kPrefetchDistance];
    const bool fetchAhead = table.size() * sizeof(int) > kCachedTableBytes;
    auto keyAhead = [&](int j) {
      if (j >= n || !IsFinite(points[j])) return kNoKey;
      const std::uint64_t key = frame.KeyOf(points[j]);
      if (fetchAhead) __builtin_prefetch(&table[Mix(key) & mask]);
      return key;
    };
    for (int j = 0; j < kPrefetchDistance; ++j) ahead[j] = keyAhead(j);
    for (int i = 0; i < n; ++i) {
      const std::uint64_t key = ahead[i % kPrefetchDistance];
      ahead[i % kPrefetchDistance] = keyAhead(i + kPrefetchDistance);
      const Point3& p = points[i];
      if (key == kNoKey) {
        remap[i] = static_cast<int>(groups.size());
        groups.push_back(Group{0, p, i, -1, -1});
        continue;
      }
      std::size_t slot = Mix(key) & mask;
      while (table[slot] != -1 && groups[static_cast<std::size_t>(table[slot])].key != key) slot = (slot + 1) & mask;
      const int fresh = static_cast<int>(groups.size());
      if (table[slot] == -1) {
        table[slot] = fresh;
        groups.push_back(Group{key, p, i, -1, fresh});
        remap[i] = fresh;
        continue;
      }
      // Walk the cell's chain for an equal position.
      int g = table[slot];
      int length = 1;
      for (;;) {
        const Group& q = groups[static_cast<std::size_t>(g)];
        if (q.pos.x == p.x && q.pos.y == p.y && q.pos.z == p.z) break;
        if (q.next == -1) {
          if (++length > kMaxGroupsPerCell) return -1;
          groups[static_cast<std::size_t>(g)].next = fresh;
          groups.push_back(Group{key, p, i, -1, table[slot]});
          g = fresh;
          break;
        }
        g = q.next;
        ++length;
      }
      remap[i] = g;
    }
  }

  // 2. The walk over the groups.
  const std::size_t numGroups = groups.size();
  std::vector<int> entry(numGroups, -1);
  int count = 0;
  const double tol2 = t * t;
  // The search box is widened by a sliver of the tolerance, far more than
  // the rounding of the cell arithmetic; the distance test decides.
  const double reach = t * (1.0 + 1e-5);
  std::vector<int> table;  // cell heads, built only if some group needs a neighbour cell
  std::size_t mask = 0;
  auto headOf = [&](std::uint64_t key) {
    if (table.empty()) {
      table.assign(TableSize(2 * numGroups), -1);
      mask = table.size() - 1;
      for (std::size_t g = 0; g < numGroups; ++g) {
        if (groups[g].head != static_cast<int>(g)) continue;
        std::size_t slot = Mix(groups[g].key) & mask;
        while (table[slot] != -1) slot = (slot + 1) & mask;
        table[slot] = static_cast<int>(g);
      }
    }
    for (std::size_t slot = Mix(key) & mask;; slot = (slot + 1) & mask) {
      const int g = table[slot];
      if (g == -1 || groups[static_cast<std::size_t>(g)].key == key) return g;
    }
  };
  for (std::size_t g = 0; g < numGroups; ++g) {
    if (entry[g] != -1) continue;
    const int e = count++;
    const Group& me = groups[g];
    unique[e] = points[me.first];
    entry[g] = e;
    if (me.head == -1 || t == 0.0) continue;
    const Point3& p = me.pos;
    auto take = [&](int h) {
      for (; h != -1; h = groups[static_cast<std::size_t>(h)].next)
        if (WithinTolerance(p, groups[static_cast<std::size_t>(h)].pos, tol2)) entry[static_cast<std::size_t>(h)] = e;
    };
    const double c[3] = {p.x, p.y, p.z};
    std::int64_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = frame.Cell(k, c[k] - reach);
      hi[k] = frame.Cell(k, c[k] + reach);
    }
    if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) {
      take(me.head);
      continue;
    }
    for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
      for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
        for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
          const std::uint64_t key = CellFrame::Key(x, y, z);
          take(key == me.key ? me.head : headOf(key));
        }
  }

  for (int i = 0; i < n; ++i) remap[i] = entry[static_cast<std::size_t>(remap[i])];
  return count;
}

}  // namespace

void EliminateDuplicatedVertices(const Point3* points, int n, Point3* unique, int* remap, int& uniqueCount) {
  uniqueCount = 0;
  if (n <= 0 || points == nullptr || unique == nullptr || remap == nullptr) return;

  // The bounding box as Box3 forms it (a NaN coordinate leaves its axis).
  Box3 box;
  Point3& lo = box.pmin;
  Point3& hi = box.pmax;
  for (int i = 0; i < n; ++i) {
    const Point3& p = points[i];
    if (p.x < lo.x) lo.x = p.x;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
    if (p.z > hi.z) hi.z = p.z;
  }
  const double dx = static_cast<double>(box.pmax.x) - static_cast<double>(box.pmin.x);
  const double dy = static_cast<double>(box.pmax.y) - static_cast<double>(box.pmin.y);
  const double dz = static_cast<double>(box.pmax.z) - static_cast<double>(box.pmin.z);
  const float tol = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) / 1e6);

  const int grouped = std::isfinite(tol) ? GroupedWalk(points, n, box.pmin, tol, unique, remap) : -1;
  uniqueCount = grouped >= 0 ? grouped : OctreeWalk(points, n, tol, unique, remap);
}

// ---- meshes from triangle data ------------------------------------------------

namespace {

int NonNegative(int n) { return n > 0 ? n : 0; }

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// True when the three indices at idx name vertices below nv whose
// coordinates are all finite.
bool UsableCorners(const int* idx, int nv, const Point3* verts) {
  for (int k = 0; k < 3; ++k) {
    if (idx[k] < 0 || idx[k] >= nv || !IsFinite(verts[idx[k]])) return false;
  }
  return true;
}

void FillMesh(const Trisk::TriangleMesh* data, Mesh& mesh) {
  const int nv = data->verts != nullptr ? NonNegative(data->numVerts) : 0;
  // Three indices per face must fit an int-indexed array.
  const int nfRecord = data->vertIndices != nullptr ? std::min(NonNegative(data->numFaces), 0x7FFFFFFF / 3) : 0;
  const int nn = (data->normals != nullptr && data->normalIndices != nullptr) ? NonNegative(data->numNormals) : 0;
  const int dim = NonNegative(data->texDim);
  const int nt = (data->texIndices != nullptr && (data->texCoords != nullptr || dim == 0))
                     ? NonNegative(data->numTexVerts)
                     : 0;

  // The record faces that become mesh faces, in order.
  std::vector<int> kept;
  for (int i = 0; i < nfRecord; ++i)
    if (UsableCorners(data->vertIndices + 3 * static_cast<std::size_t>(i), nv, data->verts)) kept.push_back(i);
  const int nf = static_cast<int>(kept.size());
  if (nf < nfRecord)
    DebugPrint("MakeMeshFromTriangleMeshData: %d of %d faces dropped (a corner outside the %d vertices or on a "
               "non-finite one)\n",
               nfRecord - nf, nfRecord, nv);

  // Faces go first: until the vertices are in, no face may name one.
  if (!mesh.setNumFaces(0, 0, 1) || !mesh.setNumVerts(nv, 0, 1) || !mesh.setNumFaces(nf, 0, 1)) {
    DebugPrint("MakeMeshFromTriangleMeshData: storage for %d vertices and %d faces cannot be had\n", nv, nf);
    mesh.setNumFaces(0, 0, 1);
    return;
  }
  if (nv > 0) std::memcpy(static_cast<Point3*>(mesh.verts), data->verts, static_cast<std::size_t>(nv) * sizeof(Point3));
  for (int j = 0; j < nf; ++j) {
    const std::size_t i = static_cast<std::size_t>(kept[static_cast<std::size_t>(j)]);
    Face& f = mesh.faces[j];
    for (int k = 0; k < 3; ++k) f.v[k] = static_cast<DWORD>(data->vertIndices[3 * i + k]);
    f.smGroup = data->smGroups != nullptr ? data->smGroups[i] : 0;
    f.flags = 0;
    if (data->edgeVis != nullptr)
      f.setEdgeVisFlags(data->edgeVis[3 * i], data->edgeVis[3 * i + 1], data->edgeVis[3 * i + 2]);
    else
      f.setEdgeVisFlags(1, 1, 1);
  }

  if (nn > 0) {
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    if (spec == nullptr || !spec->SetNumFaces(nf) || !spec->SetNumNormals(nn)) {
      DebugPrint("MakeMeshFromTriangleMeshData: storage for %d specified normals cannot be had\n", nn);
      if (spec != nullptr) spec->ClearAndFree();
    } else {
      int dropped = 0;
      for (int j = 0; j < nf; ++j) {
        const std::size_t i = static_cast<std::size_t>(kept[static_cast<std::size_t>(j)]);
        for (int k = 0; k < 3; ++k) {
          const int id = data->normalIndices[3 * i + k];
          if (id >= 0 && id < nn)
            spec->faces[j].SpecifyNormalID(k, id);
          else
            ++dropped;
        }
      }
      if (dropped > 0)
        DebugPrint("MakeMeshFromTriangleMeshData: %d normal indices outside the %d normals left unspecified\n",
                   dropped, nn);
      std::memcpy(spec->normals, data->normals, static_cast<std::size_t>(nn) * sizeof(Point3));
      spec->normalExplicit.SetSize(nn);
      spec->normalExplicit.SetAll();
    }
  }

  if (nt > 0) {
    mesh.setMapSupport(1, 1);
    if (!mesh.setNumTVerts(nt, 0)) {
      DebugPrint("MakeMeshFromTriangleMeshData: storage for %d texture vertices cannot be had\n", nt);
      mesh.setMapSupport(1, 0);
      return;
    }
    Point3* tv = mesh.mapVerts(1);
    const std::size_t used = static_cast<std::size_t>(std::min(dim, 3));
    for (int t = 0; t < nt; ++t) {
      float c[3] = {0.0f, 0.0f, 0.0f};
      const float* src = data->texCoords + static_cast<std::size_t>(t) * static_cast<std::size_t>(dim);
      for (std::size_t k = 0; k < used; ++k) c[k] = FiniteOrZero(src[k]);
      tv[t] = Point3(c[0], c[1], c[2]);
    }
    // Without faces this switches the channel off again.
    if (!mesh.setNumTVFaces(nf, 0)) {
      DebugPrint("MakeMeshFromTriangleMeshData: storage for %d texture faces cannot be had\n", nf);
      mesh.setMapSupport(1, 0);
      return;
    }
    if (TVFace* tf = mesh.mapFaces(1)) {
      for (int j = 0; j < nf; ++j) {
        const std::size_t i = static_cast<std::size_t>(kept[static_cast<std::size_t>(j)]);
        for (int k = 0; k < 3; ++k) tf[j].t[k] = static_cast<DWORD>(std::clamp(data->texIndices[3 * i + k], 0, nt - 1));
      }
    }
  }
  mesh.InvalidateTopologyCache();
}

}  // namespace

void MakeMeshFromTriangleMeshData(const Trisk::TriangleMesh* data, Mesh& mesh) {
  if (data == nullptr) return;
  try {
    FillMesh(data, mesh);
  } catch (const std::bad_alloc&) {
    DebugPrint("MakeMeshFromTriangleMeshData: storage cannot be had; the mesh is left without faces\n");
    mesh.setNumFaces(0, 0, 1);
  }
}
