// Deltas as a whole: putting the tables back into order (against a literal
// insertion pass), checking created map faces, composing a delta with a
// later one (the cases where index spaces cross), copying parts of another
// delta, renumbering the clones for saving, and the remap look-ups. The
// property test of Compose against two applications is in
// test_delta_apply.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "debug_print.h"
#include "delta_checks.h"
#include "delta_fixtures.h"
#include "face_normal_index_map.h"
#include "mesh_channel_model.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"
#include "validator_checks.h"

namespace {

using vorn_test::BuildStrip;
using vorn_test::Corners;
using vorn_test::Printout;
using vorn_test::StripDelta;
using vorn_test::Tri;

// Returns null when the delta carries no stored normal maps; StoreNormals relies on that to decide
// whether to add the interface.
FaceNormalIndexMapInterface* NormalMaps(MeshDelta& d) {
  return dynamic_cast<FaceNormalIndexMapInterface*>(d.GetInterface(FACE_NORMAL_INDEX_MAP_INTERFACE_ID));
}

// ---- CheckOrder ---------------------------------------------------------------------

TEST(DeltaCheckOrder, SortsMovesAndAddsTheOffsetsOfOneVertex) {
  StripDelta s(10);
  MeshDelta& d = s.d;
  const VertMove moves[3] = {{7, Point3(1, 0, 0)}, {3, Point3(0, 1, 0)}, {7, Point3(0, 0, 1)}};
  // Appending straight to the table keeps the disorder and the repeated vertex 7. Sorted and
  // merged, vertex 7 ends with (1, 0, 0) + (0, 0, 1) = (1, 0, 1).
  d.vMove.Append(3, moves);
  // The answer 0 means that something had to be repaired, 1 that the tables were in order already.
  EXPECT_EQ(d.CheckOrder(), 0);
  ASSERT_EQ(vorn_test::Vids(d.vMove), (std::vector<DWORD>{3, 7}));
  EXPECT_EQ(d.vMove[0].dv, Point3(0, 1, 0));
  EXPECT_EQ(d.vMove[1].dv, Point3(1, 0, 1));
  EXPECT_EQ(d.CheckOrder(), 1) << "now in order";
}

TEST(DeltaCheckOrder, TwoChangesOfOneFaceMergeWithTheLaterWinning) {
  StripDelta s(10);
  MeshDelta& d = s.d;
  const FaceChange changes[2] = {{4, FaceChangeEdgeVis0, FaceChangeEdgeVis0}, {4, FaceChangeHidden, FaceChangeHidden}};
  d.fChange.Append(2, changes);
  const DWORD v1[3] = {1, 2, 3}, v2[3] = {0, 9, 8};
  // The second remap flags corner 1 alone. Its v[0] of 0 is therefore ignored and corner 0 keeps
  // the 1 of the first remap, while corner 1 goes from 2 to 9. The flags join as 0x3 | 0x2 = 0x3.
  const FaceRemap remaps[2] = {FaceRemap(2, 0x3, v1), FaceRemap(2, 0x2, v2)};
  d.fRemap.Append(2, remaps);
  EXPECT_EQ(d.CheckOrder(), 0);
  ASSERT_EQ(d.fChange.Count(), 1);
  // The flag words of both changes are joined, and so are the values, since the two changes touch
  // different bits.
  EXPECT_EQ(d.fChange[0].flags, 0x9u);
  EXPECT_EQ(d.fChange[0].val, 0x9u);
  ASSERT_EQ(d.fRemap.Count(), 1);
  EXPECT_EQ(d.fRemap[0].flags, 0x3u);
  EXPECT_EQ(d.fRemap[0].v[0], 1u);
  EXPECT_EQ(d.fRemap[0].v[1], 9u) << "the later remap wins for the corner it names";
}

TEST(DeltaCheckOrder, OrderedTablesAndChannelsAnswerOne) {
  StripDelta s(10);
  MeshDelta& d = s.d;
  d.AddMap(1);
  d.Move(2, Point3(1, 0, 0));
  d.Move(5, Point3(1, 0, 0));
  const DWORD v[3] = {4, 4, 4};
  d.FRemap(1, 0x1, v);
  d.FChange(3, FaceChangeHidden, 0);
  // Face records of different kinds are in separate tables, so face 0 here after face 3 above is
  // no disorder.
  d.FSmooth(0, 1, 1);
  EXPECT_EQ(d.CheckOrder(), 1);
  // A channel out of order makes the answer 0 and is put in order.
  const UVVertSet sets[2] = {{5, Point3(1, 1, 1)}, {2, Point3(2, 2, 2)}};
  d.Map(1).vSet.Append(2, sets);
  EXPECT_EQ(d.CheckOrder(), 0);
  EXPECT_EQ(vorn_test::Vids(d.Map(1).vSet), (std::vector<DWORD>{2, 5}));
  EXPECT_EQ(d.CheckOrder(), 1);
}

// The insertion pass as a reader of the rules would run it: entry i moves
// behind the last entry whose key is not above its own, or merges into the
// entry of its key (the later entry applied onto the earlier).
template <class T, class Key, class Merge>
int LiteralInsertionPass(std::vector<T>& t, Key key, Merge merge) {
  // Entries before i are strictly ascending by key at the top of the loop. Keys 7, 3, 7 show the
  // steps: 3 moves to the front, giving 3, 7, 7, then the last 7 merges into the one before it,
  // leaving 3, 7 and the answer 0.
  int result = 1;
  std::size_t i = 1;
  while (i < t.size()) {
    if (key(t[i - 1]) < key(t[i])) {
      ++i;
      continue;
    }
    // Reached for equal keys as well as for descending ones, so a mere duplicate also makes the
    // answer 0.
    result = 0;
    if (key(t[i - 1]) == key(t[i])) {
      merge(t[i - 1], t[i]);
      t.erase(t.begin() + static_cast<long>(i));
      // i stays put, because the erase has moved the next unread entry into this slot.
      continue;
    }
    // Entry i - 1 is known to have a larger key, so the search starts one further back. For i = 1
    // it starts at -1 and the loop is skipped.
    long j = static_cast<long>(i) - 2;
    while (j >= 0 && key(t[static_cast<std::size_t>(j)]) > key(t[i])) --j;
    if (j >= 0 && key(t[static_cast<std::size_t>(j)]) == key(t[i])) {
      merge(t[static_cast<std::size_t>(j)], t[i]);
      t.erase(t.begin() + static_cast<long>(i));
      continue;
    }
    // The record is copied out before the erase, which overwrites its slot. Since j is below i,
    // position j + 1 is still right afterwards; j = -1 inserts at the front.
    const T rec = t[i];
    t.erase(t.begin() + static_cast<long>(i));
    t.insert(t.begin() + (j + 1), rec);
    ++i;
  }
  return result;
}

// Copies a table into a vector, so that the expected result can be worked out while the delta's
// own table is left for CheckOrder. An empty table gives an empty vector.
template <class T>
std::vector<T> Records(const Tab<T>& t) {
  std::vector<T> out;
  for (int k = 0; k < t.Count(); ++k) out.push_back(t[k]);
  return out;
}

// Compares bytes, so floats must match bit for bit and unflagged fields count too. The empty case
// is answered before memcmp, as an empty vector may hand it a null pointer.
template <class T>
bool SameRecords(const Tab<T>& t, const std::vector<T>& v) {
  const std::vector<T> got = Records(t);
  return got.size() == v.size() && (v.empty() || std::memcmp(got.data(), v.data(), v.size() * sizeof(T)) == 0);
}

TEST(DeltaCheckOrder, GivesWhatTheLiteralInsertionPassGives) {
  auto byVid = [](const VertMove& m) { return m.vid; };
  auto byFid = [](const auto& r) { return r.fid; };
  // For the face records the later entry is applied onto the kept one, so the test reuses the
  // records' own Apply as the merge rule.
  auto later = [](auto& kept, const auto& l) { l.Apply(kept); };
  for (unsigned seed = 1; seed <= 300; ++seed) {
    // The seed fixes the sequence of the generator, so the seed number printed with a failure is
    // enough to run that case again.
    std::mt19937 rng(seed);
    StripDelta s(12);
    MeshDelta& d = s.d;
    // Up to 11 records share 8 possible keys, which makes duplicates frequent and, from 9 records
    // on, certain. With n = 0 the tables stay empty and the expected answer is 1.
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) {
      // Offsets are small whole numbers, whose float sums are exact, so the byte comparison cannot
      // fail through rounding.
      const VertMove m{static_cast<DWORD>(rng() % 8), Point3(static_cast<float>(rng() % 4), 1, 0)};
      d.vMove.Append(1, &m);
      const DWORD v[3] = {static_cast<DWORD>(rng() % 10), static_cast<DWORD>(rng() % 10), static_cast<DWORD>(rng() % 10)};
      const FaceRemap r(static_cast<DWORD>(rng() % 8), static_cast<DWORD>(1 + rng() % 7), v);
      d.fRemap.Append(1, &r);
      const FaceChange c{static_cast<DWORD>(rng() % 8), static_cast<DWORD>(rng() % 32), static_cast<DWORD>(rng() % (1u << 21))};
      d.fChange.Append(1, &c);
      const FaceSmooth sm{static_cast<DWORD>(rng() % 8), static_cast<DWORD>(rng() % 256), static_cast<DWORD>(rng() % 256)};
      d.fSmooth.Append(1, &sm);
    }
    // These copies must be taken before CheckOrder, which rewrites the tables in place.
    std::vector<VertMove> moves = Records(d.vMove);
    std::vector<FaceRemap> remaps = Records(d.fRemap);
    std::vector<FaceChange> changes = Records(d.fChange);
    std::vector<FaceSmooth> smooth = Records(d.fSmooth);
    // Moves merge by adding offsets instead of by Apply.
    int want = LiteralInsertionPass(moves, byVid, [](VertMove& kept, const VertMove& l) { kept.dv += l.dv; });
    // The answers are joined with &=, which still runs the pass when want is already 0; its
    // reordering is needed for the comparisons below.
    want &= LiteralInsertionPass(remaps, byFid, later);
    want &= LiteralInsertionPass(changes, byFid, later);
    want &= LiteralInsertionPass(smooth, byFid, later);
    EXPECT_EQ(d.CheckOrder(), want) << "seed " << seed;
    EXPECT_TRUE(SameRecords(d.vMove, moves)) << "seed " << seed;
    EXPECT_TRUE(SameRecords(d.fRemap, remaps)) << "seed " << seed;
    EXPECT_TRUE(SameRecords(d.fChange, changes)) << "seed " << seed;
    EXPECT_TRUE(SameRecords(d.fSmooth, smooth)) << "seed " << seed;
  }
}

