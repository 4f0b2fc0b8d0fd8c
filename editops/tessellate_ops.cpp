// Tessellation of a face set. Centre tessellation splits each face into
// three around a new vertex at its centroid; edge tessellation puts a new
// vertex on every edge of a face of the set at the edge's butterfly point,
// splits the set's faces into four and the faces next to the set into two
// or three, so that the surface stays closed. Both reset the delta to the
// mesh, report progress to an optional MeshOpProgress and stop when it
// answers 0.
#include <algorithm>
#include <memory>
#include <vector>

#include "adjacency.h"
#include "editops/face_split.h"
#include "editops/map_reads.h"
#include "mesh_op_progress.h"

using VornMeshDetail::FaceSplit;
using VornMeshDetail::FaceUsable;
using VornMeshDetail::FirstEdge;
using VornMeshDetail::HeldChannels;
using VornMeshDetail::MapReader;

namespace {

constexpr float kThird = 0.33333334f;

template <class P>
P Centroid(const P& p0, const P& p1, const P& p2) {
  return (p0 * kThird + p1 * kThird) + p2 * kThird;
}

// Rejects UNDEFINED and any index that would turn negative as an int before the set is read, so an
// absent neighbour counts as not in the set.
bool InSet(const BitArray& set, DWORD f) {
  return f != UNDEFINED && static_cast<int>(f) >= 0 && set[static_cast<int>(f)];
}

}  // namespace

// Each usable face f = (v0, v1, v2) of the set shrinks in place to (v0, v1, c), and two new faces
// (c, v1, v2) and (v0, c, v2) fill the rest. All three keep the winding of the original, and each
// keeps one of its outer edges. Every held map channel gets the same split, with its own centroid.
void MeshDelta::DivideFaces(Mesh& mesh, BitArray faces, MeshOpProgress* progress) {
  ClearAllOps();
  InitToMesh(mesh);
  // The reset comes first, so an empty set still leaves an empty delta made for this mesh.
  if (!faces.AnyBitSet()) return;
  const int n = faces.NumberSet();
  // One new vertex and two new faces for each face of the set.
  UpdateLUTs(n, 2 * n);
  const int nf = mesh.numFaces > 0 ? mesh.numFaces : 0;
  if (progress != nullptr) progress->Init(nf);

  std::vector<int> channels = HeldChannels(*this);
  std::vector<MapReader> readers;
  for (int mp : channels) readers.emplace_back(mesh, mp);

  // The set may be shorter or longer than the mesh's face list; only indices valid in both are
  // visited.
  const int last = std::min(nf, faces.GetSize());
  for (int f = 0; f < last; ++f) {
    if (!faces[f]) continue;
    // All records of a face are made before the next check, so a stop leaves earlier faces fully
    // split in the delta.
    if (progress != nullptr && progress->Progress(f) == 0) return;
    if (!FaceUsable(mesh, static_cast<DWORD>(f))) continue;
    const Face& face = mesh.faces[f];
    const Point3& p0 = mesh.verts[face.v[0]];
    // The centroid is expressed relative to corner 0 because the new vertex is made as a clone of
    // that corner, displaced by this offset.
    const Point3 offset = Centroid(p0, mesh.verts[face.v[1]], mesh.verts[face.v[2]]) - p0;
    const DWORD c = VClone(&face.v[0], &offset, 1);

    const DWORD corner2[3] = {0, 0, c};
    FRemap(static_cast<DWORD>(f), 0x4, corner2);
    // Edge j runs from corner j to corner j + 1. Edges 1 and 2 now lead to and from c, so they
    // become visible; edge 0 is the old outer edge and keeps its state.
    FChange(static_cast<DWORD>(f), 0x6, 0x6);

    FaceCreate rec[2];
    rec[0].sourceFace = rec[1].sourceFace = static_cast<DWORD>(f);
    rec[0].face = rec[1].face = face;
    rec[0].face.v[0] = c;
    rec[0].face.setEdgeVis(0, 1);
    rec[0].face.setEdgeVis(2, 1);
    rec[1].face.v[1] = c;
    rec[1].face.setEdgeVis(0, 1);
    rec[1].face.setEdgeVis(1, 1);
    const DWORD g = FCreate(rec, 2);
    // FCreate returns the index of the first new face and the second follows it, so both inherit
    // the selection of f.
    if (fsel[f]) {
      fsel.Set(static_cast<int>(g));
      fsel.Set(static_cast<int>(g) + 1);
    }

    for (std::size_t k = 0; k < channels.size(); ++k) {
      MapDelta& md = Map(channels[k]);
      TVFace tfFace;
      const TVFace* tf = readers[k].Face(static_cast<DWORD>(f), tfFace) ? &tfFace : nullptr;
      // Without a map face there is nothing to split, but the channel must still gain two faces to
      // stay in step with the mesh's faces.
      if (tf == nullptr) {
        md.FCreateDefault(2);
        continue;
      }
      const Point3 tc = Centroid(readers[k].Value(tf->t[0]), readers[k].Value(tf->t[1]), readers[k].Value(tf->t[2]));
      const DWORD nt = md.VCreate(&tc, 1);
      const DWORD t2[3] = {0, 0, nt};
      md.FRemap(static_cast<DWORD>(f), 0x4, t2);
      // Same order and corner pattern as rec above, so map face i keeps describing face i.
      const TVFace mf[2] = {{{nt, tf->t[1], tf->t[2]}}, {{tf->t[0], nt, tf->t[2]}}};
      md.FCreate(mf, 2);
    }
  }
}

