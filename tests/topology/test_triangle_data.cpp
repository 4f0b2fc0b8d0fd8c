// Merging coincident points (EliminateDuplicatedVertices) and meshes filled
// from the acceleration library's triangle record
// (MakeMeshFromTriangleMeshData).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "adversarial_meshes.h"
#include "box3.h"
#include "mesh.h"
#include "mesh_checks.h"
#include "validator_checks.h"
#include "mesh_normal_spec.h"
#include "point3_octree.h"
#include "triangle_data.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// unique[remap[i]] is the representative of input point i; remap has one entry per input point,
// unique one per merged position.
struct Merged {
  std::vector<Point3> unique;
  std::vector<int> remap;
};

// Runs the merge into buffers sized for the worst case, in which no point merges, and then trims
// unique to the count that came back. The -7 fill is no valid index, so a remap entry the call
// leaves unwritten fails every comparison with an expected remap.
Merged Merge(const std::vector<Point3>& pts) {
  Merged m;
  m.unique.assign(pts.size(), Point3(-7, -7, -7));
  m.remap.assign(pts.size(), -7);
  // Starts below any valid result; a call that left it alone would make the resize below ask for
  // an impossible size and throw instead of passing quietly.
  int count = -1;
  EliminateDuplicatedVertices(pts.data(), static_cast<int>(pts.size()), m.unique.data(), m.remap.data(), count);
  m.unique.resize(static_cast<std::size_t>(count));
  return m;
}

// The merge as a walk of octree look-ups, one per unassigned point: what
// the fast form must answer exactly.
Merged MergeByOctreeWalk(const std::vector<Point3>& pts) {
  // Grown over the whole cloud first, because the merge tolerance is the box diagonal divided by
  // 1e6 and so depends on every point.
  Box3 box;
  for (const Point3& p : pts) box += p;
  // Extents and squares are taken in double: in float the squares of large extents would overflow
  // and those of tiny ones vanish. Only the final quotient is narrowed, so a cloud 1e6 long gives
  // exactly 1 and a denormal one gives 0.
  const double dx = double(box.pmax.x) - double(box.pmin.x), dy = double(box.pmax.y) - double(box.pmin.y),
               dz = double(box.pmax.z) - double(box.pmin.z);
  const float tol = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) / 1e6);
  const Point3Octree tree(pts.data(), static_cast<int>(pts.size()), 16);
  Merged m;
  m.remap.assign(pts.size(), -1);
  // Points are visited in input order, and that order is part of the answer: a point already
  // claimed is skipped, so it neither starts an entry nor claims its own neighbours.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (m.remap[i] != -1) continue;
    const int e = static_cast<int>(m.unique.size());
    m.unique.push_back(pts[i]);
    // Set before the look-up, so that a point the look-up does not return for itself, such as one
    // with a NaN coordinate, still gets its own entry and does not keep -1.
    m.remap[i] = e;
    // Overwrites entries given by earlier points, so the last visited point within reach wins. An
    // earlier representative cannot be lost this way: a point close enough to claim it would
    // itself have been claimed by it and skipped.
    for (int k : tree.LookUp(pts[i], tol)) m.remap[static_cast<std::size_t>(k)] = e;
  }
  return m;
}