// ---- CheckMapFaces -------------------------------------------------------------------

TEST(DeltaCheckMapFaces, ChecksEveryHeldChannel) {
  StripDelta s(6);
  MeshDelta& d = s.d;
  d.AddMap(-1);
  d.AddMap(2);
  EXPECT_EQ(d.CheckMapFaces(), 1);
  // Corner 99 is beyond the map vertices of both channels. The mend sets that corner to UNDEFINED
  // and leaves 0 and 1 alone.
  const TVFace bad{{0, 1, 99}};
  d.Map(-1).fCreate.Append(1, &bad);
  d.Map(2).fCreate.Append(1, &bad);
  EXPECT_EQ(d.CheckMapFaces(), 0);
  // Both channels were mended, not only the first that reported.
  EXPECT_EQ(Corners(d.Map(-1).fCreate[0]), (std::vector<DWORD>{0, 1, UNDEFINED}));
  EXPECT_EQ(Corners(d.Map(2).fCreate[0]), (std::vector<DWORD>{0, 1, UNDEFINED}));
}

// ---- Compose -------------------------------------------------------------------------

// The later delta's move of output vertex 0 lands on input vertex 1 when the
// first delta deleted vertex 0 of 3.
TEST(DeltaCompose, LaterIndicesAreOutputIndicesOfTheFirst) {
  StripDelta s(3);
  MeshDelta& a = s.d;
  a.VDelete(vorn_test::Bits(3, {0}));
  // The later delta has to be built on the mesh the first one produced, since its input vertices
  // are the first one's outputs. Here it sees two vertices, and its vertex 0 is the original
  // vertex 1.
  Mesh result;
  BuildStrip(result, 3);
  a.Apply(result);
  MeshDelta td(result);
  td.Move(0, Point3(1, 0, 0));
  a.Compose(td);
  EXPECT_DELTA_SOUND(a);
  ASSERT_EQ(a.vMove.Count(), 1);
  EXPECT_EQ(a.vMove[0].vid, 1u);
  EXPECT_EQ(a.vMove[0].dv, Point3(1, 0, 0));
  EXPECT_EQ(a.vnum, 3u) << "the input counts stay";
  // Composing changes the first delta; the later one still counts the two vertices it was built
  // for.
  EXPECT_EQ(td.vnum, 2u);
}

