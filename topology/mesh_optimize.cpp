// Mesh::Optimize: reduces a mesh by collapsing candidate vertices along one
// of their edges onto a neighbour, pass after pass, while the faces around
// them stay nearly flat and well shaped and open borders stay straight.
//
// The passes never touch the mesh. They work on an edge table of the mesh,
// a table of merge parents (a removed vertex names the vertex it went into)
// and a set of deleted faces; the mesh is rebuilt once at the end. So a run
// that is cancelled, or stops on its counts, hands back the mesh of every
// collapse made so far, and nothing half-renumbered is ever seen.
//
// A collapse of `from` onto `to` along edge e deletes the faces on e. For
// each such face f with third corner c, the edge from-c dies (f's neighbour
// across it takes f's place on the edge to-c), and from's remaining edges
// move to to's table. Every condition a collapse depends on (the faces not
// yet deleted, their third corners, both wing edges of both faces) is
// checked before anything is changed: a collapse that cannot be made
// changes nothing and the vertex stays.
//
// Besides the rules on angles, shapes and lengths, a collapse is refused
// when the two ends share a neighbour that is not a third corner of a face
// on e: the merge would join two edges to that neighbour into one with four
// faces, or stack faces, which no later rule could undo.
//
// The final phase goes through the in-place deletions: the deleted faces go
// with everything that runs parallel to the faces (face and edge selection,
// map faces, specified normals, face data); the kept faces are renumbered
// onto the roots; the map vertices only deleted faces used go; and the
// removed vertices go with everything that runs parallel to the vertices
// (selection, hidden set, flags, vertex data). Blocks another mesh shares
// are made this mesh's own before they change, and the caches are dropped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "adjacency.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/parallel_loops.h"
#include "mesh_op_progress.h"
#include "topology/corner_sets.h"
#include "topology/optimize_internal.h"

namespace {

using VornMeshDetail::MapForWriting;
using VornMeshDetail::MapOf;
using VornMeshDetail::OwnSharedBlocks;
using VornMeshDetail::ReadableFaces;
using VornMeshDetail::ReadableVerts;

constexpr DWORD kSameMaterial = 0x1;
constexpr DWORD kSharedSmoothing = 0x2;
constexpr DWORD kRecomputeVisibility = 0x4;

// The angle whose cosine is c, 0 for c >= 1. Rounding can carry a dot
// product of unit vectors past -1; it is taken as -1. A NaN stays NaN, and
// every threshold comparison with it fails.
float AngleOfCosine(float c) {
  if (c >= 1.0f) return 0.0f;
  return std::acos(std::max(c, -1.0f));
}

// The unit normal (b - a) x (c - b) of a face with corner positions a, b, c.
Point3 FaceNormal(const Point3& a, const Point3& b, const Point3& c) { return Normalize((b - a) ^ (c - b)); }

DWORD MaterialOf(const Face& f) { return (f.flags & FaceMatIdMask) >> FaceMatIdShift; }

class Optimizer {
 public:
  // `shortcuts` false judges each face at every edge it lies on and reads
  // every angle from its arc cosine (the plain reading, for comparison).
  Optimizer(Mesh& mesh, float normalThresh, float borderThresh, float quality, float zorEdge, DWORD flags,
            bool shortcuts)
      : mesh_(mesh),
        shortcuts_(shortcuts),
        normalThresh_(normalThresh),
        borderThresh_(borderThresh),
        quality_(quality),
        zorEdge_(zorEdge),
        flags_(flags),
        nv_(ReadableVerts(mesh)),
        nf_(ReadableFaces(mesh)),
        faces_(mesh.faces),
        verts_(mesh.verts),
        adj_(mesh, 0) {
    // Face normals, once: the collapse test compares against them.
    normals_.resize(static_cast<std::size_t>(nf_));
    Point3* normals = normals_.data();
    const Face* faces = faces_;
    const Point3* verts = verts_;
    VornMeshDetail::ParallelBlocks(nf_, 1, [=](int begin, int end) {
      for (int f = begin; f < end; ++f) {
        const DWORD* v = faces[f].v;
        normals[f] = FaceNormal(verts[v[0]], verts[v[1]], verts[v[2]]);
      }
    });
    parent_.SetCount(nv_);
    parentData_ = parent_.Addr(0);
    for (int v = 0; v < nv_; ++v) parentData_[v] = DWORD(v);
    const BitArray candidates = mesh.VertexTempSel();
    candidates_.resize(static_cast<std::size_t>(nv_));
    for (int v = 0; v < nv_; ++v) candidates_[static_cast<std::size_t>(v)] = candidates[v] ? 1 : 0;
    deleted_.assign(static_cast<std::size_t>(nf_), 0);
    edges_ = adj_.edges.Count() > 0 ? adj_.edges.Addr(0) : nullptr;
    deadEdges_.assign(static_cast<std::size_t>(adj_.edges.Count()), 0);
    liveVerts_ = nv_;
    liveFaces_ = nf_;
    mark_.assign(static_cast<std::size_t>(nv_), 0);
    faceStamp_.assign(static_cast<std::size_t>(nf_), 0);
    // Both cut-offs stay positive for thresholds up to 1.5.
    fastNormalRule_ = shortcuts_ && normalThresh_ > 0.0f && normalThresh_ <= 1.5f;
    const double cosThresh = std::cos(static_cast<double>(normalThresh_));
    cosHigh2_ = (cosThresh + 1e-4) * (cosThresh + 1e-4);
    cosLow2_ = (cosThresh - 1e-4) * (cosThresh - 1e-4);
  }

