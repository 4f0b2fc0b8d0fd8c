// Every editing operation in the shared harness (editops_harness.h): each row
// of the table runs on every fixture with seeded random selections; the
// operations that add to a delta are also chained on one delta.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "adjacency.h"
#include "debug_print.h"
#include "editops_harness.h"
#include "matrix3.h"
#include "mesh_delta.h"
#include "mesh_temp_data.h"
#include "mesh_op_progress.h"

namespace {

using vorn_test::BuildCube;
using vorn_test::editops::EditContext;
using vorn_test::editops::EditOperation;
using vorn_test::editops::Kind;
using vorn_test::editops::Sound;

// The edge chamfer (edges) or the vertex chamfer of a random set, with the
// edge list built for the call or handed in.
void Chamfer(EditContext& c, bool edges) {
  // Filled by the chamfer call and dropped on return: callers of this helper look only at what c.d
  // recorded. A row that needs the data afterwards has to keep its own, as ChamferMove does.
  MeshChamferData data;
  // Stays null unless the coin builds it, so list.get() hands the chamfer either a null pointer or
  // a list made from this very mesh. Being owned here, the list lives until the call has returned.
  std::unique_ptr<AdjEdgeList> list;
  if (c.Coin()) list = std::make_unique<AdjEdgeList>(c.mesh);
  if (edges)
    c.d.ChamferEdges(c.mesh, c.Edges(), data, list.get());
  else
    c.d.ChamferVertices(c.mesh, c.Verts(), data, list.get());
}

// A progress that answers 0 at its n-th report; never for n = 0.
class StopAt : public MeshOpProgress {
 public:
  // The count may be 0, which stands for a progress that lets the operation run to its end.
  explicit StopAt(int n) : left_(n) {}
  void Init(int) override {}
  // The decrement comes before the comparison. With n = 1 the first report brings the count to 0
  // and answers 0; with n = 3 the answers are 1, 1, 0. With n = 0 the first report already leaves
  // -1, so the count moves away from 0. For the same reason a report made after the stop is
  // answered with 1 again.
  int Progress(int) override { return --left_ == 0 ? 0 : 1; }