// td moves vertex 2, clones it (the clone carries that move) and moves it
// again (the clone does not carry that one): the composition counts each
// move once.
TEST(DeltaCompose, LaterDeltaThatMovesAndClonesOneVertex) {
  // One mesh takes the two deltas in turn, the other takes the composed delta in a single step.
  // Both start equal, so they should end equal.
  Mesh twice, once;
  BuildStrip(twice, 6);
  BuildStrip(once, 6);
  MeshDelta a(twice);
  a.Move(2, Point3(0, 0, 1));
  // Must run before Compose, which rewrites a; applied afterwards, a would already contain td's
  // edits.
  a.Apply(twice);
  MeshDelta td(twice);
  td.Move(2, Point3(0, 1, 0));
  const DWORD src = 2;
  const Point3 off(1, 0, 0);
  td.VClone(&src, &off, 1);
  // Placed after the clone, so that the source and the clone end with different offsets: the (0,
  // 0, 5) belongs to vertex 2 alone.
  td.Move(2, Point3(0, 0, 5));
  td.Apply(twice);
  a.Compose(td);
  a.Apply(once);
  ASSERT_EQ(once.numVerts, 7);
  EXPECT_EQ(once.verts[2], Point3(2, 1, 6));  // (2, 0, 0) + (0, 0, 1) + (0, 1, 0) + (0, 0, 5)
  EXPECT_EQ(once.verts[6], Point3(3, 1, 1));  // (2, 0, 0) + (0, 0, 1) + (0, 1, 0) + (1, 0, 0)
  EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(once), vorn_test::CaptureChannels(twice)), "");
  EXPECT_MESH_VALID(once);
}

