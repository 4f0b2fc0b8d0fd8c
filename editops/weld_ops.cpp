// Merging vertices: the vertices of a set within a distance of each other,
// a whole set into one point, and every cluster of selected edges into its
// centroid. Each resets the delta to the mesh, so every index here is the
// mesh's. The result is a move of each surviving vertex, corner remaps of
// the faces that keep one merged corner, visibility changes that keep
// visible outlines visible, and deletions of the faces that collapse and of
// the merged-away vertices. Map channels are not touched.
#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "adjacency.h"
#include "editops/topology_edit_internal.h"
#include "point3_octree.h"

using VornMeshDetail::MeshFaceCount;
using VornMeshDetail::MeshVertCount;
using VornMeshDetail::ResetDeltaToMesh;

namespace {

// The working state of welding groups of vertices onto survivors, sized once
// per call: which vertices form the current group, the visibility marks of
// pass A, and what the passes collected.
class GroupWelder {
 public:
  GroupWelder(const Mesh& mesh, DWORD nv, DWORD nf)
      : mesh_(mesh), nv_(nv), inGroup_(nv, 0), marked_(nv, 0), deleteFace_(nf, 0) {}

  // Welds `members` (vertices below nv) onto `s`, examining `faces` (below
  // nf, each once). A face with one member corner has that corner remapped
  // to s (skipped when it already is s and `skipSame`), and its edges
  // towards a neighbour w made visible when any examined edge between a
  // member and w was visible; a face with two or three is deleted. With
  // `skipDeleted` faces deleted by an earlier group are not changed again.
  template <class FaceRange>
  void Weld(const std::vector<DWORD>& members, DWORD s, const FaceRange& faces, bool skipSame, bool skipDeleted) {
    for (DWORD v : members) inGroup_[v] = 1;
    for (DWORD f : faces) MarkVisibility(f);
    for (DWORD f : faces) {
      if (skipDeleted && deleteFace_[f]) continue;
      Change(f, s, skipSame);
    }
    for (DWORD v : members) inGroup_[v] = 0;
    for (DWORD v : markedList_) marked_[v] = 0;
    markedList_.clear();
  }

  // Records what the groups collected: visibility changes, remaps (sorted
  // by face; records of one face merge), then the face deletions.
  void Record(MeshDelta& d) {
    std::stable_sort(changes_.begin(), changes_.end(),
                     [](const FaceChange& a, const FaceChange& b) { return a.fid < b.fid; });
    std::vector<FaceChange> merged;
    for (const FaceChange& c : changes_) {
      if (!merged.empty() && merged.back().fid == c.fid) {
        merged.back().flags |= c.flags;
        merged.back().val |= c.val;
      } else {
        merged.push_back(c);
      }
    }
    if (!merged.empty()) d.FChange(merged.data(), static_cast<int>(merged.size()));
    std::stable_sort(remaps_.begin(), remaps_.end(),
                     [](const FaceRemap& a, const FaceRemap& b) { return a.fid < b.fid; });
    for (const FaceRemap& r : remaps_) d.FRemap(r.fid, r.flags, r.v);
    BitArray del(static_cast<int>(deleteFace_.size()));
    bool any = false;
    for (std::size_t f = 0; f < deleteFace_.size(); ++f)
      if (deleteFace_[f]) {
        del.Set(static_cast<int>(f));
        any = true;
      }
    if (any) d.FDelete(del);
  }

 private:
  bool In(DWORD v) const { return v < nv_ && inGroup_[v]; }
  void Mark(DWORD v) {
    if (v >= nv_ || marked_[v]) return;
    marked_[v] = 1;
    markedList_.push_back(v);
  }
  // Member corners of face f; `first` the first of them, `firstOut` the
  // first corner that is not one.
  int Count(const Face& face, int& first, int& firstOut) const {
    int c = 0;
    first = firstOut = -1;
    for (int j = 0; j < 3; ++j) {
      if (In(face.v[j])) {
        if (first < 0) first = j;
        ++c;
      } else if (firstOut < 0) {
        firstOut = j;
      }
    }
    return c;
  }
  static bool Visible(const Face& face, int edge) { return (face.flags & (1u << edge)) != 0; }

  // Pass A: the neighbours a visible edge joins to the group.
  void MarkVisibility(DWORD f) {
    const Face& face = mesh_.faces[f];
    int j = 0, k = 0;
    const int c = Count(face, j, k);
    if (c == 2) {
      if (Visible(face, k) || Visible(face, (k + 2) % 3)) Mark(face.v[k]);
    } else if (c == 1) {
      if (Visible(face, j)) Mark(face.v[(j + 1) % 3]);
      if (Visible(face, (j + 2) % 3)) Mark(face.v[(j + 2) % 3]);
    }
  }