// Works in two phases: the first makes a vertex for every edge that touches the set, the second
// looks these up by edge and splits the faces. Sharing one vertex per edge is what makes both
// neighbours meet without a gap.
void MeshDelta::EdgeTessellate(Mesh& mesh, BitArray faces, float tension, AdjEdgeList* edgeList,
                               AdjFaceList* faceList, MeshOpProgress* progress) {
  ClearAllOps();
  InitToMesh(mesh);
  if (!faces.AnyBitSet()) return;

  std::unique_ptr<AdjEdgeList> ownEdges;
  std::unique_ptr<AdjFaceList> ownFaces;
  if (edgeList == nullptr) {
    ownEdges = std::make_unique<AdjEdgeList>(mesh, 0);
    edgeList = ownEdges.get();
    // A face list passed without its edge list is dropped, so that the one used below is built
    // from the edge list used here.
    faceList = nullptr;
  }
  if (faceList == nullptr) {
    ownFaces = std::make_unique<AdjFaceList>(mesh, *edgeList);
    faceList = ownFaces.get();
  }
  AdjEdgeList& el = *edgeList;
  const int ne = el.edges.Count();

  const std::vector<int> channels = HeldChannels(*this);
  std::vector<MapReader> readers;
  for (int mp : channels) readers.emplace_back(mesh, mp);
  // The new vertex of each edge; per channel, the new map vertex of each
  // side of each edge (2e: the side of face slot 0, 2e + 1: slot 1).
  std::vector<DWORD> mid(static_cast<std::size_t>(ne), UNDEFINED);
  std::vector<std::vector<DWORD>> mapMid(channels.size(),
                                         std::vector<DWORD>(2 * static_cast<std::size_t>(ne), UNDEFINED));

  // One progress range covers both phases: edges report 0 to ne - 1, faces continue from ne.
  if (progress != nullptr) progress->Init(static_cast<int>(fnum) + ne);

  // Edge phase: the new points.
  for (int e = 0; e < ne; ++e) {
    if (progress != nullptr && progress->Progress(e) == 0) return;
    const MEdge& me = el.edges[e];
    // Skipped edges keep UNDEFINED in mid, which the face phase tests.
    if (!me.AFaceSelected(faces)) continue;
    const Point3 p = me.ButterFlySubdivide(&mesh, faceList, tension);
    mid[e] = VCreate(&p, 1);
    for (std::size_t k = 0; k < channels.size(); ++k) {
      bool split = false;
      Point3 second;
      const Point3 q = me.ButterFlyMapSubdivide(&mesh, faceList, tension, channels[k], split, second);
      MapDelta& md = Map(channels[k]);
      // On a split edge the two sides have different map points, so each side gets its own map
      // vertex; otherwise both sides share one.
      if (split) {
        const Point3 two[2] = {q, second};
        const DWORD t = md.VCreate(two, 2);
        mapMid[k][2 * e] = t;
        mapMid[k][2 * e + 1] = t + 1;
      } else {
        const DWORD t = md.VCreate(&q, 1);
        if (me.f[0] != UNDEFINED) mapMid[k][2 * e] = t;
        if (me.f[1] != UNDEFINED) mapMid[k][2 * e + 1] = t;
      }
    }
  }

  // A face of the set affects at most itself and three neighbours, and no more faces than the mesh
  // has. Two faces in a mesh of 100 give 8, hence room for 24 new faces, 8 remaps and 8 changes.
  const int reserve = std::min(4 * faces.NumberSet(), static_cast<int>(fnum));
  fCreate.Resize(fCreate.Count() + 3 * reserve);
  fRemap.Resize(fRemap.Count() + reserve);
  fChange.Resize(fChange.Count() + reserve);

  // Face phase: each face with divided edges is split.
  const DWORD nf = std::min(fnum, static_cast<DWORD>(mesh.numFaces > 0 ? mesh.numFaces : 0));
  const DWORD adjCount = static_cast<DWORD>(faceList->list.Count());
  for (DWORD f = 0; f < nf; ++f) {
    if (progress != nullptr && progress->Progress(ne + static_cast<int>(f)) == 0) return;
    if (!FaceUsable(mesh, f)) continue;
    const bool member = InSet(faces, f);
    // A face of the set has all its edges divided; a face outside it only those it shares with a
    // face of the set.
    bool divided[3] = {member, member, member};
    if (!member) {
      if (f >= adjCount) continue;
      const AdjFace& adj = faceList->list[f];
      for (int j = 0; j < 3; ++j) divided[j] = adj.f[j] != UNDEFINED && InSet(faces, adj.f[j]);
    }
    const int count = divided[0] + divided[1] + divided[2];
    if (count == 0) continue;
    const Face& face = mesh.faces[f];
    // New vertex and map slot of each divided edge; any that is missing
    // leaves the face alone.
    DWORD m[3] = {UNDEFINED, UNDEFINED, UNDEFINED};
    int slot[3] = {-1, -1, -1};
    bool whole = true;
    for (int j = 0; j < 3 && whole; ++j) {
      if (!divided[j]) continue;
      const int e = el.FindEdge(face.v[j], face.v[(j + 1) % 3]);
      if (e < 0 || e >= ne || mid[e] == UNDEFINED) {
        whole = false;
        break;
      }
      m[j] = mid[e];
      // Picks the side of the edge that f lies on, so that at a map seam f takes the map vertex of
      // its own side.
      slot[j] = el.edges[e].f[0] == f ? 2 * e : 2 * e + 1;
    }
    if (!whole) continue;
    const bool sel = fsel[static_cast<int>(f)] != 0;

    // The pattern of one face, on vertex corners (v, m) or map corners.
    auto pattern = [&](const DWORD* v, const DWORD* mm) {
      FaceSplit s;
      if (count == 1) {
        // With edge 0 divided, the new face is (m0, v1, v2) and f becomes (v0, m0, v2).
        const int j = FirstEdge(divided, true);
        const int j1 = (j + 1) % 3;
        s.created = 1;
        for (int k = 0; k < 3; ++k) s.corner[0][k] = v[k];
        s.corner[0][j] = mm[j];
        s.remapFlags = 1u << j1;
        s.remap[j1] = mm[j];
      } else if (count == 2) {
        // j0 is the undivided edge. With j0 = 0 the new faces are (v0, v1, m2) and (m2, v1, m1),
        // and f keeps the remaining corner as (m2, m1, v2).
        const int j0 = FirstEdge(divided, false);
        const int a = (j0 + 1) % 3, b = (j0 + 2) % 3;
        const DWORD mA = mm[a], mB = mm[b];
        s.created = 2;
        for (int k = 0; k < 3; ++k) s.corner[0][k] = s.corner[1][k] = v[k];
        s.corner[0][b] = mB;
        s.corner[1][j0] = mB;
        s.corner[1][b] = mA;
        s.remapFlags = (1u << j0) | (1u << a);
        s.remap[j0] = mB;
        s.remap[a] = mA;
      } else {
        // The new faces take the three corners and f becomes the centre face (m0, m1, m2).
        s.created = 3;
        const DWORD c0[3] = {v[0], mm[0], mm[2]}, c1[3] = {mm[0], v[1], mm[1]}, c2[3] = {mm[2], mm[1], v[2]};
        for (int k = 0; k < 3; ++k) {
          s.corner[0][k] = c0[k];
          s.corner[1][k] = c1[k];
          s.corner[2][k] = c2[k];
        }
        s.remapFlags = 0x7;
        for (int k = 0; k < 3; ++k) s.remap[k] = mm[k];
      }
      return s;
    };

    const FaceSplit s = pattern(face.v, m);
    FaceCreate rec[3];
    VornMeshDetail::SplitRecords(s, face, f, rec);
    if (count == 1) {
      const int j = FirstEdge(divided, true);
      // Hides the cut between the two halves, here and on f below; with j = 0 it is edge 2 of the
      // new face, v2 to m0, and edge 1 of f, m0 to v2.
      rec[0].face.setEdgeVis((j + 2) % 3, 0);
    } else if (count == 2) {
      const int j0 = FirstEdge(divided, false);
      const int a = (j0 + 1) % 3, b = (j0 + 2) % 3;
      // Both cuts are hidden on every face that borders them. With j0 = 0 these are v1 to m2 and
      // m1 to m2; the latter is also edge j0 of f, hidden by the FChange below.
      rec[0].face.setEdgeVis(a, 0);
      rec[1].face.setEdgeVis(j0, 0);
      rec[1].face.setEdgeVis(b, 0);
    } else {
      // Corner face c meets the centre face along its edge (c + 1) % 3: for c = 1, (m0, v1, m1),
      // that is edge 2, m1 to m0.
      for (int c = 0; c < 3; ++c) rec[c].face.setEdgeVis((c + 1) % 3, sel ? 1 : 0);
    }
    FRemap(f, s.remapFlags, s.remap);
    if (count == 1) {
      const int j1 = (FirstEdge(divided, true) + 1) % 3;
      FChange(f, 1u << j1, 0);
    } else if (count == 2) {
      const int j0 = FirstEdge(divided, false);
      FChange(f, 1u << j0, 0);
    } else {
      // The three edges at once: one record, the same as one change per edge.
      FChange(f, FaceEdgeVisAll, member ? FaceEdgeVisAll : 0);
    }
    const DWORD g = FCreate(rec, s.created);
    if (sel)
      for (int i = 0; i < s.created; ++i) fsel.Set(static_cast<int>(g) + i);

    for (std::size_t k = 0; k < channels.size(); ++k) {
      MapDelta& md = Map(channels[k]);
      TVFace tfFace;
      const TVFace* tf = readers[k].Face(f, tfFace) ? &tfFace : nullptr;
      if (tf == nullptr) {
        md.FCreateDefault(s.created);
        continue;
      }
      // Undivided edges stay UNDEFINED here; the pattern reads only the entries of divided edges.
      DWORD tm[3] = {UNDEFINED, UNDEFINED, UNDEFINED};
      for (int j = 0; j < 3; ++j)
        if (slot[j] >= 0) tm[j] = mapMid[k][static_cast<std::size_t>(slot[j])];
      // Running the same pattern on map corners gives the new map faces the order and corners of
      // the new mesh faces.
      VornMeshDetail::RecordMapSplit(md, f, pattern(tf->t, tm));
    }
  }
}