// The first delta clones vertex 1, the later one deletes vertex 1: the
// clone keeps vertex 1's data in the composition, as it does when both are
// applied in turn.
TEST(DeltaCompose, AClonesDataSurvivesTheLaterDeletionOfItsSource) {
  Mesh twice, once;
  for (Mesh* m : {&twice, &once}) {
    BuildStrip(*m, 6);
    m->setVDataSupport(0, 1);
    // Vertex v holds 10 + v, so the clone of vertex 1 is recognisable by its 11.
    for (int v = 0; v < 6; ++v) static_cast<float*>(m->GetVD(0)->data)[v] = 10.0f + v;
  }
  MeshDelta a(twice);
  const DWORD src = 1;
  a.VClone(&src, 1);
  a.Apply(twice);
  MeshDelta td(twice);
  // The bit array has 7 entries, for six strip vertices and the clone.
  td.VDelete(vorn_test::Bits(7, {1}));
  td.Apply(twice);
  a.Compose(td);
  a.Apply(once);
  // Vertex 1 and its 11 leave the second place, and the clone's own 11 remains at the end.
  EXPECT_EQ(vorn_test::Floats(*once.GetVD(0)), (std::vector<float>{10, 12, 13, 14, 15, 11}));
  EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(once), vorn_test::CaptureChannels(twice)), "");
  EXPECT_MESH_VALID(once);
}

// td's map remaps name the first delta's output faces: after a face
// deletion, output face 0 is input face 1, and the output face after the
// input ones is the first delta's created face.
TEST(DeltaCompose, MapRemapsFollowTheFirstDeltasFaceNumbering) {
  // The logs are declared before the meshes that are given their addresses, so they are destroyed
  // after them.
  std::vector<std::string> logTwice, logOnce;
  Mesh twice, once;
  vorn_test::BuildEveryChannelMesh(twice, &logTwice);
  vorn_test::BuildEveryChannelMesh(once, &logOnce);
  MeshDelta a(twice);
  a.FDelete(vorn_test::Bits(12, {0}));
  const Face made = Tri(0, 5, 10);
  a.FCreate(&made, 1);
  // Gives the created face a map face in the held channels, with undefined corners for FillInFaces
  // to complete.
  a.CreateDefaultMapFaces(1);
  // Reads the mesh the delta is meant for, so it has to come before Apply changes that mesh.
  a.FillInFaces(twice);
  a.Apply(twice);
  // Twelve faces minus one deleted plus one created. Output faces 0 to 10 are inputs 1 to 11, and
  // output 11 is the created face.
  ASSERT_EQ(twice.numFaces, 12);
  MeshDelta td(twice);
  // The flags pick one corner in each remap: 0x1 takes the 5 for corner 0, 0x2 takes the 7 for
  // corner 1. The zeros are unused filler.
  const DWORD t0[3] = {5, 0, 0}, t1[3] = {0, 7, 0};
  td.Map(2).FRemap(0, 0x1, t0);
  td.Map(2).FRemap(11, 0x2, t1);
  td.Apply(twice);
  a.Compose(td);
  EXPECT_DELTA_SOUND(a);
  a.Apply(once);
  EXPECT_EQ(once.mapFaces(2)[0].t[0], 5u);
  EXPECT_EQ(once.mapFaces(2)[11].t[1], 7u);
  EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(once), vorn_test::CaptureChannels(twice)), "");
  EXPECT_MESH_VALID(once);
}

// One stored normal face, mapped to created face m.
void StoreNormals(MeshDelta& d, int m) {
  // A second call on the same delta adds another entry to the existing interface instead of
  // attaching a new one.
  FaceNormalIndexMapInterface* maps = NormalMaps(d);
  if (maps == nullptr) {
    maps = new FaceNormalIndexMapInterface;
    d.AddInterface(maps);
  }
  MeshNormalSpec spec;
  // Two normal faces are made but just face 0 is mapped, so the entry for face 1 remains -1, which
  // the composition test checks.
  spec.SetNumFaces(2);
  const int entry = maps->AddNormalSpec(&spec);
  maps->SetFaceIndex(0, m, entry);
}