  // The passes; they end when a pass deletes no face, when the counts fall
  // below a tetrahedron's, or when `progress` answers 0.
  void Run(MeshOpProgress* progress) {
    for (bool removed = true; removed;) {
      removed = false;
      if (progress != nullptr) progress->Init(nv_);
      for (int v = 0; v < nv_; ++v) {
        if (progress != nullptr && v % 10 == 0 && progress->Progress(v) == 0) return;
        const DWORD from = DWORD(v);
        if (parentData_[v] != from || !candidates_[v]) continue;
        DWORD chosen = UNDEFINED, to = UNDEFINED;
        const EdgeSpan list = EdgesAt(from);
        for (int i = 0; i < list.n; ++i) {
          const MEdge& e = edges_[list.p[i]];
          const DWORD ra = e.v[0], rb = e.v[1];
          if (ra == rb) continue;
          const DWORD other = ra == from ? rb : ra;
          if (Collapsible(from, other, list.p[i])) {
            chosen = list.p[i];
            to = other;
            break;
          }
        }
        if (chosen == UNDEFINED) continue;
        int faces = 0;
        if (!Collapse(from, to, chosen, faces)) continue;
        --liveVerts_;
        liveFaces_ -= faces;
        if (faces > 0) removed = true;
        if (liveVerts_ < 4 || liveFaces_ < 2) return;
      }
    }
  }

  // Edge visibility from the angles between the faces of the result.
  void RecomputeVisibility() {
    const int ne = adj_.edges.Count();
    for (int i = 0; i < ne; ++i) {
      if (deadEdges_[static_cast<std::size_t>(i)]) continue;
      const MEdge& e = edges_[i];
      const DWORD ra = Root(e.v[0]), rb = Root(e.v[1]);
      const bool has0 = e.f[0] != UNDEFINED, has1 = e.f[1] != UNDEFINED;
      if (has0 && has1) {
        if (deleted_[e.f[0]] || deleted_[e.f[1]]) continue;
        const float angle = AngleOfCosine(DotProd(CurrentNormal(e.f[0]), CurrentNormal(e.f[1])));
        if (normalThresh_ > angle) {
          SetEdgeVisibility(e.f[0], ra, rb, false);
          SetEdgeVisibility(e.f[1], ra, rb, false);
        }
      } else if (has0 || has1) {
        const DWORD f = has0 ? e.f[0] : e.f[1];
        if (!deleted_[f]) SetEdgeVisibility(f, ra, rb, true);
      }
    }
  }

