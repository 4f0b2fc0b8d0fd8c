// Polygons: the triangulation of an n-sided polygon of mesh vertices, and
// its creation as triangles in a delta. The triangulation is a fan when every
// corner turns the same way, else ear clipping in the polygon's own plane.
#include <vector>

#include "debug_print.h"
#include "editops/editops_internal.h"

namespace {

// Margin by which a corner must turn to count as convex, and the tolerance
// of the first ear-clipping pass (the second pass uses its negative).
constexpr float kTurnMargin = 0.0001f;

// How corner i turns between its neighbours, seen along n.
float Turn(const Point3& n, const Point3& prev, const Point3& at, const Point3& next) {
  return n % ((at - prev) ^ (next - at));
}

// One side plane of a candidate ear: points inside the triangle lie on its
// positive side.
struct SidePlane {
  Point3 m;
  float offset = 0.0f;
};

SidePlane PlaneOf(const Point3& n, const Point3& a, const Point3& b) {
  Point3 e = b - a;
  const float along = e % n;
  if (along != 0.0f) e -= n * along;
  e = e.Normalize();
  SidePlane p;
  p.m = n ^ e;
  p.offset = p.m % a;
  return p;
}

void WriteFan(int deg, int* tri) {
  for (int k = 0; k + 2 < deg; ++k) {
    tri[3 * k] = 0;
    tri[3 * k + 1] = k + 1;
    tri[3 * k + 2] = k + 2;
  }
}

}  // namespace

void FindTriangulation(Mesh& mesh, int deg, const int* v, int* tri) {
  if (tri == nullptr) return;
  if (deg < 4) {
    tri[0] = 0;
    tri[1] = 1;
    tri[2] = 2;
    return;
  }
  if (v == nullptr) {
    DebugPrint("FindTriangulation: no vertex list; writing a fan\n");
    WriteFan(deg, tri);
    return;
  }
  std::vector<Point3> p(static_cast<std::size_t>(deg));
  for (int k = 0; k < deg; ++k) {
    if (v[k] < 0 || v[k] >= mesh.numVerts) {
      DebugPrint("FindTriangulation: corner %d names vertex %d of %d; writing a fan\n", k, v[k], static_cast<int>(mesh.numVerts));
      WriteFan(deg, tri);
      return;
    }
    p[static_cast<std::size_t>(k)] = mesh.verts[v[k]];
  }
  auto at = [&p, deg](int k) -> const Point3& { return p[static_cast<std::size_t>(((k % deg) + deg) % deg)]; };

  Point3 c(0, 0, 0);
  for (const Point3& q : p) c += q;
  c /= static_cast<float>(deg);
  Point3 n(0, 0, 0);
  for (int k = 0; k < deg; ++k) n += (at(k) - c) ^ (at(k + 1) - c);
  n = n.Normalize();

  int convex = 0;
  while (convex < deg && Turn(n, at(convex - 1), at(convex), at(convex + 1)) > kTurnMargin) ++convex;
  if (convex == deg) {
    WriteFan(deg, tri);
    return;
  }

  // Ear clipping over a working polygon of corner numbers.
  std::vector<int> work(static_cast<std::size_t>(deg));
  for (int k = 0; k < deg; ++k) work[static_cast<std::size_t>(k)] = k;
  auto pos = [&](int w) -> const Point3& { return p[static_cast<std::size_t>(work[static_cast<std::size_t>(w)])]; };
  int count = deg;
  int start = deg - 1;
  int out = 0;
  while (count > 3) {
    int ear = -1;
    for (int pass = 0; pass < 2 && ear < 0; ++pass) {
      const float t = pass == 0 ? kTurnMargin : -kTurnMargin;
      for (int k = 0; k < count && ear < 0; ++k) {
        const int i = (start + k) % count;
        const int prev = (i + count - 1) % count;
        const int next = (i + 1) % count;
        if (Turn(n, pos(prev), pos(i), pos(next)) < t) continue;
        const SidePlane sides[3] = {PlaneOf(n, pos(i), pos(next)), PlaneOf(n, pos(next), pos(prev)),
                                    PlaneOf(n, pos(prev), pos(i))};
        bool blocked = false;
        for (int w = (next + 1) % count; w != prev && !blocked; w = (w + 1) % count) {
          bool inside = true;
          for (const SidePlane& s : sides) {
            if (s.m % pos(w) - s.offset < t) {
              inside = false;
              break;
            }
          }
          blocked = inside;
        }
        if (!blocked) ear = i;
      }
    }
    // No ear by either pass: the last working corner is cut off regardless.
    const int i = ear >= 0 ? ear : count - 1;
    const int prev = (i + count - 1) % count;
    const int next = (i + 1) % count;
    tri[out++] = work[static_cast<std::size_t>(prev)];
    tri[out++] = work[static_cast<std::size_t>(i)];
    tri[out++] = work[static_cast<std::size_t>(next)];
    work.erase(work.begin() + i);
    --count;
    start = (i + 1) % count;
  }
  tri[out++] = work[0];
  tri[out++] = work[1];
  tri[out++] = work[2];
}