TEST(DeltaCompose, StoredNormalMapsAreAppendedPastTheFirstDeltasCreatedFaces) {
  StripDelta s(6);
  MeshDelta& a = s.d;
  const Face two[2] = {Tri(0, 1, 5), Tri(1, 2, 5)};
  a.FCreate(two, 2);
  StoreNormals(a, 1);
  Mesh result;
  BuildStrip(result, 6);
  a.Apply(result);
  MeshDelta td(result);
  const Face one = Tri(2, 3, 5);
  td.FCreate(&one, 1);
  StoreNormals(td, 0);
  a.Compose(td);
  FaceNormalIndexMapInterface* maps = NormalMaps(a);
  ASSERT_NE(maps, nullptr);
  ASSERT_EQ(maps->NumEntries(), 2);
  // The entry of the first delta keeps its target; only the later entry is shifted, by the two
  // faces a creates: 0 + 2 = 2.
  EXPECT_EQ((*maps->GetFaceMap(0))[0], 1);
  EXPECT_EQ((*maps->GetFaceMap(1))[0], 2) << "td's created face 0 is the composition's created face 2";
  EXPECT_EQ((*maps->GetFaceMap(1))[1], -1);

  // A delta without stored normals gets an interface of its own.
  StripDelta plain(6);
  Mesh r2;
  BuildStrip(r2, 6);
  MeshDelta td2(r2);
  td2.FCreate(&one, 1);
  StoreNormals(td2, 0);
  plain.d.Compose(td2);
  ASSERT_NE(NormalMaps(plain.d), nullptr);
  EXPECT_EQ(NormalMaps(plain.d)->NumEntries(), 1);
}

// The first delta deletes and creates faces, the later one creates two
// faces carrying stored normals: applied, the composition puts the normals
// on the faces where applying both in turn puts them.
TEST(DeltaCompose, StoredNormalsOfLaterFacesLandAfterTheFirstDeltasDeletions) {
  Mesh twice, once;
  BuildStrip(twice, 10);  // 8 faces
  BuildStrip(once, 10);
  MeshDelta a(twice);
  a.FDelete(vorn_test::Bits(8, {0, 3}));
  const Face first = Tri(5, 6, 7);
  a.FCreate(&first, 1);
  a.Apply(twice);
  // Eight faces minus two plus one. Faces created by the later delta will therefore be 7 and 8.
  ASSERT_EQ(twice.numFaces, 7);
  MeshDelta td(twice);
  const Face made[2] = {Tri(0, 1, 2), Tri(2, 3, 4)};
  td.FCreate(made, 2);
  auto* maps = new FaceNormalIndexMapInterface;
  ASSERT_TRUE(td.AddInterface(maps));
  MeshNormalSpec stored;
  stored.SetNumFaces(2);
  stored.SetNormal(0, 1, Point3(1, 0, 0));
  stored.SetNormal(1, 2, Point3(0, 1, 0));
  maps->AddNormalSpec(&stored);
  maps->SetFaceIndex(0, 1, 0);  // stored face 0 onto td's created face 1
  // The order is crossed on purpose: stored face 1 goes to created face 0, so a mapping that
  // merely kept the order would put the normals on the wrong faces.
  maps->SetFaceIndex(1, 0, 0);
  td.Apply(twice);
  a.Compose(td);
  a.Apply(once);
  ASSERT_EQ(once.numFaces, 9);
  const MeshNormalSpec* spec = once.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->numFaces, 9);
  // Stored face 0 belongs to td's created face 1, which is output face 7 + 1 = 8; stored face 1 is
  // found on face 7.
  EXPECT_EQ(spec->GetNormal(8, 1), Point3(1, 0, 0));
  EXPECT_EQ(spec->GetNormal(7, 2), Point3(0, 1, 0));
  EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(once), vorn_test::CaptureChannels(twice)), "");
  EXPECT_MESH_VALID(once);
}

// A remap, a change or a deletion in the later delta is enough to discard the stored normals of
// both deltas. The interface itself remains attached, with no entries.
TEST(DeltaCompose, LaterFaceEditsDropTheStoredNormalMaps) {
  const struct {
    const char* name;
    void (*edit)(MeshDelta& td);
  } cases[] = {
      {"remap", [](MeshDelta& td) {
         const DWORD v[3] = {4, 0, 0};
         td.FRemap(0, 0x1, v);
       }},
      {"change", [](MeshDelta& td) { td.FChange(1, FaceChangeHidden, FaceChangeHidden); }},
      {"deletion", [](MeshDelta& td) { td.FDelete(vorn_test::Bits(static_cast<int>(td.OutFNum()), {0})); }},
  };
  for (const auto& c : cases) {
    StripDelta s(6);
    const Face made = Tri(0, 1, 5);
    s.d.FCreate(&made, 1);
    StoreNormals(s.d, 0);
    Mesh result;
    BuildStrip(result, 6);
    s.d.Apply(result);
    MeshDelta td(result);
    // The later delta stores normals too, so the zero count below shows that its entry is not
    // carried over either.
    StoreNormals(td, 0);
    c.edit(td);
    s.d.Compose(td);
    ASSERT_NE(NormalMaps(s.d), nullptr) << c.name;
    EXPECT_EQ(NormalMaps(s.d)->NumEntries(), 0) << c.name;
  }
}