  // Rebuilds the mesh from the collapses made.
  void Finish() {
    normals_.clear();
    normals_.shrink_to_fit();
    BitArray removedVerts(nv_);
    for (int v = 0; v < nv_; ++v)
      if (parentData_[v] != DWORD(v)) removedVerts.Set(v);
    BitArray deletedFaces(nf_);
    for (int f = 0; f < nf_; ++f)
      if (deleted_[static_cast<std::size_t>(f)]) deletedFaces.Set(f);
    const bool facesGo = deletedFaces.AnyBitSet();
    const bool vertsGo = removedVerts.AnyBitSet();
    const bool visibility = (flags_ & kRecomputeVisibility) != 0;
    if (!facesGo && !vertsGo && !visibility) return;

    // Visibility is written on the faces as they are, before any goes; the
    // faces must be this mesh's own first.
    OwnSharedBlocks(mesh_, MeshChannelTopo);
    faces_ = mesh_.faces;
    if (visibility) RecomputeVisibility();

    // The map vertices that only deleted faces use, per channel, found
    // while the map faces still run parallel to the old faces.
    struct MapVerts {
      int channel;
      BitArray iso;
    };
    std::vector<MapVerts> mapVerts;
    if (facesGo) {
      for (int mp = -2; mp < mesh_.getNumMaps(); ++mp) {
        const MeshMap* map = MapOf(mesh_, mp);
        if (map == nullptr || map->faces == nullptr || map->numFaces <= 0 || map->numVerts <= 0) continue;
        BitArray iso = OnlyDeletedFacesUse(*map);
        if (iso.AnyBitSet()) mapVerts.push_back(MapVerts{mp, std::move(iso)});
      }
    }

    mesh_.DeleteFaceSet(deletedFaces);
    // The kept faces, now 0 .. numFaces-1 in their old order, on the roots.
    OwnSharedBlocks(mesh_, MeshChannelTopo);
    Face* kept = mesh_.faces;
    const int numKept = ReadableFaces(mesh_);
    for (int f = 0; f < numKept; ++f)
      for (DWORD& c : kept[f].v) c = Root(c);
    for (MapVerts& m : mapVerts) {
      if (MeshMap* map = MapForWriting(mesh_, m.channel)) map->DeleteVertSet(m.iso);
    }
    VornMeshDetail::SyncCachedMaps(mesh_);
    // No kept face uses a removed vertex any more: only the vertices go.
    if (vertsGo) mesh_.DeleteVertSet(removedVerts);
    mesh_.InvalidateGeomCache();
    mesh_.InvalidateTopologyCache();
  }

 private:
  // A vertex's edge table as a plain array.
  struct EdgeSpan {
    const DWORD* p;
    int n;
  };
  EdgeSpan EdgesAt(DWORD v) const {
    const DWORDTab& t = adj_.list[v];
    const int n = t.Count();
    return EdgeSpan{n > 0 ? t.Addr(0) : nullptr, n};
  }

  // AdjEdgeList::FindEdge with roots, on the plain arrays: the first edge in
  // a's table whose ends have the roots a and b; UNDEFINED when none.
  DWORD FindEdge(DWORD a, DWORD b) {
    const EdgeSpan t = EdgesAt(a);
    for (int i = 0; i < t.n; ++i) {
      const MEdge& m = edges_[t.p[i]];
      const DWORD ra = m.v[0], rb = m.v[1];
      if ((ra == a && rb == b) || (ra == b && rb == a)) return t.p[i];
    }
    return UNDEFINED;
  }

  // A stamp no vertex or face holds yet; on wrap-around every mark is reset.
  void NextStamp() {
    if (++stamp_ == 0) {
      std::fill(mark_.begin(), mark_.end(), 0u);
      std::fill(faceStamp_.begin(), faceStamp_.end(), 0u);
      stamp_ = 1;
    }
  }

  // DWORDTabFindRoot inlined: the chain is followed from v and its root
  // stored at v. Every index here names a vertex (illegal faces went first,
  // and the table only ever names vertices), so no range check is needed;
  // merges never form a cycle (a vertex is merged only while it is a root,
  // into another root).
  DWORD Root(DWORD v) {
    DWORD* parent = parentData_;
    DWORD r = parent[v];
    if (r == v) return v;
    while (parent[r] != r) r = parent[r];
    parent[v] = r;
    return r;
  }
  const Point3& P(DWORD v) const { return verts_[v]; }

  // The normal of face f on the roots of its corners, from the positions.
  Point3 CurrentNormal(DWORD f) {
    const DWORD* v = faces_[f].v;
    return FaceNormal(P(Root(v[0])), P(Root(v[1])), P(Root(v[2])));
  }

