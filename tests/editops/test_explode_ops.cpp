// Exploding faces: a threshold of 0 and one above every angle, the
// restriction to the selection, map vertices separated on their own, and
// the per-cluster face lists against the literal pass over the whole mesh
// per cluster.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "adjacency.h"
#include "face_clusters.h"
#include "topology_edit_checks.h"

namespace {

using vorn_test::ApplyToCopy;
using vorn_test::Bits;
using vorn_test::Corners;
using vorn_test::Fids;
using vorn_test::RecordsNothing;
using vorn_test::SetMap;
using vorn_test::Vids;

using Corner3 = std::vector<DWORD>;

// A 3 x 2 grid: faces (0,1,4), (0,4,3), (1,2,5), (1,5,4).
void SmallGrid(Mesh& mesh) { vorn_test::BuildQuadGrid(mesh, 3, 2); }

TEST(ExplodeFaces, ThresholdZeroGivesEveryFaceItsOwnVertices) {
  Mesh mesh;
  SmallGrid(mesh);
  MeshDelta d(mesh);
  d.ExplodeFaces(mesh, 0.0f, false, nullptr);
  // Clusters are the faces in order; each vertex stays with the lowest face
  // that uses it.
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{0, 4, 1, 1, 4, 5}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  // Six original vertices plus six clones make 12, which is 4 faces times 3 corners.
  EXPECT_EQ(out.numVerts, 12);
  EXPECT_EQ(Corners(out.faces[0]), (Corner3{0, 1, 4}));
  std::vector<DWORD> used;
  for (int f = 0; f < out.numFaces; ++f)
    for (DWORD v : out.faces[f].v) used.push_back(v);
  // std::unique only drops equal neighbours, so the list has to be sorted first; it then returns
  // the end exactly when no index occurs twice.
  std::sort(used.begin(), used.end());
  EXPECT_EQ(std::unique(used.begin(), used.end()), used.end()) << "no vertex shared";
}

TEST(ExplodeFaces, OneClusterPerElementClonesNothingButRemapsEveryFace) {
  Mesh cube;
  vorn_test::BuildCube(cube, true);
  MeshDelta d(cube);
  // 4.0 lies above every angle, so no edge splits the closed cube and it stays one cluster. Its
  // faces are recorded all the same, with flags 0 because no corner moves.
  d.ExplodeFaces(cube, 4.0f, false, nullptr);
  EXPECT_EQ(d.vClone.Count(), 0);
  ASSERT_EQ(d.fRemap.Count(), 12);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(d.fRemap[k].flags, 0u);
}

TEST(ExplodeFaces, RestrictedToTheSelection) {
  Mesh mesh;
  SmallGrid(mesh);
  MeshDelta d(mesh);
  d.ExplodeFaces(mesh, 0.0f, true, nullptr);
  EXPECT_TRUE(RecordsNothing(d)) << "no face selected";

  // All faces selected: as without the restriction.
  mesh.FaceSel().SetAll();
  d.ExplodeFaces(mesh, 0.0f, true, nullptr);
  MeshDelta all(mesh);
  all.ExplodeFaces(mesh, 0.0f, false, nullptr);
  EXPECT_EQ(Vids(d.vClone), Vids(all.vClone));
  EXPECT_EQ(Fids(d.fRemap), Fids(all.fRemap));

  // Face 1 alone: it keeps its vertices 0, 4, 3; the unselected rest is the
  // last piece and moves to clones of 0 and 4.
  mesh.FaceSel().ClearAll();
  mesh.FaceSel().Set(1);
  // d still holds the six clones of the previous call, and exactly two are expected now, so each
  // call has to start from an empty record.
  d.ExplodeFaces(mesh, 0.0f, true, nullptr);
  EXPECT_EQ(Vids(d.vClone), (std::vector<DWORD>{0, 4}));
  Mesh out;
  ApplyToCopy(mesh, d, out);
  EXPECT_EQ(Corners(out.faces[1]), (Corner3{0, 4, 3}));
  // Clones are numbered after the mesh's own six vertices, in ascending order of their sources: 0
  // becomes 6 and 4 becomes 7. Vertex 1 is not a corner of face 1, so it keeps its number.
  EXPECT_EQ(Corners(out.faces[0]), (Corner3{6, 1, 7}));
}

TEST(ExplodeFaces, MapVerticesAreSeparatedOnTheirOwn) {
  Mesh mesh;
  SmallGrid(mesh);
  // Channel 1: every corner on one map vertex, though the faces share
  // vertices only in part. Channel 2: three map vertices of its own per
  // face, though the faces share vertices.
  SetMap(mesh, 1, {Point3(0.5f, 0.5f, 0)}, std::vector<TVFace>(4, TVFace{{0, 0, 0}}));
  std::vector<Point3> own;
  std::vector<TVFace> ownFaces;
  for (DWORD f = 0; f < 4; ++f) {
    for (int k = 0; k < 3; ++k) own.push_back(Point3(0.1f * f, 0.1f * k, 0));
    ownFaces.push_back(TVFace{{3 * f, 3 * f + 1, 3 * f + 2}});
  }
  SetMap(mesh, 2, own, ownFaces);
  MeshDelta d(mesh);
  d.ExplodeFaces(mesh, 0.0f, false, nullptr);
  EXPECT_EQ(d.Map(1).vCreate.Count(), 3) << "a copy for each cluster after the first";
  EXPECT_EQ(d.Map(2).vCreate.Count(), 0) << "nothing shared, nothing copied";
  ASSERT_EQ(d.Map(2).fRemap.Count(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.Map(2).fRemap[k].flags, 0u);
  // The vertex split does not depend on the channels: six clones, as on the same grid without
  // maps.
  EXPECT_EQ(d.vClone.Count(), 6);
  Mesh out;
  ApplyToCopy(mesh, d, out);
}

// The literal form: for each cluster, one pass over all faces and one over
// all vertices (and the same per map channel).
void LiteralExplode(MeshDelta& d, Mesh& mesh, float threshold, bool useSel) {
  d.ClearAllOps();
  d.InitToMesh(mesh);
  const int nf = mesh.numFaces, nv = mesh.numVerts;
  if (useSel) {
    const int n = mesh.FaceSel().NumberSet();
    if (n == 0) return;
    // With every face selected there is no rest to gather, so the unrestricted form applies.
    if (n == nf) useSel = false;
  }
  AdjEdgeList edges(mesh);
  AdjFaceList adj(mesh, edges);
  FaceClusterList clusters(&mesh, adj, threshold, useSel ? 1 : 0, nullptr);
  if (useSel) {
    // Clustering leaves the faces outside the selection UNDEFINED. They all get the same index,
    // one past the last cluster, so count may only grow after the loop. Being last, the rest finds
    // shared vertices already claimed and is the side that gets clones.
    for (int f = 0; f < nf; ++f)
      if (clusters.clust[f] == UNDEFINED) clusters.clust[f] = clusters.count;
    ++clusters.count;
  }
  // Works for vertices and map vertices alike: corner reads an index of a face, clone records a
  // copy and returns its number, and remap records the face's new corners.
  auto pass = [&](int count, auto corner, auto clone, auto remap) {
    // owner lasts through all clusters, since it tells who claimed a vertex first; renumber and
    // mark are only valid for one cluster.
    std::vector<DWORD> owner(count, UNDEFINED), renumber(count);
    std::vector<char> mark(count);
    for (DWORD c = 0; c < clusters.count; ++c) {
      // Back to the identity for each cluster; otherwise a face would pick up clones made for an
      // earlier one.
      for (int p = 0; p < count; ++p) renumber[p] = static_cast<DWORD>(p);
      std::fill(mark.begin(), mark.end(), 0);
      for (int f = 0; f < nf; ++f)
        if (clusters.clust[f] == c)
          for (int j = 0; j < 3; ++j) mark[corner(f, j)] = 1;
      // Going through vertices in ascending order, rather than in corner order, fixes the sequence
      // of the clones, which the comparison checks entry by entry.
      for (int p = 0; p < count; ++p) {
        if (!mark[p]) continue;
        if (owner[p] == UNDEFINED)
          owner[p] = c;
        else
          renumber[p] = clone(p);
      }
      for (int f = 0; f < nf; ++f) {
        if (clusters.clust[f] != c) continue;
        // Bit j says that corner j moves. On the small grid at threshold 0, face 1 (0, 4, 3)
        // becomes (6, 7, 3) with flags 1 | 2 = 3.
        DWORD v[3], flags = 0;
        for (int j = 0; j < 3; ++j) {
          v[j] = renumber[corner(f, j)];
          if (v[j] != corner(f, j)) flags |= 1u << j;
        }
        // Recorded even when flags is 0, so every face of a cluster has an entry.
        remap(f, flags, v);
      }
    }
  };
  pass(
      nv, [&](int f, int j) { return mesh.faces[f].v[j]; },
      [&](int v) {
        const DWORD src = static_cast<DWORD>(v);
        return d.VClone(&src, 1);
      },
      [&](int f, DWORD flags, DWORD* v) { d.FRemap(static_cast<DWORD>(f), flags, v); });
  // Starts at -2 because channels with negative numbers can carry maps too; the mapped cube below
  // uses -1.
  for (int mp = -2; mp < d.mapSupport.GetSize(); ++mp) {
    if (!d.GetMapSupport(mp)) continue;
    MapDelta& md = d.Map(mp);
    pass(
        mesh.getNumMapVerts(mp), [&](int f, int j) { return mesh.mapFaces(mp)[f].t[j]; },
        [&](int t) { return md.VCreate(mesh.mapVerts(mp) + t, 1); },
        [&](int f, DWORD flags, DWORD* t) { md.FRemap(static_cast<DWORD>(f), flags, t); });
  }
}

void ExpectSameTables(const MeshDelta& a, const MeshDelta& b) {
  EXPECT_EQ(Vids(a.vClone), Vids(b.vClone));
  // The loop indexes both tables by k, so it must not run if the face lists differ. ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(Fids(a.fRemap), Fids(b.fRemap));
  for (int k = 0; k < a.fRemap.Count(); ++k) {
    EXPECT_EQ(a.fRemap[k].flags, b.fRemap[k].flags);
    for (int j = 0; j < 3; ++j) {
      // Only flagged corners carry a new index that counts; the others may differ between the two
      // forms.
      if (a.fRemap[k].flags & (1u << j)) {
        EXPECT_EQ(a.fRemap[k].v[j], b.fRemap[k].v[j]);
      }
    }
  }
  for (int mp = -2; mp < a.mapSupport.GetSize(); ++mp) {
    if (!a.GetMapSupport(mp)) continue;
    const MapDelta &ma = a.Map(mp), &mb = b.Map(mp);
    ASSERT_EQ(ma.vCreate.Count(), mb.vCreate.Count()) << "channel " << mp;
    // Exact comparison of positions works because a copy takes over its source's coordinates
    // without arithmetic.
    for (int k = 0; k < ma.vCreate.Count(); ++k) EXPECT_EQ(ma.vCreate[k], mb.vCreate[k]);
    ASSERT_EQ(Fids(ma.fRemap), Fids(mb.fRemap)) << "channel " << mp;
    for (int k = 0; k < ma.fRemap.Count(); ++k) EXPECT_EQ(ma.fRemap[k].flags, mb.fRemap[k].flags);
  }
}

TEST(ExplodeFaces, EqualsTheLiteralPassPerCluster) {
  // The fixed seed makes the selections repeatable. One generator serves all cases, so adding or
  // reordering cases changes the selections of those that follow.
  std::mt19937 rng(11);
  struct Case {
    const char* name;
    void (*build)(Mesh&);
  };
  const Case shapes[] = {
      {"sphere", [](Mesh& m) { vorn_test::BuildGeodesicSphere(m, 2, vorn_test::SphereStyle::Patches); }},
      {"mapped cube",
       [](Mesh& m) {
         vorn_test::BuildCube(m, true);
         vorn_test::SetMapLikeVerts(m, 1);
         vorn_test::SetMapLikeVerts(m, -1);
       }},
      {"grid with maps",
       [](Mesh& m) {
         vorn_test::BuildQuadGrid(m, 7, 6);
         // Heights cycle through 0, 0.6, 1.2, 0.3 and 0.9 as v grows, which bends the flat grid so
         // that thresholds between 0 and 4 have angles to tell apart.
         for (int v = 0; v < m.numVerts; ++v) m.verts[v].z = 0.3f * static_cast<float>((v * 7) % 5);
         vorn_test::SetMapLikeVerts(m, 0);
         vorn_test::SetMapLikeVerts(m, 2);
       }},
  };
  for (const Case& c : shapes)
    for (float threshold : {0.0f, 0.2f, 0.6f, 4.0f})
      for (int useSel = 0; useSel < 2; ++useSel) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(threshold) + (useSel ? " on the selection" : ""));
        Mesh mesh;
        c.build(mesh);
        // About a third of the faces are selected, also when useSel is 0: those runs show that an
        // existing selection is ignored unless asked for.
        for (int f = 0; f < mesh.numFaces; ++f) mesh.FaceSel().Set(f, rng() % 3 == 0);
        // Both deltas start from the same mesh, and both forms only record into their delta, so
        // the second still reads the original faces.
        MeshDelta fast(mesh), literal(mesh);
        fast.ExplodeFaces(mesh, threshold, useSel != 0, nullptr);
        LiteralExplode(literal, mesh, threshold, useSel != 0);
        ExpectSameTables(fast, literal);
        Mesh out;
        ApplyToCopy(mesh, fast, out);
      }
}

}  // namespace