TEST(DeltaCompose, ChannelsFollowTheLaterDelta) {
  Mesh mesh;
  BuildStrip(mesh, 6);
  mesh.setVDataSupport(0, 1);
  mesh.setVDataSupport(1, 1);
  MeshDelta a(mesh);
  a.AddMap(1);
  a.AddVertexData(1, &mesh);
  const DWORD src = 0;
  a.VClone(&src, 1);
  MeshDelta td;
  // This delta is set up by hand, without a mesh. Its counts must equal the first delta's outputs,
  // and they are set before AddMap and AddVertexData, which size their channels from them.
  td.vnum = a.OutVNum();
  td.fnum = a.OutFNum();
  td.vsel.SetSize(static_cast<int>(td.vnum));
  td.vhide.SetSize(static_cast<int>(td.vnum));
  td.fsel.SetSize(static_cast<int>(td.fnum));
  // Edge selection has three bits per face, one for each side.
  td.esel.SetSize(static_cast<int>(3 * td.fnum));
  td.AddMap(2);
  td.SetVDataNum(2, false);
  td.AddVertexData(0);
  a.Compose(td);
  EXPECT_DELTA_SOUND(a);
  EXPECT_FALSE(a.GetMapSupport(1)) << "td does not hold channel 1";
  EXPECT_TRUE(a.GetMapSupport(2));
  // The new channel is expressed in the first delta's terms: 6 input map vertices plus 1 created
  // for the clone, although td itself counted 7 inputs.
  EXPECT_EQ(a.Map(2).vnum, 6u);
  EXPECT_EQ(a.Map(2).vCreate.Count(), 1) << "the first delta's clone has a map vertex";
  ASSERT_NE(a.vd[0].out, nullptr);
  // Replacement data has one value per output vertex, 6 + 1 = 7.
  EXPECT_EQ(a.vd[0].out->count, 7);
  EXPECT_FALSE(a.vdSupport[1]);
  EXPECT_EQ(a.vd[1].out, nullptr);
  // A delta may be passed to its own Compose. Its 6 input vertices do not match its 7 outputs
  // here, so the test asks for a sound result and not for particular values.
  a.Compose(a);
  EXPECT_DELTA_SOUND(a);
}

// ---- CopyMDChannels ---------------------------------------------------------------------

TEST(DeltaCopyMDChannels, AWholeCopyAppliesAsTheSource) {
  std::vector<std::string> logA, logB;
  Mesh one, two;
  vorn_test::BuildEveryChannelMesh(one, &logA);
  vorn_test::BuildEveryChannelMesh(two, &logB);
  MeshDelta src(one);
  src.Move(1, Point3(0, 0, 3));
  // An UNDEFINED source stands for a vertex created from nothing, so the copy has to reproduce
  // both kinds of clone record.
  const DWORD c[2] = {2, UNDEFINED};
  src.VClone(c, 2);
  const Face made = Tri(13, 14, 3);
  src.FCreate(&made, 1);
  src.CreateDefaultMapFaces(1);
  const DWORD v[3] = {13, 0, 0};
  src.FRemap(4, 0x1, v);
  src.FChange(5, FaceChangeHidden, FaceChangeHidden);
  src.FSmooth(6, 0xF, 0x2);
  // Deletions follow the records that name faces and vertices by output number, since removing one
  // moves the later numbers down.
  src.FDelete(vorn_test::Bits(static_cast<int>(src.OutFNum()), {0, 7}));
  src.VDelete(vorn_test::Bits(static_cast<int>(src.OutVNum()), {12}));
  src.AddVertexData(0, &one);
  src.Map(1).Set(3, Point3(4, 4, 4));
  // Starts without a mesh, so the copy must bring the input counts and bit array sizes along with
  // the tables.
  MeshDelta copy;
  copy.CopyMDChannels(src, 0xFFFF);
  EXPECT_DELTA_SOUND(copy);
  // Compared before Apply, so a difference in the records is reported apart from a difference in
  // the resulting meshes.
  EXPECT_EQ(Printout(copy, true), Printout(src, true));
  src.Apply(one);
  copy.Apply(two);
  EXPECT_EQ(vorn_test::ChannelDifference(vorn_test::CaptureChannels(two), vorn_test::CaptureChannels(one)), "");
  EXPECT_MESH_VALID(two);
}