// Bitwise equality, so -0 and NaN are told apart as they are stored.
bool SameBits(const Point3& a, const Point3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Returns void because ASSERT_EQ leaves the function on failure. That early exit is needed: the
// loop indexes got.unique by the size of want.unique.
void ExpectSameMerge(const Merged& got, const Merged& want, const std::string& what) {
  ASSERT_EQ(got.unique.size(), want.unique.size()) << what;
  EXPECT_EQ(got.remap, want.remap) << what;
  for (std::size_t u = 0; u < want.unique.size(); ++u)
    EXPECT_TRUE(SameBits(got.unique[u], want.unique[u])) << what << " unique " << u;
}

// ---- EliminateDuplicatedVertices ------------------------------------------------

TEST(EliminateDuplicatedVertices, NoPointsWritesZeroAndTouchesNothingElse) {
  // The outputs hold recognisable values beforehand, so the checks can tell an untouched array
  // from one that was written. The point itself is valid, which leaves the count as the only
  // reason to do nothing.
  Point3 unique(-7, -7, -7);
  int remap = -7;
  int count = 99;
  const Point3 p(1, 2, 3);
  EliminateDuplicatedVertices(&p, 0, &unique, &remap, count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(SameBits(unique, Point3(-7, -7, -7)));
  EXPECT_EQ(remap, -7);
  count = 99;
  // A negative count is answered like zero: the count is written, the arrays are not.
  EliminateDuplicatedVertices(&p, -3, &unique, &remap, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(remap, -7);
}

// One array is null in each call while the others are usable, so each null is tested by itself.
// The count returns to 99 in between to show that every call writes it.
TEST(EliminateDuplicatedVertices, NullArraysWriteZero) {
  const Point3 p[2] = {Point3(0, 0, 0), Point3(1, 1, 1)};
  Point3 unique[2];
  int remap[2] = {-7, -7};
  int count = 99;
  EliminateDuplicatedVertices(nullptr, 2, unique, remap, count);
  EXPECT_EQ(count, 0);
  count = 99;
  EliminateDuplicatedVertices(p, 2, nullptr, remap, count);
  EXPECT_EQ(count, 0);
  count = 99;
  EliminateDuplicatedVertices(p, 2, unique, nullptr, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(remap[0], -7);
}

TEST(EliminateDuplicatedVertices, CubeCornerCopyMovedByLessThanTheToleranceJoinsItsCorner) {
  std::vector<Point3> pts;
  // The bits of i are the coordinates: i = 3 is binary 011, which gives corner (1, 1, 0).
  for (int i = 0; i < 8; ++i) pts.push_back(Point3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
  pts.push_back(Point3(1.0f + 1e-8f, 1.0f, 0.0f));  // corner 3; the tolerance is about 1.7e-6
  const Merged m = Merge(pts);
  ASSERT_EQ(m.unique.size(), 8u);
  EXPECT_EQ(m.remap[8], m.remap[3]);
  // The corners lie at least 1 apart, far beyond the tolerance, so each starts its own entry in
  // input order and corner i becomes entry i.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.remap[i], i);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(SameBits(m.unique[i], pts[i]));
}

TEST(EliminateDuplicatedVertices, AllPointsEqualGiveOneWithAZeroTolerance) {
  // The box has no diagonal, so only equal points merge; -0 equals 0.
  const std::vector<Point3> pts = {Point3(2, -0.0f, 5), Point3(2, 0, 5), Point3(2, 0, 5), Point3(2, -0.0f, 5)};
  const Merged m = Merge(pts);
  ASSERT_EQ(m.unique.size(), 1u);
  EXPECT_EQ(m.remap, (std::vector<int>{0, 0, 0, 0}));
  // The representative is the first point bit for bit, its -0 included, and not an average or a
  // later equal point.
  EXPECT_TRUE(SameBits(m.unique[0], pts[0]));
}

// Along x, with (0, 0, 0) and (1e6, 0, 0) in the cloud the tolerance is 1.
struct LineCase {
  const char* name;
  // Values must stay between 0 and 1e6; one outside would lengthen the box and change the
  // tolerance the cases are computed from.
  std::vector<float> xs;  // after 0 and 1e6
  std::vector<int> remap; // of every point, the two ends first
  int unique;
};

// GoogleTest finds this by argument lookup and prints the case name on failure in place of the raw
// bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class EliminateDuplicatedVerticesOnALine : public ::testing::TestWithParam<LineCase> {};

TEST_P(EliminateDuplicatedVerticesOnALine, GivesTheStatedRemap) {
  // The ends come first, so they take entries 0 and 1, and the points from xs have remap positions
  // from 2 on.
  std::vector<Point3> pts = {Point3(0, 0, 0), Point3(1e6f, 0, 0)};
  for (float x : GetParam().xs) pts.push_back(Point3(x, 0, 0));
  const Merged m = Merge(pts);
  // The hand-written answer is checked as well as the octree walk, so an error shared by both
  // implementations would still show.
  EXPECT_EQ(m.remap, GetParam().remap);
  EXPECT_EQ(static_cast<int>(m.unique.size()), GetParam().unique);
  ExpectSameMerge(m, MergeByOctreeWalk(pts), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EliminateDuplicatedVerticesOnALine,
    ::testing::Values(
        // A point exactly the tolerance away is within it.
        LineCase{"AtExactlyTheTolerance", {1.0f}, {0, 1, 0}, 2},
        LineCase{"JustBeyondTheTolerance", {1.0001f}, {0, 1, 2}, 3},
        // 0.75 is found by 0 first, then again by 1.5, which is visited
        // later and takes it.
        LineCase{"ALaterVisitTakesAPointOver", {1.5f, 0.75f}, {0, 1, 2, 2}, 3},
        // 0.75 is assigned by 0, so it is never visited and starts no
        // entry; 1.8 is beyond the tolerance of both.
        LineCase{"AnAssignedPointStartsNoEntry", {0.75f, 1.8f}, {0, 1, 0, 2}, 3}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(EliminateDuplicatedVertices, NonFinitePointsAreNeverMerged) {
  // NaN coordinates leave the box as it is; each such point is its own.
  const std::vector<Point3> pts = {Point3(0, 0, 0), Point3(kNaN, 0, 0), Point3(1e6f, 0, 0), Point3(kNaN, 0, 0),
                                   Point3(0, 0, 0)};
  const Merged m = Merge(pts);
  // The finite points still give a tolerance of 1, and the two copies of the origin merge across
  // the NaN points between them. The NaN points have identical bits yet take entries 1 and 3,
  // since NaN compares unequal to itself.
  EXPECT_EQ(m.remap, (std::vector<int>{0, 1, 2, 3, 0}));
  ExpectSameMerge(m, MergeByOctreeWalk(pts), "NaN");
}

TEST(EliminateDuplicatedVertices, AnInfiniteCoordinateMakesTheToleranceReachEveryFinitePoint) {
  const std::vector<Point3> pts = {Point3(kInf, 0, 0), Point3(0, 0, 0), Point3(5, 0, 0), Point3(-kInf, 1, 1),
                                   Point3(0, 9, 0)};
  const Merged m = Merge(pts);
  // The x extent is infinite, hence the tolerance too. (0, 0, 0) starts entry 1 and claims the
  // other finite points at any distance, while the two infinite points keep entries 0 and 2.
  EXPECT_EQ(m.remap, (std::vector<int>{0, 1, 1, 2, 1}));
  ExpectSameMerge(m, MergeByOctreeWalk(pts), "infinite");
}

// Clouds that stress the grid: clusters of points jittered on the scale of
// the tolerance, exact copies, signed zeros, points far from the origin.
std::vector<Point3> StressCloud(unsigned seed, int clusters, int perCluster, float offset) {
  // The seed fixes the engine's output, but distributions and shuffle may differ between standard
  // libraries. Tests on these clouds must therefore compare with a reference or a bound, not with
  // stored numbers.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> where(-1.0f, 1.0f);
  std::uniform_real_distribution<float> jitter(-1.2f, 1.2f);
  // The diagonal of a cube of side 2 is 2 * sqrt(3), which gives a tolerance of about 3.46e-6.
  const float tol = 2.0f * std::sqrt(3.0f) / 1e6f;  // about the tolerance of a cloud spanning the cube
  // These two corners fix the bounding box, and with it the tolerance, whatever the random points
  // turn out to be.
  std::vector<Point3> pts = {Point3(offset - 1, offset - 1, offset - 1), Point3(offset + 1, offset + 1, offset + 1)};
  for (int c = 0; c < clusters; ++c) {
    // The factor 0.999 leaves room for the jitter: 0.999 plus 1.2 tolerances is still below 1, so
    // no cluster stretches the box.
    const Point3 centre(offset + where(rng) * 0.999f, offset + where(rng) * 0.999f, offset + where(rng) * 0.999f);
    for (int k = 0; k < perCluster; ++k) {
      const int kind = static_cast<int>(rng() % 4);
      if (kind == 0 && !pts.empty()) {
        // The source may lie in another cluster or be one of the two box corners. Passing
        // push_back an element of the same vector is allowed, even when it reallocates.
        pts.push_back(pts[rng() % pts.size()]);  // an exact copy of some earlier point
      } else {
        // The jitter goes up to 1.2 tolerances per axis, so points of one cluster fall on both
        // sides of the limit. Far from the origin it is lost to rounding: near 1000 floats are
        // about 6e-5 apart, so adding some 4e-6 gives the centre back and the cluster becomes
        // exact copies.
        pts.push_back(Point3(centre.x + jitter(rng) * tol, centre.y + jitter(rng) * tol, centre.z + jitter(rng) * tol));
      }
    }
  }
  // These two are equal in value but differ in bits, so the bitwise comparison shows which of them
  // was kept as representative.
  if (offset == 0.0f) {
    pts.push_back(Point3(-0.0f, 0.0f, -0.0f));
    pts.push_back(Point3(0.0f, -0.0f, 0.0f));
  }
  // The box corners stay in front as the first points visited. Mixing the rest matters because the
  // result depends on visiting order, and clusters would otherwise be met one after another.
  std::shuffle(pts.begin() + 2, pts.end(), rng);
  return pts;
}

TEST(EliminateDuplicatedVertices, GivesTheOctreeWalksAnswerOnStressClouds) {
  struct Cloud {
    unsigned seed;
    int clusters, perCluster;
    float offset;
  };
  for (const Cloud& c : {Cloud{1, 200, 12, 0.0f}, Cloud{2, 50, 60, 0.0f}, Cloud{3, 2000, 3, 0.0f},
                         Cloud{4, 300, 10, 1000.0f}, Cloud{5, 100, 20, -3.5e4f},
                         // hundreds of distinct positions within a few tolerances
                         Cloud{6, 3, 600, 0.0f}}) {
    const std::vector<Point3> pts = StressCloud(c.seed, c.clusters, c.perCluster, c.offset);
    const Merged got = Merge(pts);
    ExpectSameMerge(got, MergeByOctreeWalk(pts), "seed " + std::to_string(c.seed));
    // Shows that something really merged; without it, agreement on a cloud with no merges would
    // prove little.
    EXPECT_LT(got.unique.size(), pts.size());
  }
}

TEST(EliminateDuplicatedVertices, ACloudTooSmallForAToleranceMergesOnlyEqualPoints) {
  // The box diagonal over 1e6 is below the smallest float: the tolerance is
  // 0. Denormal coordinates are distinct values all the same.
  const float d = std::numeric_limits<float>::denorm_min();
  std::vector<Point3> pts;
  // k runs over 100 positions twice. x alone tells the 100 apart in steps of the smallest
  // denormal, so the right answer is 100 unique points, each used by two inputs.
  for (int k = 0; k < 200; ++k) pts.push_back(Point3(float(k % 100) * d, 0, float(k % 100 % 3) * d));
  const Merged m = Merge(pts);
  EXPECT_EQ(m.unique.size(), 100u);
  ExpectSameMerge(m, MergeByOctreeWalk(pts), "denormal");
}

TEST(EliminateDuplicatedVertices, EveryPointEndsWithinTheToleranceOfItsRepresentative) {
  const std::vector<Point3> pts = StressCloud(9, 400, 8, 0.0f);
  const Merged m = Merge(pts);
  // The extra factor allows for float rounding in the tolerance and the distances.
  const double tol = 2.0 * std::sqrt(3.0) / 1e6 * 1.0001;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // The bound holds for a point and its representative only. Two points sharing an entry may be
    // almost two tolerances apart, one on each side of it.
    const Point3& r = m.unique[static_cast<std::size_t>(m.remap[i])];
    const double d = std::sqrt(std::pow(double(pts[i].x) - r.x, 2) + std::pow(double(pts[i].y) - r.y, 2) +
                               std::pow(double(pts[i].z) - r.z, 2));
    EXPECT_LE(d, tol) << i;
  }
}

TEST(EliminateDuplicatedVertices, WeldsTheTriangleSoupOfASphere) {
  Mesh sphere;
  vorn_test::BuildGeodesicSphere(sphere, 12, vorn_test::SphereStyle::Patches);
  // One point per face corner, so a vertex appears once for each corner that uses it; corner k of
  // face f is soup point 3 * f + k.
  std::vector<Point3> soup;
  for (int f = 0; f < sphere.numFaces; ++f)
    for (DWORD v : sphere.faces[f].v) soup.push_back(sphere.verts[v]);
  const Merged m = Merge(soup);
  EXPECT_EQ(static_cast<int>(m.unique.size()), sphere.numVerts);
  for (int f = 0; f < sphere.numFaces; ++f)
    for (int k = 0; k < 3; ++k)
      EXPECT_TRUE(SameBits(m.unique[static_cast<std::size_t>(m.remap[3 * f + k])], sphere.verts[sphere.faces[f].v[k]]));
}

TEST(EliminateDuplicatedVertices, SurvivesThePointsOfEveryAdversarialMesh) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    Mesh mesh;
    c.build(mesh);
    // Only positions are taken, so broken face indices play no part here; what counts is the odd
    // positions, NaN and infinite ones among them.
    const std::vector<Point3> pts(static_cast<Point3*>(mesh.verts), static_cast<Point3*>(mesh.verts) + mesh.numVerts);
    const Merged m = Merge(pts);
    ExpectSameMerge(m, MergeByOctreeWalk(pts), c.name);
  }
}

// ---- MakeMeshFromTriangleMeshData -----------------------------------------------

// A record over caller-owned arrays: a unit square of two faces, with
// normals and two-float texture coordinates.
struct SquareRecord {
  std::vector<Point3> verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
  // The faces share the diagonal 0-2, which is edge 2 of face 0 and edge 0 of face 1. Those are
  // the two edges marked invisible in vis.
  std::vector<int> vidx = {0, 1, 2, 0, 2, 3};
  // Both have unit length (0.6 squared plus 0.8 squared is 1) and they differ, so a swapped normal
  // index is noticed.
  std::vector<Point3> normals = {Point3(0, 0, 1), Point3(0, 0.6f, 0.8f)};
  std::vector<int> nidx = {0, 0, 1, 1, 1, 0};
  std::vector<float> tex = {0, 0, 1, 0, 1, 1, 0, 1};
  std::vector<int> tidx = {0, 1, 2, 0, 2, 3};
  std::vector<DWORD> smooth = {1, 6};
  std::vector<int> vis = {1, 1, 0, 0, 1, 1};

  // The record borrows the vectors' storage. This object must outlive it, and no vector may be
  // resized after the call; writing single elements is fine and is seen through the record.
  Trisk::TriangleMesh Record() {
    // Value initialisation zeroes any field not assigned below.
    Trisk::TriangleMesh r{};
    r.verts = verts.data();
    r.numVerts = static_cast<int>(verts.size());
    r.vertIndices = vidx.data();
    r.numFaces = static_cast<int>(vidx.size() / 3);
    r.normals = normals.data();
    r.numNormals = static_cast<int>(normals.size());
    r.normalIndices = nidx.data();
    r.texCoords = tex.data();
    r.texDim = 2;
    r.numTexVerts = static_cast<int>(tex.size() / 2);
    r.texIndices = tidx.data();
    r.smGroups = smooth.data();
    r.edgeVis = vis.data();
    return r;
  }
};

TEST(MakeMeshFromTriangleMeshData, FillsFacesVerticesNormalsAndTextureFromTheRecord) {
  SquareRecord sq;
  const Trisk::TriangleMesh rec = sq.Record();
  Mesh mesh;
  MakeMeshFromTriangleMeshData(&rec, mesh);
  EXPECT_MESH_VALID(mesh);

  ASSERT_EQ(mesh.numVerts, 4);
  ASSERT_EQ(mesh.numFaces, 2);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBits(mesh.verts[i], sq.verts[i]));
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.faces[f].v[k], DWORD(sq.vidx[3 * f + k]));
  EXPECT_EQ(mesh.faces[0].smGroup, 1u);
  // The two faces carry different smoothing values, so mixing them up cannot pass.
  EXPECT_EQ(mesh.faces[1].smGroup, 6u);
  // Edge visibility only: no material id, not hidden.
  EXPECT_EQ(mesh.faces[0].flags, FaceEdgeVis0 | FaceEdgeVis1);
  EXPECT_EQ(mesh.faces[1].flags, FaceEdgeVis1 | FaceEdgeVis2);

  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  ASSERT_EQ(spec->numFaces, 2);
  ASSERT_EQ(spec->numNormals, 2);
  for (int f = 0; f < 2; ++f) {
    // One bit per corner: 0x7 means all three corners use a specified normal.
    EXPECT_EQ(spec->faces[f].specified, 0x7);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(spec->faces[f].normalId[k], sq.nidx[3 * f + k]);
  }
  for (int n = 0; n < 2; ++n) {
    EXPECT_TRUE(SameBits(spec->normals[n], sq.normals[n]));
    EXPECT_TRUE(spec->normalExplicit[n]);
  }

  // Two floats per texture vertex: w is 0.
  ASSERT_TRUE(mesh.mapSupport(1));
  ASSERT_EQ(mesh.getNumMapVerts(1), 4);
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(SameBits(mesh.mapVerts(1)[t], Point3(sq.tex[2 * t], sq.tex[2 * t + 1], 0)));
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.mapFaces(1)[f].t[k], DWORD(sq.tidx[3 * f + k]));
}

TEST(MakeMeshFromTriangleMeshData, TextureDimensionsOtherThanThree) {
  for (int dim : {0, 1, 3, 5}) {
    SquareRecord sq;
    sq.tex.clear();
    // The value encodes its place: vertex 2, float 1 is 22. With dimension 5, vertex 1 must read
    // 11, 12, 13; stepping by three floats instead would give 4, 5, 11.
    for (int t = 0; t < 4; ++t)
      for (int k = 0; k < dim; ++k) sq.tex.push_back(float(10 * t + k + 1));
    // Taken after the refill, since it captures the data pointer. The count it derives assumes two
    // floats per vertex, so dimension and count are then set by hand.
    Trisk::TriangleMesh rec = sq.Record();
    rec.texDim = dim;
    rec.numTexVerts = 4;
    // With dimension 0 a null array still gives four texture vertices, all zero, whereas null
    // coordinates at dimension 2 switch the channel off.
    if (dim == 0) rec.texCoords = nullptr;  // nothing to read
    Mesh mesh;
    MakeMeshFromTriangleMeshData(&rec, mesh);
    EXPECT_MESH_VALID(mesh);
    ASSERT_EQ(mesh.getNumMapVerts(1), 4) << dim;
    for (int t = 0; t < 4; ++t) {
      const Point3 want(dim > 0 ? float(10 * t + 1) : 0.0f, dim > 1 ? float(10 * t + 2) : 0.0f,
                        dim > 2 ? float(10 * t + 3) : 0.0f);
      EXPECT_TRUE(SameBits(mesh.mapVerts(1)[t], want)) << "dim " << dim << " vertex " << t;
    }
  }
}

TEST(MakeMeshFromTriangleMeshData, WithoutNormalsOrTextureLeavesThoseAsTheyWere) {
  SquareRecord sq;
  Trisk::TriangleMesh rec = sq.Record();
  rec.numNormals = 0;
  rec.numTexVerts = 0;
  Mesh mesh;
  // Map channel 1 already holds three map vertices.
  mesh.setMapSupport(1, 1);
  mesh.setNumMapVerts(1, 3);
  // A marker value, to show later that the old map vertices were kept and not merely their number.
  mesh.mapVerts(1)[2] = Point3(7, 8, 9);
  MakeMeshFromTriangleMeshData(&rec, mesh);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.GetSpecifiedNormals(), nullptr);
  ASSERT_TRUE(mesh.mapSupport(1));
  ASSERT_EQ(mesh.getNumMapVerts(1), 3);
  EXPECT_TRUE(SameBits(mesh.mapVerts(1)[2], Point3(7, 8, 9)));
  // The map faces follow the new face count even though the map vertices are left alone.
  EXPECT_EQ(mesh.getNumMapFaces(1), 2);
}

TEST(MakeMeshFromTriangleMeshData, ANullRecordChangesNothing) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, false);
  MakeMeshFromTriangleMeshData(nullptr, mesh);
  EXPECT_EQ(mesh.numFaces, 12);
  EXPECT_EQ(mesh.numVerts, 8);
}