  // Sets or clears the visibility of the edge of face f whose corners have
  // the roots a and b; nothing when the face has no such edge.
  void SetEdgeVisibility(DWORD f, DWORD a, DWORD b, bool visible) {
    Face& face = faces_[f];
    for (int k = 0; k < 3; ++k) {
      const DWORD p = Root(face.v[k]), q = Root(face.v[(k + 1) % 3]);
      if ((p == a && q == b) || (p == b && q == a)) {
        face.setEdgeVis(k, visible ? 1 : 0);
        return;
      }
    }
  }

  // numVerts bits of `map`: the map vertices that deleted faces use and no
  // kept face does. Only map faces that exist are read; corners outside the
  // map vertices are ignored. Empty when a kept map face has such a corner:
  // the map cannot be renumbered then, and keeping its vertices is harmless.
  BitArray OnlyDeletedFacesUse(const MeshMap& map) const {
    const int n = std::min(nf_, map.numFaces);
    const DWORD numMapVerts = static_cast<DWORD>(map.numVerts);
    BitArray byDeleted(map.numVerts), byKept(map.numVerts);
    for (int f = 0; f < n; ++f) {
      BitArray& set = deleted_[f] ? byDeleted : byKept;
      for (DWORD t : map.faces[f].t) {
        if (t < numMapVerts)
          set.Set(static_cast<int>(t));
        else if (!deleted_[f])
          return BitArray();
      }
    }
    // Kept faces past the map's faces get map face (0, 0, 0).
    for (int f = n; f < nf_; ++f) {
      if (!deleted_[f]) {
        byKept.Set(0);
        break;
      }
    }
    byDeleted &= ~byKept;
    return byDeleted;
  }

  // The collapse test of from onto to along edge e: every edge of from's
  // table must pass every rule.
  bool Collapsible(DWORD from, DWORD to, DWORD e) {
    const MEdge& edge = edges_[e];
    const DWORD f0e = edge.f[0], f1e = edge.f[1];
    const EdgeSpan list = EdgesAt(from);
    NextStamp();
    bool first = true;
    DWORD group = 0, material = 0;
    for (int i = 0; i < list.n; ++i) {
      const DWORD mi = list.p[i];
      const MEdge& m = edges_[mi];
      const bool live = m.f[0] != UNDEFINED || m.f[1] != UNDEFINED;
      if (live) {
        const DWORD lead = m.f[0] != UNDEFINED ? m.f[0] : m.f[1];
        if (flags_ & kSharedSmoothing) {
          // The first live entry sets the reference group; a face with no
          // group there fails at once.
          if (first) {
            group = faces_[lead].smGroup;
            if (group == 0) return false;
          } else if (m.f[0] != UNDEFINED && (faces_[m.f[0]].smGroup & group) == 0) {
            return false;
          }
          if (m.f[1] != UNDEFINED && (faces_[m.f[1]].smGroup & group) == 0) return false;
        }
        if (flags_ & kSameMaterial) {
          if (first) material = MaterialOf(faces_[lead]);
          for (DWORD f : m.f)
            if (f != UNDEFINED && MaterialOf(faces_[f]) != material) return false;
        }
        first = false;
      }
      if (mi == e) continue;
      const DWORD ra = m.v[0], rb = m.v[1];
      const DWORD other = ra == from ? rb : ra;

      if (m.f[0] == UNDEFINED || m.f[1] == UNDEFINED) {
        // Border: from must lie on the straight run from to to other.
        const Point3 d1 = P(other) - P(from), d2 = P(from) - P(to);
        const float lengths = d1.Length() * d2.Length();
        if (lengths == 0.0f) return false;
        const float c = DotProd(d1, d2) / lengths;
        if (!(c >= 0.0f)) return false;
        if (!(borderThresh_ > AngleOfCosine(c))) return false;
      }

      for (DWORD fk : m.f) {
        if (fk == UNDEFINED || fk == f0e || fk == f1e) continue;
        // A face lies on two edges of from: the rule reads the same both
        // times, so the second reading is skipped.
        if (shortcuts_ && faceStamp_[fk] == stamp_) continue;
        faceStamp_[fk] = stamp_;
        if (!FaceStaysSound(fk, from, to)) return false;
      }

      if (zorEdge_ > 0.0f) {
        bool shares = false;
        for (DWORD a : m.f)
          for (DWORD b : edge.f) shares = shares || (a != UNDEFINED && a == b);
        if (!shares && (P(other) - P(from)).Length() > zorEdge_) return false;
      }
    }
    return KeepsTheSurfaceManifold(from, to, edge);
  }

