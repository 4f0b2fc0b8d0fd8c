// Face mapping by polygons: the path of Mesh::ApplyMapper for face mapping
// of meshes of version 1 and up. Each polygon (from the mapping polygon
// finder) is mapped as one unit; a map vertex another polygon already wrote
// is split off, so that no two polygons share one.
#include <algorithm>
#include <vector>

#include "mesh.h"
#include "topology/uvw_mapping.h"

namespace VornMeshDetail {

namespace {

constexpr float kTiny = 1.1754944e-38f;

// The corners of the unit square, in order.
constexpr Point3 kSquare[4] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};

Point3 Blend(const Point3& w, const Point3& a, const Point3& b, const Point3& c) { return a * w.x + b * w.y + c * w.z; }

// Interpolates the listed vertices `list` across triangle tri with corner
// uvw a, b, c; writes them into `out` at the vertices' places `at`.
void Interpolate(std::vector<Point3>& out, const std::vector<DWORD>& list, const std::vector<std::size_t>& at,
                 const int tri[3], const Point3* positions, const Point3* normal, const Point3& a, const Point3& b,
                 const Point3& c) {
  if (list.empty()) return;
  std::vector<Point3> weights;
  TriangleWeights(weights, list, tri, positions, normal);
  for (std::size_t i = 0; i < list.size(); ++i) out[at[i]] = Blend(weights[i], a, b, c);
}

}  // namespace

void TriangleWeights(std::vector<Point3>& weights, const std::vector<DWORD>& vertices, const int tri[3],
                     const Point3* positions, const Point3* normal) {
  const Point3 p0 = positions[tri[0]], p1 = positions[tri[1]], p2 = positions[tri[2]];
  const Point3 a = (p0 - p2) / ((p0 - p2).Length() + kTiny);
  const Point3 b = (p1 - p2) / ((p1 - p2).Length() + kTiny);
  const float len = (p1 - p0).Length();
  const Point3 e = (p1 - p0) / (len + kTiny);
  const float ae = a % e, be = b % e;
  const Point3 axisA = (a * ae - e) / ((1.0f - ae * ae) + kTiny);
  const Point3 axisB = (b * be - e) / ((1.0f - be * be) + kTiny);
  const Point3 n = normal != nullptr ? *normal : (a ^ b).Normalize();
  for (DWORD v : vertices) {
    Point3 q = positions[v] - p2;
    q = q - n * (n % q);
    float s = q % axisB;
    const float t = std::max(s - q % axisA, kTiny);
    s = std::clamp(s, 0.0f, t) / t;
    const float r = std::clamp(t / (len + kTiny), 0.0f, 1.0f);
    weights.push_back(Point3(r * s, r * (1.0f - s), 1.0f - r));
  }
}

void MapPolygon(std::vector<Point3>& cornerUV, std::vector<Point3>& vertexUV, const int* corners, int cornerCount,
                const std::vector<DWORD>& vertices, const UVWMapper& /*mapper*/, const Mesh& mesh) {
  const int n = cornerCount;
  if (n < 3) return;
  const Point3* pos = mesh.verts;
  cornerUV.resize(static_cast<std::size_t>(n));
  vertexUV.resize(vertices.size());

  if (n == 3) {
    const int s = corners[2] <= corners[1] ? 2 : 0;
    for (int k = 0; k < 3; ++k) cornerUV[k] = kSquare[(s + k) % 4];
    std::vector<std::size_t> at(vertices.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
    Interpolate(vertexUV, vertices, at, corners, pos, nullptr, cornerUV[0], cornerUV[1], cornerUV[2]);
    return;
  }

  if (n == 4) {
    for (int k = 0; k < 4; ++k) cornerUV[k] = kSquare[k];
    if (vertices.empty()) return;
    // Split along the diagonal c0-c2; each listed vertex follows the half
    // it lies over.
    const Point3 c0 = pos[corners[0]], c1 = pos[corners[1]], c2 = pos[corners[2]], c3 = pos[corners[3]];
    const Point3 g = c2 - c0;
    const Point3 na = (c1 - c0) ^ g, nb = (c3 - c2) ^ (-g);
    const Point3 across = ((na + nb).Normalize() ^ g).Normalize();
    const float base = across % c0;
    std::vector<DWORD> lists[2];
    std::vector<std::size_t> at[2];
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const int half = (across % pos[vertices[i]]) - base <= 0.0f ? 0 : 1;
      lists[half].push_back(vertices[i]);
      at[half].push_back(i);
    }
    const int tri0[3] = {corners[0], corners[1], corners[2]};
    const int tri1[3] = {corners[2], corners[3], corners[0]};
    const Point3 n0 = na.Normalize(), n1 = nb.Normalize();
    Interpolate(vertexUV, lists[0], at[0], tri0, pos, &n0, cornerUV[0], cornerUV[1], cornerUV[2]);
    Interpolate(vertexUV, lists[1], at[1], tri1, pos, &n1, cornerUV[2], cornerUV[3], cornerUV[0]);
    return;
  }

  // Five corners and more: flat into the polygon's own plane, scaled into
  // the unit square by the corners' extent.
  Point3 c;
  for (int k = 0; k < n; ++k) c = c + pos[corners[k]];
  c = c / static_cast<float>(n);
  Point3 sum;
  for (int k = 0; k < n; ++k) sum = sum + ((pos[corners[k]] - c) ^ (pos[corners[(k + 1) % n]] - c));
  const Point3 normal = sum.Normalize();
  Point3 axis1;
  bool found = false;
  for (int k = 0; k < n && !found; ++k) {
    Point3 w = pos[corners[k]] - c;
    w = w - normal * (normal % w);
    if (w.Length() > 0.01f) {
      const Point3 unit = w.Normalize();
      axis1 = ((normal ^ unit) - unit).Normalize();
      found = true;
    }
  }
  if (!found) {
    // A polygon too small to give a direction: an axis across the normal's
    // largest component (by size; the later of equal ones).
    int i = 0;
    for (int a = 1; a < 3; ++a)
      if (std::fabs(normal[a]) >= std::fabs(normal[i])) i = a;
    const int j1 = (i + 1) % 3, j2 = (i + 2) % 3;
    const int j = std::fabs(normal[j2]) > std::fabs(normal[j1]) ? j2 : j1;
    Point3 v;
    v[i] = normal[j];
    v[j] = -normal[i];
    axis1 = v.Normalize();
  }
  const Point3 axis2 = normal ^ axis1;
  auto raw = [&](DWORD v) {
    const Point3 d = pos[v] - c;
    return Point3(d % axis1, d % axis2, 0.0f);
  };
  Point3 lo = raw(static_cast<DWORD>(corners[0])), hi = lo;
  for (int k = 0; k < n; ++k) {
    const Point3 r = raw(static_cast<DWORD>(corners[k]));
    cornerUV[k] = r;
    lo.x = std::min(lo.x, r.x);
    lo.y = std::min(lo.y, r.y);
    hi.x = std::max(hi.x, r.x);
    hi.y = std::max(hi.y, r.y);
  }
  const float su = hi.x - lo.x > 0.01f ? 1.0f / (hi.x - lo.x) : 1.0f;
  const float sv = hi.y - lo.y > 0.01f ? 1.0f / (hi.y - lo.y) : 1.0f;
  for (int k = 0; k < n; ++k) cornerUV[k] = Point3((cornerUV[k].x - lo.x) * su, (cornerUV[k].y - lo.y) * sv, 0.0f);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Point3 r = raw(vertices[i]);
    vertexUV[i] = Point3(std::clamp((r.x - lo.x) * su, 0.0f, 1.0f), std::clamp((r.y - lo.y) * sv, 0.0f, 1.0f), 0.0f);
  }
}