TEST(MakeMeshFromTriangleMeshData, ReplacesWhatTheMeshHeld) {
  Mesh mesh;
  vorn_test::BuildCube(mesh, true);
  // Gives the old mesh data outside what the record describes, to check that it is resized along
  // with the faces.
  mesh.setMapSupport(3, 1);
  mesh.MakeMapPlanar(3);
  mesh.setVDataSupport(0, 1);
  SquareRecord sq;
  const Trisk::TriangleMesh rec = sq.Record();
  MakeMeshFromTriangleMeshData(&rec, mesh);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.numFaces, 2);
  EXPECT_EQ(mesh.numVerts, 4);
  // Channel 3 is not in the record, but its map faces must still match the face count, which drops
  // from 12 to 2.
  EXPECT_EQ(mesh.getNumMapFaces(3), 2);
}

// Outside data: every broken record gives a sound mesh holding the faces
// that can be trusted.
struct BadRecordCase {
  const char* name;
  // Runs after the record is built, so it may change either the record's fields or single array
  // elements. It must not resize a vector, as the record's pointers would then dangle.
  void (*spoil)(SquareRecord& sq, Trisk::TriangleMesh& rec);
  int faces;       // faces the mesh ends with
  int verts;       // vertices it ends with
  bool normals;    // it has specified normals
  bool texture;    // map channel 1 is on
};