 private:
  // Reports still to come up to and including the one answered with 0; zero or negative once no
  // stop lies ahead.
  int left_;
};

// The operations. Adding one is one row: a name, its Kind (adds to the
// delta, resets it, or is a Mesh member that applies its own delta), and a
// function that calls it on c.mesh and c.d with arguments drawn from c
// (random sets sized to the mesh, amounts, indices).
// The harness does the rest: fixtures, seeds, the checks before and after
// Apply, and the chains of the adding kind.
const std::vector<EditOperation>& Operations() {
  // Built on the first call and kept for the whole run, so the parameterized test and the chains
  // work from the same rows. The lambdas capture nothing from outside: whatever varies must be
  // drawn from the context they are given.
  static const std::vector<EditOperation> table = {
      // deletions and face selection by flags
      {"DeleteFaceSet", Kind::AddsToDelta, [](EditContext& c) { c.d.DeleteFaceSet(c.mesh, c.Faces()); }},
      {"DeleteVertSet", Kind::AddsToDelta, [](EditContext& c) { c.d.DeleteVertSet(c.mesh, c.Verts()); }},
      {"DeleteEdgeSet", Kind::AddsToDelta, [](EditContext& c) { c.d.DeleteEdgeSet(c.mesh, c.Edges()); }},
      {"DeleteIsoVerts", Kind::AddsToDelta, [](EditContext& c) { c.d.DeleteIsoVerts(c.mesh); }},
      {"DeleteSelected", Kind::AddsToDelta, [](EditContext& c) { c.d.DeleteSelected(c.mesh); }},
      {"SelectFacesByFlags", Kind::AddsToDelta,
       [](EditContext& c) {
         // The bound given to Below has to equal the length of the array it indexes, here and in
         // the other rows with such tables. With mask 0 the random values word does not matter,
         // since no bit of it is compared.
         const DWORD masks[4] = {0, FaceHidden, FaceMatIdMask, FaceEdgeVisAll};
         c.d.SelectFacesByFlags(c.mesh, c.Coin(), masks[c.Below(4)], static_cast<DWORD>(c.rng()));
       }},
      // polygons
      {"CreatePolygon", Kind::AddsToDelta,
       [](EditContext& c) {
         // Asks for 3 to 6 corners.
         const int deg = 3 + c.Below(4);
         std::vector<int> v;
         // The limit on tries ends the loop on meshes that have fewer vertices than corners asked
         // for. With 3 vertices and deg 5, at most 3 corners are ever found and the polygon goes
         // out short; on a mesh without vertices the list stays empty.
         for (int tries = 0; static_cast<int>(v.size()) < deg && tries < 50; ++tries) {
           const int x = c.Below(c.mesh.numVerts);
           // On a mesh without vertices the number just drawn names nothing, so it is rejected
           // before the comparison with the corners already taken.
           bool fresh = c.mesh.numVerts > 0;
           for (int y : v) fresh = fresh && y != x;
           if (fresh) v.push_back(x);
         }
         if (c.Below(8) == 0) v.push_back(c.mesh.numVerts + 2);  // a vertex the mesh lacks: refused
         // Below(32) gives at most 31, so the shift stays within the 32 bits and exactly one bit
         // is set.
         c.d.CreatePolygon(c.mesh, static_cast<int>(v.size()), v.data(), 1u << c.Below(32),
                           static_cast<unsigned short>(c.Below(4)));
       }},
      // planar, smoothing, material, bevel and edge-visibility edits
      {"AutoSmooth", Kind::AddsToDelta,
       [](EditContext& c) {
         const float angle = c.Amount(0.0f, 3.2f);
         // Between them the two branches cover no tables, the edge table alone, and both tables.
         // The face table is never passed without the edge table it was built from.
         if (c.Coin()) {
           c.d.AutoSmooth(c.mesh, c.Faces(), angle, nullptr, nullptr);
           return;
         }
         // The edge table must come first, because the face table is constructed from it.
         AdjEdgeList edges(c.mesh);
         AdjFaceList faces(c.mesh, edges);
         c.d.AutoSmooth(c.mesh, c.Faces(), angle, c.Coin() ? &faces : nullptr, &edges);
       }},
      {"Bevel", Kind::AddsToDelta,
       [](EditContext& c) {
         // Both tables are named locals because pick returns their addresses, which must hold
         // until Bevel returns.
         Tab<Point3> outline = c.Directions(1.0f);
         Tab<Point3> height = c.Directions(1.0f);
         Tab<Point3> empty;
         // Gives the empty table one time in six, a null pointer in a quarter of the remaining
         // cases (5 in 24 overall), and the filled table otherwise (15 in 24). Each argument is
         // picked on its own, so a null one can meet a filled one.
         auto pick = [&](Tab<Point3>& t) { return c.Below(6) == 0 ? &empty : (c.Below(4) == 0 ? nullptr : &t); };
         const float amounts[3] = {0.0f, 0.25f, -0.5f};
         c.d.Bevel(c.mesh, c.Verts(), amounts[c.Below(3)], pick(outline), amounts[c.Below(3)], pick(height));
       }},
      {"MakeSelFacesPlanar", Kind::AddsToDelta, [](EditContext& c) { c.d.MakeSelFacesPlanar(c.mesh, c.Faces()); }},
      {"MakeSelVertsPlanar", Kind::AddsToDelta, [](EditContext& c) { c.d.MakeSelVertsPlanar(c.mesh, c.Verts()); }},
      {"MoveVertsToPlane", Kind::AddsToDelta,
       [](EditContext& c) { c.d.MoveVertsToPlane(c.mesh, c.Verts(), c.Direction(), c.Amount(-1.0f, 1.0f)); }},
      {"RestrictMatIDs", Kind::AddsToDelta, [](EditContext& c) { c.d.RestrictMatIDs(c.mesh, c.Below(5)); }},
      {"SetSingleEdgeVis", Kind::AddsToDelta,
       [](EditContext& c) {
         // Without faces there is no edge to name, and the delta is left as it was.
         if (c.mesh.numFaces < 1) return;
         // Stays inside the mesh: with 6 faces the edges are 0 to 17. The rows for TurnEdge and
         // DivideEdge draw past that end on purpose.
         const DWORD edge = static_cast<DWORD>(c.Below(3 * c.mesh.numFaces));
         if (c.Coin()) {
           c.d.SetSingleEdgeVis(c.mesh, edge, c.Coin(), nullptr);
           return;
         }
         AdjEdgeList edges(c.mesh);
         AdjFaceList faces(c.mesh, edges);
         c.d.SetSingleEdgeVis(c.mesh, edge, c.Coin(), &faces);
       }},
      // colour, weight and corner edits
      {"SetFaceColors", Kind::ResetsDelta,
       [](EditContext& c) {
         const int channels[7] = {-2, -1, 0, 1, 2, 3, 6};
         c.d.SetFaceColors(c.mesh, c.Faces(), c.Direction(), channels[c.Below(7)]);
       }},
      {"SetVertColors", Kind::ResetsDelta,
       [](EditContext& c) {
         const int channels[7] = {-2, -1, 0, 1, 2, 3, 6};
         c.d.SetVertColors(c.mesh, c.Verts(), c.Direction(), channels[c.Below(7)]);
       }},
      {"SetVertWeights", Kind::ResetsDelta,
       [](EditContext& c) { c.d.SetVertWeights(c.mesh, c.Verts(), c.Amount(0.0f, 1.0f)); }},
      {"SetVertCorners", Kind::ResetsDelta,
       [](EditContext& c) { c.d.SetVertCorners(c.mesh, c.Verts(), c.Amount(0.0f, 1.0f)); }},
      {"ResetVertWeights", Kind::ResetsDelta, [](EditContext& c) { c.d.ResetVertWeights(c.mesh); }},
      {"ResetVertCorners", Kind::ResetsDelta, [](EditContext& c) { c.d.ResetVertCorners(c.mesh); }},
      // chamfers; the move runs on data of a chamfer of the mesh itself (not of its
      // result), which names more vertices than the mesh has
      {"ChamferEdges", Kind::ResetsDelta, [](EditContext& c) { Chamfer(c, true); }},
      {"ChamferVertices", Kind::ResetsDelta, [](EditContext& c) { Chamfer(c, false); }},
      {"ChamferMove", Kind::ResetsDelta,
       [](EditContext& c) {
         MeshChamferData data;
         // A second delta takes the chamfer, so that c.d holds only what ChamferMove records. It
         // is never applied; it is here to fill data, and c.mesh still has its original vertices
         // when the move is called.
         MeshDelta chamfer(c.mesh);
         if (c.Coin())
           chamfer.ChamferEdges(c.mesh, c.Edges(), data, nullptr);
         else
           chamfer.ChamferVertices(c.mesh, c.Verts(), data, nullptr);
         c.d.ChamferMove(c.mesh, data, c.Amount(-0.5f, 2.0f), nullptr);
       }},
      // attach, clone, break and detach
      {"AttachMesh", Kind::ResetsDelta,
       [](EditContext& c) {
         Mesh other;
         BuildCube(other, c.Coin());
         other.FaceSel().Set(c.Below(other.numFaces));
         Matrix3 tm;
         if (c.Coin()) tm.SetRow(0, Point3(-1, 0, 0));  // mirrors
         tm.SetTrans(Point3(3, 0, 0));
         // 65535 is the largest value that fits in 16 bits.
         const int offsets[3] = {0, 2, 65535};
         // Half the time the mesh is attached to itself, so the source and the mesh the delta was
         // made for are one object; the cube is then unused.
         c.d.AttachMesh(c.mesh, c.Coin() ? other : c.mesh, tm, offsets[c.Below(3)]);
       }},
      {"BreakVerts", Kind::ResetsDelta, [](EditContext& c) { c.d.BreakVerts(c.mesh, c.Verts()); }},
      {"CloneFaces", Kind::ResetsDelta, [](EditContext& c) { c.d.CloneFaces(c.mesh, c.Faces()); }},
      {"CloneVerts", Kind::ResetsDelta, [](EditContext& c) { c.d.CloneVerts(c.mesh, c.Verts()); }},
      {"Detach", Kind::ResetsDelta,
       [](EditContext& c) {
         Mesh out;
         // This one value decides both which set is drawn and the flag that tells Detach how to
         // read it. The two uses must agree, since a face set and a vertex set are sized to
         // different counts.
         const int faces = c.Coin();
         const int del = c.Coin(), inside = c.Coin();
         // Taken before the call, so that the check on the detached mesh below is made only when
         // the input was sound to begin with.
         const bool sound = Sound(c.mesh);
         // The output pointer can be null only when inside is set, because the second coin is not
         // even tossed otherwise. The check that follows relies on this: whenever inside is 0, out
         // was really passed.
         c.d.Detach(c.mesh, inside && c.Coin() ? nullptr : &out, faces ? c.Faces() : c.Verts(), faces, del, inside);
         if (!inside && sound) EXPECT_MESH_VALID(out);
       }},
      // welding and collapsing
      {"WeldByThreshold", Kind::ResetsDelta,
       [](EditContext& c) {
         const float thresholds[4] = {0.0f, 0.3f, 1.1f, 5.0f};
         c.d.WeldByThreshold(c.mesh, c.Verts(), thresholds[c.Below(4)]);
       }},
      {"WeldVertSet", Kind::ResetsDelta,
       [](EditContext& c) {
         Point3 p = c.Direction();
         c.d.WeldVertSet(c.mesh, c.Verts(), c.Coin() ? &p : nullptr);
       }},
      {"CollapseEdges", Kind::ResetsDelta,
       [](EditContext& c) {
         if (c.Coin()) {
           c.d.CollapseEdges(c.mesh, c.Edges(), nullptr);
           return;
         }
         AdjEdgeList edges(c.mesh);
         c.d.CollapseEdges(c.mesh, c.Edges(), &edges);
       }},
      // edge turning, flipping and facing
      {"TurnEdge", Kind::ResetsDelta,
       [](EditContext& c) { c.d.TurnEdge(c.mesh, static_cast<DWORD>(c.Below(3 * c.mesh.numFaces + 2)), nullptr); }},
      {"FlipNormal", Kind::AddsToDelta,
       [](EditContext& c) {
         // Three draws on one delta, so the same face can come up again and be flipped from its
         // already flipped state. The index can also equal numFaces, one past the last face, and
         // on a mesh without faces it is always 0.
         for (int i = 0; i < 3; ++i) c.d.FlipNormal(c.mesh, static_cast<DWORD>(c.Below(c.mesh.numFaces + 1)));
       }},
      {"PropagateFacing", Kind::AddsToDelta,
       [](EditContext& c) {
         AdjEdgeList edges(c.mesh);
         AdjFaceList adj(c.mesh, edges);
         BitArray may = c.Faces();
         BitArray visited = c.Set(c.mesh.numFaces / 2);
         c.d.PropagateFacing(c.mesh, may, c.Below(c.mesh.numFaces + 1), adj, visited, c.Coin());
       }},
      {"UnifyNormals", Kind::ResetsDelta, [](EditContext& c) { c.d.UnifyNormals(c.mesh, c.Faces(), nullptr); }},
      // exploding
      {"ExplodeFaces", Kind::ResetsDelta,
       [](EditContext& c) {
         const float thresholds[3] = {0.0f, 0.5f, 4.0f};
         c.d.ExplodeFaces(c.mesh, thresholds[c.Below(3)], c.Coin(), nullptr);
       }},
      // cut and slice
      {"Cut", Kind::ResetsDelta,
       [](EditContext& c) {
         // Edges anywhere (a few beyond the faces), fractions that are
         // sometimes exactly an end, the normal of the start face or any.
         const int ne = 3 * c.mesh.numFaces + 3;
         // The two edges are drawn independently and may be equal or lie on unrelated faces. With
         // 6 faces the range is 0 to 20, where 18 to 20 belong to a face 6 that does not exist.
         const DWORD e1 = static_cast<DWORD>(c.Below(ne)), e2 = static_cast<DWORD>(c.Below(ne));
         const float ends[4] = {0.0f, 1.0f, 0.5f, 0.3f};
         const float p1 = c.Coin() ? ends[c.Below(4)] : c.Amount(0, 1);
         const float p2 = c.Coin() ? ends[c.Below(4)] : c.Amount(0, 1);
         Point3 n = c.Direction();
         // Edge e is edge e % 3 of face e / 3: edge 13 is edge 1 of face 4.
         const DWORD f = e1 / 3;
         // A negative count is taken as 0 before the cast; cast directly it would become a huge
         // unsigned number and let every corner pass the range test below.
         const DWORD nv = static_cast<DWORD>(c.mesh.numVerts > 0 ? c.mesh.numVerts : 0);
         const Face* fp = f < static_cast<DWORD>(c.mesh.numFaces) ? &c.mesh.faces[f] : nullptr;
         // The corners are tested before any vertex is read, because a face may name vertices the
         // mesh does not have. When a test fails, the random direction stays.
         if (c.Coin() && fp != nullptr && fp->v[0] < nv && fp->v[1] < nv && fp->v[2] < nv) {
           const Face& fc = *fp;
           // The cross product of the sides from corner 0 to corners 1 and 2, so it follows the
           // winding: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1).
           const Point3 fn = (c.mesh.verts[fc.v[1]] - c.mesh.verts[fc.v[0]]) ^ (c.mesh.verts[fc.v[2]] - c.mesh.verts[fc.v[0]]);
           // A face without area has a zero cross product and no direction to normalize, so n
           // keeps its random value.
           if (fn.Length() > 0) n = fn.Normalize();
         }
         c.d.Cut(c.mesh, e1, p1, e2, p2, n, c.Coin(), c.Coin());
       }},
      {"Slice", Kind::ResetsDelta,
       [](EditContext& c) {
         const Point3 n = c.Direction();
         // The dot product puts the plane through a vertex of the mesh, give or take rounding,
         // which brings up the case of vertices lying on the plane. For n = (0, 0, 1) and a vertex
         // (2, 5, 3) the offset is 3.
         const float offset = c.mesh.numVerts > 0 ? n % c.mesh.verts[c.Below(c.mesh.numVerts)] : 0.0f;
         BitArray faces = c.Faces();
         c.d.Slice(c.mesh, n, offset, c.Coin(), c.Coin(), c.Coin() ? &faces : nullptr, nullptr);
       }},
      {"SliceMesh", Kind::AppliesToMesh,
       [](EditContext& c) {
         const Point3 n = c.Direction();
         const float offset = c.mesh.numVerts > 0 ? n % c.mesh.verts[c.Below(c.mesh.numVerts)] : 0.0f;
         // Works on c.mesh directly and leaves c.d unused, unlike the Slice row with the same
         // choice of plane.
         SliceMesh(c.mesh, n, offset, c.Coin(), c.Coin(), nullptr);
       }},
      // extrusion, tessellation, dividing
      {"ExtrudeFaces", Kind::ResetsDelta,
       [](EditContext& c) {
         if (c.Coin()) {
           c.d.ExtrudeFaces(c.mesh, c.Faces(), nullptr);
           return;
         }
         AdjEdgeList edges(c.mesh);
         c.d.ExtrudeFaces(c.mesh, c.Faces(), &edges);
       }},
      {"ExtrudeEdges", Kind::ResetsDelta,
       [](EditContext& c) {
         // Handed over empty and dropped after the call; the row varies only whether the pointer
         // is null.
         Tab<Point3> directions;
         c.d.ExtrudeEdges(c.mesh, c.Edges(), c.Coin() ? &directions : nullptr);
       }},
      {"DivideFaces", Kind::ResetsDelta,
       [](EditContext& c) {
         // One time in three the stop falls at report 1 to 20; otherwise the 0 means no stop.
         // Since the coin in the call may still withhold the progress, about one run in six
         // carries a stop.
         StopAt progress(c.Below(3) == 0 ? 1 + c.Below(20) : 0);
         c.d.DivideFaces(c.mesh, c.Faces(), c.Coin() ? &progress : nullptr);
       }},
      {"EdgeTessellate", Kind::ResetsDelta,
       [](EditContext& c) {
         StopAt progress(c.Below(3) == 0 ? 1 + c.Below(60) : 0);
         const float tension = c.Coin() ? 0.0f : c.Amount(-0.1f, 0.2f);
         AdjEdgeList edges(c.mesh);
         AdjFaceList faces(c.mesh, edges);
         // Both tables are built whatever is drawn, and the number only decides which pointers are
         // handed over, so the face table never goes without the edge table.
         const int lists = c.Below(3);  // none, the edge table alone, both
         c.d.EdgeTessellate(c.mesh, c.Faces(), tension, lists > 0 ? &edges : nullptr, lists > 1 ? &faces : nullptr,
                            c.Coin() ? &progress : nullptr);
       }},
      {"DivideEdge", Kind::ResetsDelta,
       [](EditContext& c) {
         const DWORD edge = static_cast<DWORD>(c.Below(3 * c.mesh.numFaces + 3));  // sometimes beyond the faces
         AdjEdgeList edges(c.mesh);
         c.d.DivideEdge(c.mesh, edge, c.Amount(0.0f, 1.0f), c.Coin() ? &edges : nullptr, c.Coin(), c.Coin(), c.Coin(),
                        c.Coin());
       }},
      {"DivideEdges", Kind::ResetsDelta,
       [](EditContext& c) {
         if (c.Coin()) {
           c.d.DivideEdges(c.mesh, c.Edges(), nullptr);
           return;
         }
         AdjEdgeList edges(c.mesh);
         c.d.DivideEdges(c.mesh, c.Edges(), &edges);
       }},
      {"DivideFace", Kind::ResetsDelta,
       [](EditContext& c) {
         // The weights are not scaled to a sum of 1, which leaves that to DivideFace: 1, 2, 1
         // become 0.25, 0.5, 0.25. The third is 0 half the time, which puts the point on an edge
         // of the face.
         float w[3] = {c.Amount(0.0f, 2.0f), c.Amount(0.0f, 2.0f), c.Coin() ? 0.0f : c.Amount(0.0f, 2.0f)};
         if (c.Below(4) == 0) w[0] = w[1] = w[2] = 0.0f;  // a zero sum: equal weights
         // The index can equal numFaces, a face the mesh lacks, for which nothing is recorded. A
         // null array means equal weights.
         c.d.DivideFace(c.mesh, static_cast<DWORD>(c.Below(c.mesh.numFaces + 1)), c.Coin() ? w : nullptr);
       }},
      // Mesh convenience members
      {"Mesh::IndentSelFaces", Kind::AppliesToMesh,
       [](EditContext& c) {
         const float amounts[3] = {0.0f, 0.2f, -0.3f};
         c.mesh.IndentSelFaces(amounts[c.Below(3)]);
       }},
      {"Mesh::ExtrudeFaces", Kind::AppliesToMesh, [](EditContext& c) { c.mesh.ExtrudeFaces(c.Coin()); }},
      {"Mesh::FaceCenterTessellate", Kind::AppliesToMesh,
       [](EditContext& c) {
         StopAt progress(c.Below(3) == 0 ? 1 + c.Below(20) : 0);
         c.mesh.FaceCenterTessellate(c.Coin(), c.Coin() ? &progress : nullptr);
       }},
      {"Mesh::EdgeTessellate", Kind::AppliesToMesh,
       [](EditContext& c) {
         StopAt progress(c.Below(3) == 0 ? 1 + c.Below(60) : 0);
         c.mesh.EdgeTessellate(c.Amount(-0.1f, 0.2f), c.Coin(), c.Coin() ? &progress : nullptr);
       }},
      {"Mesh::DivideEdge", Kind::AppliesToMesh,
       [](EditContext& c) {
         c.mesh.DivideEdge(static_cast<DWORD>(c.Below(3 * c.mesh.numFaces + 3)), c.Amount(0.0f, 1.0f), c.Coin(),
                           c.Coin(), c.Coin());
       }},
      {"Mesh::DivideFace", Kind::AppliesToMesh,
       [](EditContext& c) {
         const DWORD e1 = static_cast<DWORD>(c.Below(3));
         // Adds 1 or 2 modulo 3, so the second edge always differs from the first: from e1 = 2 it
         // becomes 0 or 1.
         const DWORD e2 = (e1 + 1 + static_cast<DWORD>(c.Below(2))) % 3;
         // Fractions from 0.1 to 0.9 keep the new points away from the ends of the two edges.
         c.mesh.DivideFace(static_cast<DWORD>(c.Below(c.mesh.numFaces + 1)), e1, e2, c.Amount(0.1f, 0.9f),
                           c.Amount(0.1f, 0.9f), c.Coin(), c.Coin());
       }},
      {"Mesh::BreakVerts", Kind::AppliesToMesh, [](EditContext& c) { c.mesh.BreakVerts(c.Verts()); }},
      {"Mesh::CloneFaces", Kind::AppliesToMesh, [](EditContext& c) { c.mesh.CloneFaces(c.Faces()); }},
      {"Mesh::TurnEdge", Kind::AppliesToMesh,
       [](EditContext& c) {
         DWORD turned = 0;
         // The range reaches two numbers past the last edge, so on a mesh without faces the call
         // still gets 0 or 1. The value written to turned is not looked at.
         c.mesh.TurnEdge(static_cast<DWORD>(c.Below(3 * c.mesh.numFaces + 2)), c.Coin() ? &turned : nullptr);
       }},
  };
  return table;
}

// Runs of each row on each fixture; the chains use four times as many, 48 per fixture.
constexpr unsigned kSeedsPerFixture = 12;

// Holds no state of its own: the parameter is one row of the table, so every row becomes a
// separate test.
class EditOperationsHarness : public testing::TestWithParam<EditOperation> {};

TEST_P(EditOperationsHarness, EveryFixtureWithRandomSelections) {
  // Declared ahead of the loops so that it stays in force for every fixture and seed.
  VornSDK::Testing::DebugPrintCapture quiet;
  for (const vorn_test::editops::Fixture& fx : vorn_test::editops::Fixtures())
    for (unsigned seed = 1; seed <= kSeedsPerFixture; ++seed) vorn_test::editops::RunOnce(GetParam(), fx, seed);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each one to be
// unique. Mesh::DivideEdge becomes Mesh__DivideEdge, which still differs from the plain DivideEdge
// row. A row name with any other special character needs a replacement here too.
INSTANTIATE_TEST_SUITE_P(Table, EditOperationsHarness, testing::ValuesIn(Operations()),
                         [](const testing::TestParamInfo<EditOperation>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ':') ch = '_';
                           return name;
                         });

// Gets the whole table rather than one row, so a new row of the adding kind joins the chains
// without a change here.
TEST(EditOperationChains, SeveralOperationsOnOneDelta) {
  VornSDK::Testing::DebugPrintCapture quiet;
  for (const vorn_test::editops::Fixture& fx : vorn_test::editops::Fixtures())
    for (unsigned seed = 1; seed <= 4 * kSeedsPerFixture; ++seed)
      vorn_test::editops::RunChain(Operations(), fx, seed);
}

}  // namespace