TEST(DeltaCopyMDChannels, CopiesOnlyTheNamedParts) {
  StripDelta s(8);
  MeshDelta& src = s.d;
  src.AddMap(1);
  src.Move(1, Point3(0, 0, 3));
  const DWORD v[3] = {5, 0, 0};
  src.FRemap(2, 0x1, v);
  src.Map(1).Set(3, Point3(4, 4, 4));
  src.Map(1).FRemap(1, 0x1, v);
  StripDelta t(8);
  MeshDelta& dst = t.d;
  // Source and target hold different kinds of edits, which shows that copying neither clears nor
  // overwrites the parts left out of the mask.
  dst.FSmooth(0, 1, 1);
  Tab<DWORD> perMap;
  perMap.SetCount(4);
  for (int k = 0; k < 4; ++k) perMap[k] = 0;
  // Entries are offset by 2 because the channels start at -2, so channel 1 is entry 3.
  perMap[3] = 0x1;  // channel 1: its map-vertex values only
  dst.CopyMDChannels(src, DeltaPartMoves, &perMap);
  EXPECT_EQ(vorn_test::Vids(dst.vMove), (std::vector<DWORD>{1}));
  EXPECT_EQ(dst.fRemap.Count(), 0);
  EXPECT_EQ(dst.fSmooth.Count(), 1) << "a part not named stays";
  // The target did not hold channel 1 before; naming one of its parts is enough to add it.
  EXPECT_TRUE(dst.GetMapSupport(1));
  EXPECT_EQ(vorn_test::Vids(dst.Map(1).vSet), (std::vector<DWORD>{3}));
  EXPECT_EQ(dst.Map(1).fRemap.Count(), 0);
}

// ---- clone permutations ---------------------------------------------------------------