  // The vertices joined to both from and to by an edge are the third
  // corners of the faces on e, and no others: a further common neighbour x
  // would leave two edges to-x after the merge, each with its faces, and
  // the surface would be pinched into an edge of four faces (or a face laid
  // on another).
  bool KeepsTheSurfaceManifold(DWORD from, DWORD to, const MEdge& edge) {
    NextStamp();
    const EdgeSpan fromEdges = EdgesAt(from);
    for (int i = 0; i < fromEdges.n; ++i) {
      const MEdge& m = edges_[fromEdges.p[i]];
      const DWORD ra = m.v[0], rb = m.v[1];
      mark_[ra == from ? rb : ra] = stamp_;
    }
    DWORD wings[2] = {UNDEFINED, UNDEFINED};
    for (int side = 0; side < 2; ++side) {
      const DWORD f = edge.f[side];
      if (f == UNDEFINED) continue;
      for (DWORD corner : faces_[f].v) {
        const DWORD r = Root(corner);
        if (r != from && r != to) {
          wings[side] = r;
          break;
        }
      }
    }
    const EdgeSpan toEdges = EdgesAt(to);
    for (int i = 0; i < toEdges.n; ++i) {
      const MEdge& m = edges_[toEdges.p[i]];
      const DWORD ra = m.v[0], rb = m.v[1];
      const DWORD x = ra == to ? rb : ra;
      if (x == from || x == to || mark_[x] != stamp_) continue;
      if (x != wings[0] && x != wings[1]) return false;
    }
    return true;
  }

  // normalThresh > the angle between the unit vector of `cross` (a face's
  // (b - a) x (c - b)) and the unit normal `stored`. Away from the
  // threshold's own cosine the answer is read from the unnormalised dot
  // product and squared length, without a root or a division: there the
  // cosine differs from the threshold's by more than any rounding of the
  // normalisation and the arc cosine. Close to it, and for thresholds outside
  // (0, 1.5], the normal is normalised and the angle computed.
  bool NormalStaysClose(const Point3& cross, const Point3& stored) const {
    if (fastNormalRule_) {
      const double dot = double(cross.x) * stored.x + double(cross.y) * stored.y + double(cross.z) * stored.z;
      const double len2 = double(cross.x) * cross.x + double(cross.y) * cross.y + double(cross.z) * cross.z;
      if (len2 > 0.0) {
        if (dot > 0.0 && dot * dot > cosHigh2_ * len2) return true;
        if (dot <= 0.0 || dot * dot < cosLow2_ * len2) return false;
      }
    }
    return normalThresh_ > AngleOfCosine(DotProd(Normalize(cross), stored));
  }

  // Face fk with from moved onto to: its normal stays within normalThresh of
  // the stored one and, with a quality asked for, its shape stays good.
  bool FaceStaysSound(DWORD fk, DWORD from, DWORD to) {
    DWORD r[3];
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
      r[k] = Root(faces_[fk].v[k]);
      if (!moved && r[k] == from) {
        r[k] = to;
        moved = true;
      }
    }
    const Point3 &a = P(r[0]), &b = P(r[1]), &c = P(r[2]);
    if (!NormalStaysClose((b - a) ^ (c - b), normals_[fk])) return false;
    if (quality_ > 0.0f) {
      const Point3 e1 = b - a, e2 = c - b, e3 = a - c;
      const Point3 cross = e1 ^ e2;
      const float h1 = std::fabs(DotProd(Normalize(cross ^ e1), e2));
      const float h2 = std::fabs(DotProd(Normalize(cross ^ e2), e3));
      const float h3 = std::fabs(DotProd(Normalize(cross ^ e3), e1));
      const float longest = std::max({e1.Length(), e2.Length(), e3.Length()});
      const float q = longest == 0.0f ? 0.0f : std::min({h1, h2, h3}) / longest;
      if (quality_ > q) return false;
    }
    return true;
  }