DWORD MeshDelta::CreatePolygon(Mesh& mesh, int deg, const int* v, DWORD smGroup, unsigned short matID) {
  if (deg < 3 || v == nullptr) {
    DebugPrint("MeshDelta::CreatePolygon: a polygon needs 3 or more vertices (degree %d)\n", deg);
    return UNDEFINED;
  }
  // The corners in the delta's output numbering; a corner outside the mesh
  // or deleted by the delta refuses the whole polygon.
  std::vector<DWORD> corner(static_cast<std::size_t>(deg));
  for (int k = 0; k < deg; ++k) {
    const DWORD o = v[k] >= 0 && v[k] < mesh.numVerts ? VornMeshDetail::OutputVertOf(*this, static_cast<DWORD>(v[k]))
                                                      : UNDEFINED;
    if (o == UNDEFINED) {
      DebugPrint("MeshDelta::CreatePolygon: corner %d names vertex %d, which the mesh or the delta lacks\n", k, v[k]);
      return UNDEFINED;
    }
    corner[static_cast<std::size_t>(k)] = o;
  }
  const DWORD first = OutFNum();
  const DWORD materialBits = static_cast<DWORD>(matID) << FaceMatIdShift;
  int count = 0;
  if (deg == 3) {
    if (mesh.DoesFaceExist(static_cast<DWORD>(v[0]), static_cast<DWORD>(v[1]), static_cast<DWORD>(v[2])))
      return UNDEFINED;
    const Face f{{corner[0], corner[1], corner[2]}, smGroup, materialBits | FaceEdgeVisAll};
    FCreate(&f, 1);
    count = 1;
  } else {
    std::vector<int> tri(static_cast<std::size_t>(3 * (deg - 2)));
    FindTriangulation(mesh, deg, v, tri.data());
    for (int t = 0; t < deg - 2; ++t) {
      const int a = tri[static_cast<std::size_t>(3 * t)];
      const int b = tri[static_cast<std::size_t>(3 * t + 1)];
      const int c = tri[static_cast<std::size_t>(3 * t + 2)];
      if (mesh.DoesFaceExist(static_cast<DWORD>(v[a]), static_cast<DWORD>(v[b]), static_cast<DWORD>(v[c]))) continue;
      // Sides along the outline are visible, diagonals hidden.
      DWORD flags = materialBits;
      if (b == (a + 1) % deg) flags |= FaceEdgeVis0;
      if (c == (b + 1) % deg) flags |= FaceEdgeVis1;
      if (a == (c + 1) % deg) flags |= FaceEdgeVis2;
      const Face f{{corner[static_cast<std::size_t>(a)], corner[static_cast<std::size_t>(b)],
                    corner[static_cast<std::size_t>(c)]},
                   smGroup, flags};
      FCreate(&f, 1);
      ++count;
    }
    if (count == 0) return UNDEFINED;
  }
  CreateDefaultMapFaces(count);
  for (int k = 0; k < count; ++k) fsel.Set(static_cast<int>(first) + k);
  return first;
}