void PrintTo(const BadRecordCase& c, std::ostream* os) { *os << c.name; }

class MakeMeshFromABadRecord : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(MakeMeshFromABadRecord, GivesASoundMeshOfTheTrustedFaces) {
  SquareRecord sq;
  Trisk::TriangleMesh rec = sq.Record();
  GetParam().spoil(sq, rec);
  Mesh mesh;
  MakeMeshFromTriangleMeshData(&rec, mesh);
  EXPECT_MESH_VALID(mesh);
  EXPECT_EQ(mesh.numFaces, GetParam().faces);
  EXPECT_EQ(mesh.numVerts, GetParam().verts);
  // An existing but empty normal spec counts as having no normals.
  EXPECT_EQ(mesh.GetSpecifiedNormals() != nullptr && mesh.GetSpecifiedNormals()->numNormals > 0, GetParam().normals);
  EXPECT_EQ(mesh.mapSupport(1) != 0, GetParam().texture);
  // A vertex with a bad position still counts in numVerts, so the cases expect 4; what is dropped
  // is the face that names it.
  for (int f = 0; f < mesh.numFaces; ++f)
    for (DWORD v : mesh.faces[f].v) EXPECT_TRUE(std::isfinite(mesh.verts[v].x) && std::isfinite(mesh.verts[v].y));
  for (int t = 0; t < mesh.getNumMapVerts(1); ++t) EXPECT_TRUE(std::isfinite(mesh.mapVerts(1)[t].x));
}