  // Merges from into to along e, deleting the faces on e; `faces` receives
  // how many. False, changing nothing, when a face of e is already deleted
  // or lacks its third corner or a wing edge.
  bool Collapse(DWORD from, DWORD to, DWORD e, int& faces) {
    struct Wing {
      DWORD face, corner, gone, kept;  // gone: from-corner; kept: to-corner
    };
    Wing wings[2];
    int n = 0;
    const MEdge& edge = edges_[e];
    for (DWORD f : edge.f) {
      if (f == UNDEFINED) continue;
      if (deleted_[f]) return false;
      DWORD c = UNDEFINED;
      for (DWORD corner : faces_[f].v) {
        const DWORD r = Root(corner);
        if (r != from && r != to) {
          c = r;
          break;
        }
      }
      if (c == UNDEFINED) return false;
      const DWORD gone = FindEdge(from, c);
      const DWORD kept = FindEdge(to, c);
      if (gone == UNDEFINED || kept == UNDEFINED) return false;
      wings[n++] = Wing{f, c, gone, kept};
    }

    for (int i = 0; i < n; ++i) {
      const Wing& w = wings[i];
      const MEdge& gone = edges_[w.gone];
      const DWORD across = gone.f[0] == w.face ? gone.f[1] : gone.f[0];
      MEdge& kept = edges_[w.kept];
      if (kept.f[0] == w.face)
        kept.f[0] = across;
      else if (kept.f[1] == w.face)
        kept.f[1] = across;
      deleted_[w.face] = 1;
      adj_.RemoveEdge(w.corner, w.gone);
      deadEdges_[w.gone] = 1;
    }
    deadEdges_[e] = 1;
    parentData_[from] = to;
    adj_.TransferEdges(from, to, n > 0 ? wings[0].gone : UNDEFINED, n > 1 ? wings[1].gone : UNDEFINED, e);
    // The edges from brought along now end at to.
    const EdgeSpan moved = EdgesAt(to);
    for (int i = 0; i < moved.n; ++i) {
      MEdge& m = edges_[moved.p[i]];
      for (DWORD& end : m.v)
        if (end == from) end = to;
    }
    faces = n;
    return true;
  }

  Mesh& mesh_;
  const bool shortcuts_;
  const float normalThresh_, borderThresh_, quality_, zorEdge_;
  const DWORD flags_;
  const int nv_, nf_;
  Face* faces_;
  const Point3* verts_;
  AdjEdgeList adj_;
  std::vector<Point3> normals_;
  // The edge records (their count never changes). Every edge in a vertex's
  // table has roots at both ends: a collapse moves the ends of the edges it
  // hands over to the vertex they go to, so the ends are read without a
  // look-up (and are no longer ordered by size).
  MEdge* edges_ = nullptr;
  DWORDTab parent_;
  DWORD* parentData_ = nullptr;
  std::vector<unsigned char> candidates_;
  std::vector<unsigned char> deleted_;    // per face
  std::vector<unsigned char> deadEdges_;  // edges a collapse took out of every table
  std::vector<unsigned> mark_;       // per vertex: the stamp of the last test that met it
  std::vector<unsigned> faceStamp_;  // per face: the stamp of the last test that read it
  unsigned stamp_ = 0;
  bool fastNormalRule_ = false;
  double cosHigh2_ = 0.0, cosLow2_ = 0.0;  // squares of the cosines just above and below the threshold's
  int liveVerts_ = 0;
  int liveFaces_ = 0;
};

}  // namespace

void VornMeshDetail::RunOptimize(Mesh& mesh, float normalThresh, float borderThresh, float quality, float zorEdge,
                                 DWORD flags, MeshOpProgress* progress, bool shortcuts) {
  mesh.RemoveDegenerateFaces();
  mesh.RemoveIllegalFaces();
  if (ReadableFaces(mesh) == 0 || ReadableVerts(mesh) == 0) return;
  Optimizer optimizer(mesh, normalThresh, borderThresh, quality, zorEdge, flags, shortcuts);
  optimizer.Run(progress);
  optimizer.Finish();
}

void Mesh::Optimize(float normalThresh, float borderThresh, float quality, float zorEdge, DWORD flags,
                    MeshOpProgress* progress) {
  VornMeshDetail::RunOptimize(*this, normalThresh, borderThresh, quality, zorEdge, flags, progress, true);
}
