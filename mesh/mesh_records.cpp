// Members of the Face and TVFace records.
#include "mesh_records.h"

#include "debug_print.h"

namespace {

constexpr DWORD kNoCorner = 3;

// The first corner of `c` holding `x`, or kNoCorner.
inline DWORD FirstCorner(const DWORD (&c)[3], DWORD x) {
  for (DWORD k = 0; k < 3; ++k)
    if (c[k] == x) return k;
  return kNoCorner;
}

// +1 / -1 / 0 for the edge a -> b, found from the first corner holding a.
inline int CornerDirection(const DWORD (&c)[3], DWORD a, DWORD b) {
  const DWORD i = FirstCorner(c, a);
  if (i == kNoCorner) return 0;
  if (c[(i + 1) % 3] == b) return 1;
  if (c[(i + 2) % 3] == b) return -1;
  return 0;
}

}  // namespace

// ---- Face -------------------------------------------------------------------

void Face::setVerts(const DWORD* vrt) {
  v[0] = vrt[0];
  v[1] = vrt[1];
  v[2] = vrt[2];
}

DWORD Face::GetVertIndex(DWORD vert) const { return FirstCorner(v, vert); }

DWORD Face::GetEdgeIndex(DWORD a, DWORD b) const {
  // The last matching corner counts (a degenerate face may hold a vertex
  // twice); b that is no corner reads as corner 0.
  DWORD ia = kNoCorner;
  DWORD ib = 0;
  for (DWORD k = 0; k < 3; ++k) {
    if (v[k] == a) ia = k;
    if (v[k] == b) ib = k;
  }
  switch (ia) {
    case 0:
      return ib == 1 ? 0 : 2;
    case 1:
      return ib == 2 ? 1 : 0;
    case 2:
      return ib != 0 ? 1 : 2;
    default:
      DebugPrint("Face:%d %d %d   v0:%d  v1:%d\n", static_cast<int>(v[0]), static_cast<int>(v[1]),
                 static_cast<int>(v[2]), static_cast<int>(a), static_cast<int>(b));
      return 0;
  }
}

DWORD Face::GetOtherIndex(DWORD a, DWORD b) const {
  for (DWORD k = 0; k < 3; ++k)
    if (v[k] != a && v[k] != b) return v[k];
  return 0;
}

int Face::Direction(DWORD a, DWORD b) const { return CornerDirection(v, a, b); }

void Face::OrderVerts(DWORD& a, DWORD& b) const {
  if (CornerDirection(v, a, b) < 0) {
    const DWORD t = a;
    a = b;
    b = t;
  }
}

void Face::setEdgeVis(int edge, int visFlag) {
  // A shift by a negative or large count is undefined: refuse such edges.
  if (edge < 0 || edge > 2) return;
  const DWORD bit = DWORD{1} << edge;
  if (visFlag)
    flags |= bit;
  else
    flags &= ~bit;
}

void Face::setEdgeVisFlags(int va, int vb, int vc) {
  flags &= ~FaceEdgeVisAll;
  if (va) flags |= FaceEdgeVis0;
  if (vb) flags |= FaceEdgeVis1;
  if (vc) flags |= FaceEdgeVis2;
}

// ---- TVFace -----------------------------------------------------------------

void TVFace::setTVerts(const DWORD* vrt) {
  t[0] = vrt[0];
  t[1] = vrt[1];
  t[2] = vrt[2];
}

DWORD TVFace::GetVertIndex(DWORD vert) const { return FirstCorner(t, vert); }

DWORD TVFace::GetOtherIndex(DWORD a, DWORD b) const {
  // Pass over one corner equal to a and one equal to b, so that a repeated
  // index (a map face may reuse a map vertex) leaves its second corner over.
  bool passedA = false;
  bool passedB = false;
  for (DWORD k = 0; k < 3; ++k) {
    if (!passedA && t[k] == a) {
      passedA = true;
      continue;
    }
    if (!passedB && t[k] == b) {
      passedB = true;
      continue;
    }
    return k;
  }
  return 0;
}

int TVFace::Direction(DWORD a, DWORD b) const {
  if (a == b) return 0;
  return CornerDirection(t, a, b);
}

void TVFace::OrderVerts(DWORD& a, DWORD& b) const {
  if (Direction(a, b) < 0) {
    const DWORD x = a;
    a = b;
    b = x;
  }
}