// The cases with no faces left expect the normals to remain but map channel 1 to be off. Bad
// vertex indices or positions cost only the faces using them: vertex 3 spoils face 1 (0, 2, 3),
// and vertex 1 spoils face 0 (0, 1, 2). Bad normal or texture indices cost no face.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeMeshFromABadRecord,
    ::testing::Values(
        BadRecordCase{"NegativeVertexCount", [](SquareRecord&, Trisk::TriangleMesh& r) { r.numVerts = -4; }, 0, 0,
                      true, false},
        BadRecordCase{"NegativeFaceCount", [](SquareRecord&, Trisk::TriangleMesh& r) { r.numFaces = -1; }, 0, 4,
                      true, false},
        BadRecordCase{"NegativeNormalCount", [](SquareRecord&, Trisk::TriangleMesh& r) { r.numNormals = -2; }, 2, 4,
                      false, true},
        BadRecordCase{"NegativeTextureCountAndDimension",
                      [](SquareRecord&, Trisk::TriangleMesh& r) {
                        // The negative count is what switches the channel off; the next case has
                        // the same dimension with a good count and keeps it on.
                        r.numTexVerts = -1;
                        r.texDim = -3;
                      },
                      2, 4, true, false},
        BadRecordCase{"NegativeDimensionReadsNoFloats", [](SquareRecord&, Trisk::TriangleMesh& r) { r.texDim = -3; },
                      2, 4, true, true},
        BadRecordCase{"NullPositions", [](SquareRecord&, Trisk::TriangleMesh& r) { r.verts = nullptr; }, 0, 0, true,
                      false},
        BadRecordCase{"NullVertexIndices", [](SquareRecord&, Trisk::TriangleMesh& r) { r.vertIndices = nullptr; }, 0,
                      4, true, false},
        BadRecordCase{"NullNormalsOrNormalIndices",
                      [](SquareRecord&, Trisk::TriangleMesh& r) { r.normalIndices = nullptr; }, 2, 4, false, true},
        BadRecordCase{"NullTextureCoordinates", [](SquareRecord&, Trisk::TriangleMesh& r) { r.texCoords = nullptr; },
                      2, 4, true, false},
        BadRecordCase{"NullSmoothingAndEdgeFlags",
                      [](SquareRecord&, Trisk::TriangleMesh& r) {
                        // Both arrays are optional, so the faces, normals and texture still load
                        // without them.
                        r.smGroups = nullptr;
                        r.edgeVis = nullptr;
                      },
                      2, 4, true, true},
        BadRecordCase{"VertexIndexAtTheCount", [](SquareRecord& s, Trisk::TriangleMesh&) { s.vidx[4] = 4; }, 1, 4, true,
                      true},
        BadRecordCase{"NegativeVertexIndex", [](SquareRecord& s, Trisk::TriangleMesh&) { s.vidx[0] = -1; }, 1, 4, true,
                      true},
        BadRecordCase{"FaceOnANaNVertex", [](SquareRecord& s, Trisk::TriangleMesh&) { s.verts[3].y = kNaN; }, 1, 4,
                      true, true},
        BadRecordCase{"FaceOnAnInfiniteVertex", [](SquareRecord& s, Trisk::TriangleMesh&) { s.verts[1].z = kInf; }, 1,
                      4, true, true},
        BadRecordCase{"NormalIndicesOutsideTheNormals",
                      [](SquareRecord& s, Trisk::TriangleMesh&) {
                        // There are two normals, so 2 is the first index past the end; the other
                        // one tests the negative side.
                        s.nidx[1] = 2;
                        s.nidx[5] = -9;
                      },
                      2, 4, true, true},
        BadRecordCase{"TextureIndicesOutsideTheTextureVertices",
                      [](SquareRecord& s, Trisk::TriangleMesh&) {
                        // Covers the first index past the end, a negative one and the largest int.
                        s.tidx[2] = 4;
                        s.tidx[3] = -1;
                        s.tidx[5] = 0x7FFFFFFF;
                      },
                      2, 4, true, true},
        BadRecordCase{"NaNTextureCoordinates", [](SquareRecord& s, Trisk::TriangleMesh&) { s.tex[3] = kNaN; }, 2, 4,
                      true, true}),
    [](const ::testing::TestParamInfo<BadRecordCase>& info) { return std::string(info.param.name); });