void MapFacesByPolygons(Mesh& mesh, const UVWMapper& mapper, int channel, bool selectedOnly) {
  Tab<int> faces, faceOffsets, corners, cornerOffsets;
  FindMappingPolygons(faces, faceOffsets, corners, cornerOffsets, mesh);
  MappedChannel target(mesh, channel, selectedOnly);
  TVFace* mf = target.Faces();

  const std::size_t nv = static_cast<std::size_t>(mesh.numVerts);
  std::vector<unsigned char> mark(nv, PolygonVertexOutside);
  std::vector<int> choice(nv, -1);           // per mesh vertex: the map vertex its corners use
  std::vector<int> owner(static_cast<std::size_t>(target.Count()), -1);  // per map vertex: the polygon that wrote it
  std::vector<DWORD> others;
  std::vector<Point3> cornerUV, vertexUV;

  const int numPolygons = faceOffsets.Count() - 1;
  for (int p = 0; p < numPolygons; ++p) {
    const int cb = cornerOffsets[p], n = cornerOffsets[p + 1] - cb;
    const int* outline = n > 0 ? corners.Addr(cb) : nullptr;
    for (int k = 0; k < n; ++k) mark[outline[k]] = PolygonVertexCorner;
    others.clear();
    for (int i = faceOffsets[p]; i < faceOffsets[p + 1]; ++i) {
      const int f = faces[i];
      for (int k = 0; k < 3; ++k) {
        const DWORD v = mesh.faces[f].v[k];
        if (mark[v] == PolygonVertexOutside) {
          mark[v] = PolygonVertexOther;
          others.push_back(v);
        }
        choice[v] = static_cast<int>(mf[f].t[k]);
      }
    }
    // A polygon whose outline has fewer than three corners (no border, or a
    // border too short) gets (0, 0, 0) throughout.
    cornerUV.assign(static_cast<std::size_t>(n), Point3());
    vertexUV.assign(others.size(), Point3());
    MapPolygon(cornerUV, vertexUV, outline, n, others, mapper, mesh);

    auto write = [&](DWORD v, const Point3& uvw) {
      int t = choice[v];
      if (t < 0) return;
      if (owner[t] != -1 && owner[t] != p) {
        t = static_cast<int>(target.Add(uvw));
        owner.push_back(-1);
        choice[v] = t;
      }
      owner[t] = p;
      target.Value(static_cast<DWORD>(t)) = uvw;
    };
    for (int k = 0; k < n; ++k) write(static_cast<DWORD>(outline[k]), cornerUV[k]);
    for (std::size_t i = 0; i < others.size(); ++i) write(others[i], vertexUV[i]);
    for (int i = faceOffsets[p]; i < faceOffsets[p + 1]; ++i) {
      const int f = faces[i];
      for (int k = 0; k < 3; ++k) mf[f].t[k] = static_cast<DWORD>(choice[mesh.faces[f].v[k]]);
    }
    for (int k = 0; k < n; ++k) {
      mark[outline[k]] = PolygonVertexOutside;
      choice[outline[k]] = -1;
    }
    for (DWORD v : others) {
      mark[v] = PolygonVertexOutside;
      choice[v] = -1;
    }
  }
  target.Finish();
}

}  // namespace VornMeshDetail