TEST(DeltaSavingPermutations, CreatedVerticesComeFirst) {
  const struct {
    std::vector<DWORD> sources;
    int numCr, numCl;
    std::vector<int> perm, permInv;
  } cases[] = {
      {{4, UNDEFINED, 2, UNDEFINED}, 2, 2, {2, 0, 3, 1}, {1, 3, 0, 2}},
      {{UNDEFINED, 4}, 1, 1, {0, 1}, {0, 1}},
      {{3, 1}, 0, 2, {0, 1}, {0, 1}},
      {{}, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    StripDelta s(8);
    for (DWORD src : c.sources) {
      const VertMove rec{src, Point3(1, 0, 0)};
      s.d.VClone(&rec, 1);
    }
    // Starting from -1 shows that the counts are written even when they are 0, as in the case
    // without clones.
    int numCr = -1, numCl = -1;
    Tab<int> perm, permInv;
    s.d.GetSavingPermutations(numCr, numCl, perm, permInv);
    EXPECT_EQ(numCr, c.numCr);
    EXPECT_EQ(numCl, c.numCl);
    EXPECT_EQ(Records(perm), c.perm);
    EXPECT_EQ(Records(permInv), c.permInv);
  }
}

// Renumbered clones give the same mesh with the clones renumbered: positions,
// corners, selection and vertex data move with them.
TEST(DeltaPermuteClonedVertices, TheResultIsTheSameMeshWithTheClonesRenumbered) {
  Mesh plain, permuted;
  for (Mesh* m : {&plain, &permuted}) {
    BuildStrip(*m, 8);
    m->setVDataSupport(0, 1);
    for (int v = 0; v < 8; ++v) static_cast<float*>(m->GetVD(0)->data)[v] = 10.0f + v;
  }
  MeshDelta d(plain);
  d.VDelete(vorn_test::Bits(8, {0}));  // the clones start at output 7
  const DWORD src[4] = {3, UNDEFINED, 1, UNDEFINED};
  const Point3 off[4] = {Point3(0, 1, 0), Point3(5, 5, 5), Point3(0, 2, 0), Point3(6, 6, 6)};
  d.VClone(src, off, 4);  // output 7 .. 10, internal 8 .. 11
  d.vsel.ClearAll();
  d.vsel.Set(7);
  d.vsel.Set(9);
  d.vhide.Set(10);
  const Face made[2] = {Tri(8, 9, 2), Tri(10, 7, 4)};  // output vertices
  d.FCreate(made, 2);
  const DWORD r[3] = {10, 9, 0};
  d.FRemap(3, 0x3, r);
  d.AddVertexData(0, &plain);
  // A value found nowhere else marks output 8, the second clone; after renumbering it must be at
  // output 7.
  static_cast<float*>(d.vd[0].out->data)[8] = 77;
  MeshDelta same;
  // The copy is renumbered while d keeps the original order, so the two results can be compared
  // vertex by vertex.
  same.CopyMDChannels(d, 0xFFFF);
  int numCr = 0, numCl = 0;
  Tab<int> perm, permInv;
  same.GetSavingPermutations(numCr, numCl, perm, permInv);
  ASSERT_EQ(perm.Count(), 4);
  same.PermuteClonedVertices(perm);
  EXPECT_DELTA_SOUND(same);
  EXPECT_EQ(same.vClone[0].vid, UNDEFINED);
  EXPECT_EQ(same.vClone[1].vid, UNDEFINED);
  d.Apply(plain);
  same.Apply(permuted);
  ASSERT_EQ(permuted.numVerts, plain.numVerts);
  ASSERT_EQ(permuted.numFaces, plain.numFaces);
  const int base = 7;
  // Maps an output vertex of the plain mesh to its place in the permuted one. Numbers below 7 are
  // surviving input vertices and stay; with perm 2, 0, 3, 1, output 7 becomes 9 and output 8
  // becomes 7.
  auto to = [&](DWORD v) { return v < static_cast<DWORD>(base) ? v : base + static_cast<DWORD>(perm[static_cast<int>(v) - base]); };
  for (int v = 0; v < plain.numVerts; ++v) {
    const int w = static_cast<int>(to(static_cast<DWORD>(v)));
    EXPECT_EQ(permuted.verts[w], plain.verts[v]) << "vertex " << v;
    EXPECT_EQ(permuted.VertSel()[w], plain.VertSel()[v]) << "vertex " << v;
    EXPECT_EQ(permuted.VertHide()[w], plain.VertHide()[v]) << "vertex " << v;
    EXPECT_EQ(static_cast<float*>(permuted.GetVD(0)->data)[w], static_cast<float*>(plain.GetVD(0)->data)[v]) << "vertex " << v;
  }
  for (int f = 0; f < plain.numFaces; ++f)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(permuted.faces[f].v[j], to(plain.faces[f].v[j])) << "face " << f;
  EXPECT_MESH_VALID(permuted);
}

TEST(DeltaPermuteClonedVertices, NonPermutationsChangeNothing) {
  StripDelta s(8);
  const DWORD src[3] = {3, UNDEFINED, 1};
  s.d.VClone(src, 3);
  const Face made = Tri(8, 9, 10);
  s.d.FCreate(&made, 1);
  const std::string before = Printout(s.d);
  // With three clones, these lists fail in turn by a repeated place, too few entries, a place
  // beyond the last, too many entries and a negative place.
  for (std::vector<int> p : {std::vector<int>{0, 0, 1}, {0, 1}, {0, 1, 3}, {2, 1, 0, 3}, {-1, 0, 1}}) {
    Tab<int> perm;
    perm.SetCount(static_cast<int>(p.size()));
    for (std::size_t k = 0; k < p.size(); ++k) perm[static_cast<int>(k)] = p[k];
    // The same delta is used throughout, so a change made by one bad list would also show in the
    // later rounds.
    s.d.PermuteClonedVertices(perm);
    EXPECT_EQ(Printout(s.d), before);
  }
}

TEST(DeltaPermuteClonedVertices, CornersBeyondTheClonesAreReportedAndStay) {
  StripDelta s(8);
  const DWORD src[2] = {3, 4};
  s.d.VClone(src, 2);
  // The record is built by hand and appended directly, to get a vertex number beyond the last
  // clone, 9, into the table.
  FaceRemap r(1, 0x1, nullptr);
  r.v[0] = 20;
  s.d.fRemap.Append(1, &r);
  FaceCreate fc;
  fc.face = Tri(8, 9, 21);
  s.d.fCreate.Append(1, &fc);
  Tab<int> perm;
  perm.SetCount(2);
  perm[0] = 1;
  perm[1] = 0;
  // Capturing must begin before the call, because the messages are checked as text.
  VornSDK::Testing::DebugPrintCapture capture;
  s.d.PermuteClonedVertices(perm);
  EXPECT_EQ(capture.Text(),
            "PermuteClonedVertices: Face Remap 0 has out of range vertex 20\n"
            "PermuteClonedVertices: Face Create 0 has out of range vertex 21\n");
  EXPECT_EQ(s.d.fRemap[0].v[0], 20u);
  // Corners 8 and 9 are still swapped although the third one is out of range: a bad corner does
  // not stop the renumbering of its face.
  EXPECT_EQ(Corners(s.d.fCreate[0].face), (std::vector<DWORD>{9, 8, 21}));
  EXPECT_EQ(s.d.vClone[0].vid, 4u);
}

// ---- remap look-ups ----------------------------------------------------------------------

TEST(DeltaRemapLookups, FindTheEntryAndItsFlaggedCorners) {
  StripDelta s(8);
  const DWORD v[3] = {7, 6, 5};
  s.d.FRemap(2, 0x2, v);
  // Flags 0x5 cover corners 0 and 2. The entries are in face order, so face 2 is entry 0 and face
  // 4 entry 1.
  s.d.FRemap(4, 0x5, v);
  EXPECT_EQ(s.d.RemapID(2), 0u);
  EXPECT_EQ(s.d.RemapID(4), 1u);
  // Face 3 falls between the two entries and face 5 after the last, so both ways of missing are
  // tried.
  EXPECT_EQ(s.d.RemapID(3), UNDEFINED);
  EXPECT_EQ(s.d.RemapID(5), UNDEFINED);
  EXPECT_EQ(s.d.IsRemapped(2, 1), 6u);
  EXPECT_EQ(s.d.IsRemapped(2, 0), UNDEFINED) << "an unflagged corner";
  EXPECT_EQ(s.d.IsRemapped(4, 2), 5u);
  EXPECT_EQ(s.d.IsRemapped(3, 0), UNDEFINED) << "a face without a remap";
  EXPECT_EQ(s.d.IsRemapped(4, 3), UNDEFINED) << "no corner 3";
}

}  // namespace