TEST(MakeMeshFromTriangleMeshData, BadCornersAreLeftUnspecifiedOrClamped) {
  SquareRecord sq;
  sq.nidx[1] = 2;     // face 0, corner 1: no such normal
  sq.tidx[5] = 9;     // face 1, corner 2: clamped to the last texture vertex
  sq.tidx[3] = -4;    // face 1, corner 0: clamped to 0
  const Trisk::TriangleMesh rec = sq.Record();
  Mesh mesh;
  MakeMeshFromTriangleMeshData(&rec, mesh);
  const MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  // Bits 0 and 2 remain set and bit 1 is clear: only the corner with the bad index loses its
  // normal.
  EXPECT_EQ(spec->faces[0].specified, 0x5);
  EXPECT_EQ(spec->faces[0].normalId[1], -1);
  EXPECT_EQ(mesh.mapFaces(1)[1].t[2], 3u);
  EXPECT_EQ(mesh.mapFaces(1)[1].t[0], 0u);
}

TEST(MakeMeshFromTriangleMeshData, ADroppedFaceTakesItsOwnCornersWithIt) {
  SquareRecord sq;
  sq.vidx[1] = 17;  // face 0 goes; face 1 must keep its own smoothing, flags, normals and texture
  const Trisk::TriangleMesh rec = sq.Record();
  Mesh mesh;
  MakeMeshFromTriangleMeshData(&rec, mesh);
  ASSERT_EQ(mesh.numFaces, 1);
  // The old face 1 now sits at index 0, so its corner data must be read by its place in the
  // record, from entry 3 on. Reading by the new index would give normals 0 and 1 where 1 and 0 are
  // expected, and texture corner 2 instead of 3.
  EXPECT_EQ(mesh.faces[0].v[1], 2u);
  EXPECT_EQ(mesh.faces[0].smGroup, 6u);
  EXPECT_EQ(mesh.faces[0].flags, FaceEdgeVis1 | FaceEdgeVis2);
  EXPECT_EQ(mesh.GetSpecifiedNormals()->faces[0].normalId[0], 1);
  EXPECT_EQ(mesh.GetSpecifiedNormals()->faces[0].normalId[2], 0);
  EXPECT_EQ(mesh.mapFaces(1)[0].t[2], 3u);
}