  // Pass B, on the mesh's face flags.
  void Change(DWORD f, DWORD s, bool skipSame) {
    const Face& face = mesh_.faces[f];
    int j = 0, k = 0;
    const int c = Count(face, j, k);
    if (c >= 2) {
      deleteFace_[f] = 1;
      return;
    }
    if (c != 1) return;
    const int after = (j + 1) % 3, before = (j + 2) % 3;
    auto marked = [&](DWORD v) { return v < nv_ && marked_[v]; };
    if (!Visible(face, j) && marked(face.v[after])) changes_.push_back(FaceChange{f, 1u << j, 1u << j});
    if (!Visible(face, before) && marked(face.v[before]))
      changes_.push_back(FaceChange{f, 1u << before, 1u << before});
    if (skipSame && face.v[j] == s) return;
    DWORD v[3] = {0, 0, 0};
    v[j] = s;
    remaps_.push_back(FaceRemap(f, 1u << j, v));
  }

  const Mesh& mesh_;
  DWORD nv_;
  std::vector<char> inGroup_, marked_, deleteFace_;
  std::vector<DWORD> markedList_;
  std::vector<FaceChange> changes_;
  std::vector<FaceRemap> remaps_;
};

// Every face index 0 .. n-1, as a range for GroupWelder::Weld.
struct AllFaces {
  DWORD n;
  struct It {
    DWORD f;
    DWORD operator*() const { return f; }
    It& operator++() {
      ++f;
      return *this;
    }
    bool operator!=(const It& o) const { return f != o.f; }
  };
  It begin() const { return It{0}; }
  It end() const { return It{n}; }
};

}  // namespace

void MeshDelta::WeldVertSet(Mesh& mesh, BitArray verts, Point3* target) {
  ResetDeltaToMesh(*this, mesh);
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));
  const std::vector<DWORD> members = VornMeshDetail::SetIndices(verts, nv);
  if (members.size() < 2) return;

  const DWORD s = members.front();
  Point3 to;
  if (target != nullptr) {
    to = *target;
  } else {
    Point3 sum(0, 0, 0);
    for (DWORD v : members) sum += mesh.verts[v];
    to = sum * (1.0f / static_cast<float>(members.size()));
  }
  Move(static_cast<int>(s), to - mesh.verts[s]);

  GroupWelder welder(mesh, nv, nf);
  welder.Weld(members, s, AllFaces{nf}, true, false);
  welder.Record(*this);
  BitArray gone(static_cast<int>(OutVNum()));
  for (DWORD v : members)
    if (v != s) gone.Set(static_cast<int>(v));
  VDelete(gone);
}