TEST(MakeMeshFromTriangleMeshData, RebuildsEveryAdversarialMeshIntoASoundOne) {
  for (const vorn_test::AdversarialCase& c : vorn_test::AdversarialMeshes()) {
    Mesh source;
    c.build(source);
    // Corners are copied unchecked, bad ones included; a DWORD above the int range arrives as a
    // negative index.
    std::vector<int> vidx;
    for (int f = 0; f < source.numFaces; ++f)
      for (DWORD v : source.faces[f].v) vidx.push_back(static_cast<int>(v));
    // Normals, smoothing and edge flags stay null with a zero count, so this also covers records
    // without them.
    Trisk::TriangleMesh rec{};
    rec.verts = source.verts;
    rec.numVerts = source.numVerts;
    rec.vertIndices = vidx.data();
    rec.numFaces = source.numFaces;
    // Reads each map vertex as three consecutive floats, which is why texDim is 3.
    rec.texCoords = reinterpret_cast<const float*>(source.mapVerts(1));
    rec.texDim = 3;
    rec.numTexVerts = source.getNumMapVerts(1);
    // These indices were made for the vertices and may exceed the map vertex count, so the
    // clamping of texture corners is exercised too.
    rec.texIndices = vidx.data();  // map corners drawn from the vertex corners
    Mesh mesh;
    MakeMeshFromTriangleMeshData(&rec, mesh);
    EXPECT_MESH_VALID(mesh) << c.name;
  }
}

}  // namespace