int MeshDelta::WeldByThreshold(Mesh& mesh, BitArray verts, float threshold) {
  ResetDeltaToMesh(*this, mesh);
  const DWORD nv = std::min(vnum, MeshVertCount(mesh));
  const DWORD nf = std::min(fnum, MeshFaceCount(mesh));
  const std::vector<DWORD> setVerts = VornMeshDetail::SetIndices(verts, nv);
  if (setVerts.size() < 2) return 0;

  std::vector<Point3> points(setVerts.size());
  for (std::size_t i = 0; i < setVerts.size(); ++i) points[i] = mesh.verts[setVerts[i]];
  const Point3Octree tree(points.data(), static_cast<int>(points.size()), 16);

  // Faces at each set vertex, in face order, once per corner it fills: one
  // flat array, vertex v's faces at incident[start[slot] .. start[slot + 1]).
  std::vector<DWORD> slot(nv, UNDEFINED);
  for (std::size_t i = 0; i < setVerts.size(); ++i) slot[setVerts[i]] = static_cast<DWORD>(i);
  std::vector<DWORD> start(setVerts.size() + 1, 0);
  for (DWORD f = 0; f < nf; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (v < nv && slot[v] != UNDEFINED) ++start[slot[v] + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<DWORD> incident(start.back()), next(start.begin(), start.end() - 1);
  for (DWORD f = 0; f < nf; ++f)
    for (DWORD v : mesh.faces[f].v)
      if (v < nv && slot[v] != UNDEFINED) incident[next[slot[v]]++] = f;

  std::vector<char> done(nv, 1);
  for (DWORD v : setVerts) done[v] = 0;
  std::vector<char> gone(nv, 0);
  GroupWelder welder(mesh, nv, nf);
  std::vector<int> found;
  std::vector<DWORD> members, faces;
  auto addFaces = [&](DWORD v) {
    const DWORD k = slot[v];
    faces.insert(faces.end(), incident.begin() + start[k], incident.begin() + start[k + 1]);
  };
  for (DWORD s : setVerts) {
    if (done[s]) continue;
    members.assign(1, s);
    faces.clear();
    addFaces(s);
    Point3 sum = mesh.verts[s];
    int count = 1;
    // The look-up reports the seed itself (it lies at distance 0): it is a
    // member already and counts once, so a seed without neighbours is not
    // welded and a pair meets at its midpoint.
    tree.LookUp(mesh.verts[s], threshold, found);
    for (int i : found) {
      const DWORD w = setVerts[static_cast<std::size_t>(i)];
      if (w == s || done[w]) continue;
      addFaces(w);
      members.push_back(w);
      sum += mesh.verts[w];
      ++count;
    }
    if (count < 2) continue;
    Move(static_cast<int>(s), sum * (1.0f / static_cast<float>(count)) - mesh.verts[s]);
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    for (DWORD v : members) done[v] = 1;
    welder.Weld(members, s, faces, false, true);
    for (DWORD v : members)
      if (v != s) gone[v] = 1;
  }
  welder.Record(*this);
  BitArray del(static_cast<int>(OutVNum()));
  for (DWORD v = 0; v < nv; ++v)
    if (gone[v]) del.Set(static_cast<int>(v));
  VDelete(del);
  return DeletedVertCount() > 0 ? 1 : 0;
}

void MeshDelta::CollapseEdges(Mesh& mesh, BitArray edges, AdjEdgeList* edgeList) {
  if (!edges.AnyBitSet()) {
    ResetDeltaToMesh(*this, mesh);
    return;
  }
  std::unique_ptr<AdjEdgeList> own;
  if (edgeList == nullptr) {
    own = std::make_unique<AdjEdgeList>(mesh);
    edgeList = own.get();
  }
  const DWORD nv = MeshVertCount(mesh), nf = MeshFaceCount(mesh);

  // Union-find over the vertices; each root holds its cluster's weight and
  // centroid. Only roots are ever linked, so the parent links form a forest
  // and the search always ends; halving the paths keeps it short.
  std::vector<DWORD> parent(nv);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<float> weight(nv, 1.0f);
  const Point3* positions = mesh.verts;
  std::vector<Point3> centre(positions, positions + nv);
  std::vector<char> touched(nv, 0);
  auto root = [&](DWORD v) {
    while (parent[v] != v) {
      parent[v] = parent[parent[v]];
      v = parent[v];
    }
    return v;
  };
  auto valence = [&](DWORD v) {
    return v < static_cast<DWORD>(edgeList->nverts) ? edgeList->list[v].Count() : 0;
  };
  for (int i = 0; i < edgeList->edges.Count(); ++i) {
    const MEdge& e = edgeList->edges[i];
    if (e.f[0] >= nf || (e.f[1] != UNDEFINED && e.f[1] >= nf)) continue;
    if (e.v[0] >= nv || e.v[1] >= nv || !e.Selected(mesh.faces, edges)) continue;
    touched[e.v[0]] = touched[e.v[1]] = 1;
    const DWORD ra = root(e.v[0]), rb = root(e.v[1]);
    if (ra == rb) continue;
    // The root with fewer edges takes the other; a tie goes to the first
    // end's root.
    const DWORD keep = valence(rb) < valence(ra) ? rb : ra;
    const DWORD gone = keep == ra ? rb : ra;
    const float w = weight[keep] + weight[gone];
    centre[keep] = (centre[keep] * weight[keep] + centre[gone] * weight[gone]) * (1.0f / w);
    weight[keep] = w;
    parent[gone] = keep;
  }

  ResetDeltaToMesh(*this, mesh);
  std::vector<char> deleteFace(nf, 0);
  bool anyDeleted = false;
  for (DWORD f = 0; f < nf; ++f) {
    const Face& face = mesh.faces[f];
    DWORD nc[3] = {face.v[0], face.v[1], face.v[2]}, flags = 0, visible = 0;
    for (int j = 0; j < 3; ++j) {
      const DWORD v = face.v[j];
      if (v >= nv) continue;
      if (touched[v]) visible |= (1u << j) | (1u << ((j + 1) % 3));
      const DWORD r = root(v);
      if (r == v) continue;
      nc[j] = r;
      flags |= 1u << j;
      const int pos = MoveID(r);
      if (pos >= vMove.Count() || vMove[pos].vid != r) Move(static_cast<int>(r), centre[r] - mesh.verts[r]);
    }
    if (visible) FChange(f, visible, visible);
    if (!flags) continue;
    if (nc[0] != nc[1] && nc[1] != nc[2] && nc[0] != nc[2]) {
      FRemap(f, flags, nc);
    } else {
      deleteFace[f] = 1;
      anyDeleted = true;
    }
  }
  if (anyDeleted) {
    BitArray del(static_cast<int>(nf));
    for (DWORD f = 0; f < nf; ++f)
      if (deleteFace[f]) del.Set(static_cast<int>(f));
    FDelete(del);
  }
  BitArray gone(static_cast<int>(OutVNum()));
  bool anyGone = false;
  for (DWORD v = 0; v < nv; ++v)
    if (root(v) != v) {
      gone.Set(static_cast<int>(v));
      anyGone = true;
    }
  if (anyGone) VDelete(gone);
}
