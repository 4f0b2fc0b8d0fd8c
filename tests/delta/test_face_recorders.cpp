// The face recorders of a delta and the Apply members of the face records:
// created, cloned and quad faces, remaps, attribute and smoothing changes,
// and deletions, with the delta's invariants checked after every call.
#include <gtest/gtest.h>

#include <random>

#include "delta_fixtures.h"
#include "face_normal_index_map.h"
#include "mesh_delta.h"
#include "mesh_normal_spec.h"

namespace {

using vorn_test::Bits;
using vorn_test::BuildStrip;
using vorn_test::Corners;
using vorn_test::CreatedCorners;
using vorn_test::Fids;
using vorn_test::SetBits;
using vorn_test::StripDelta;
using vorn_test::Tri;

// ---------------------------------------------------------------------------
// Record merges

TEST(DeltaRecords, RemapAppliesOnlyItsFlaggedCorners) {
  const DWORD later[3] = {7, 8, 9};
  const FaceRemap r(4, 0x5, later);
  FaceRemap kept(4, 0x2, later);
  kept.v[1] = 1;
  r.Apply(kept);
  EXPECT_EQ(kept.flags, 0x7u);
  EXPECT_EQ(kept.v[0], 7u);
  EXPECT_EQ(kept.v[1], 1u);
  EXPECT_EQ(kept.v[2], 9u);
  Face f = Tri(1, 2, 3);
  r.Apply(f);
  EXPECT_EQ(Corners(f), (std::vector<DWORD>{7, 2, 9}));
  TVFace tf{{1, 2, 3}};
  r.Apply(tf);
  EXPECT_EQ(Corners(tf), (std::vector<DWORD>{7, 2, 9}));
  const FaceRemap zero(3, 0x7, nullptr);
  EXPECT_EQ(zero.v[0] + zero.v[1] + zero.v[2], 0u);
}

TEST(DeltaRecords, ChangeAndSmoothingApplyTheirBitsOnly) {
  struct Case {
    DWORD flags, val, faceFlags, expectFlags;
  };
  const Case cases[] = {
      {0x1, 0x0, 0x7, 0x6},                                     // edge 0 hidden
      {0x6, 0x2, 0x1, 0x3},                                     // edge 1 shown, edge 2 hidden
      {0x8, 0x8, 0x0, 0x8},                                     // hidden face
      {0x10, 5u << 5, (3u << 16) | 0x7, (5u << 16) | 0x7},      // material 3 -> 5
      {0x18, (2u << 5) | 0x1F, 0x10007, (2u << 16) | 0xF},      // material and hidden; other bits of val ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Face f = Tri(0, 1, 2, c.faceFlags);
    FaceChange ch{0, c.flags, c.val};
    ch.Apply(f);
    EXPECT_EQ(f.flags, c.expectFlags);
  }
  // Two changes of one face: the later one wins for the bits it names.
  FaceChange first{3, 0x1 | 0x10, 0x1 | (4u << 5)};
  const FaceChange second{3, 0x8, 0x8 | 0x1E0000};
  second.Apply(first);
  EXPECT_EQ(first.flags, 0x19u);
  EXPECT_EQ(first.val, 0x9u | (4u << 5));
  const FaceChange material{3, 0x10, 9u << 5};
  material.Apply(first);
  EXPECT_EQ(first.val, 0x9u | (9u << 5));

  FaceSmooth s{1, 0x0F, 0x05};
  const FaceSmooth later{1, 0x30, 0xFF};
  later.Apply(s);
  EXPECT_EQ(s.mask, 0x3Fu);
  EXPECT_EQ(s.val, 0x35u);
  Face f = Tri(0, 1, 2);
  f.smGroup = 0xF0F0;
  s.Apply(f);
  EXPECT_EQ(f.smGroup, 0xF0F5u);
}

// ---------------------------------------------------------------------------
// Created faces

TEST(DeltaFCreate, ReturnsInternalIndexAndTranslatesCorners) {
  StripDelta s(8);  // 6 faces
  MeshDelta& d = s.d;
  const Face a = Tri(0, 1, 2);
  EXPECT_EQ(d.FCreate(&a, 1), 6u);
  d.VDelete(Bits(8, {0, 3}));
  const Face b[2] = {Tri(0, 2, 5), Tri(1, UNDEFINED, 3)};
  EXPECT_EQ(d.FCreate(b, 2), 7u);
  EXPECT_EQ(CreatedCorners(d), (std::vector<std::vector<DWORD>>{{0, 1, 2}, {1, 4, 7}, {2, UNDEFINED, 5}}));
  // An UNDEFINED corner is kept as the caller gave it (to be filled in).
  d.fCreate[2].face.v[1] = 2;
  EXPECT_DELTA_SOUND(d);
  EXPECT_EQ(d.FCreate(b, 0), 9u);
  EXPECT_EQ(d.fCreate.Count(), 3);
}

TEST(DeltaFCreate, NewFacesAreUnselectedAtTheirOutputPositions) {
  // After a face deletion the new face's output position is below
  // fnum + created: it must not clear the last input face's bit or inherit
  // another's.
  StripDelta s(8);  // 6 faces
  MeshDelta& d = s.d;
  d.fsel.SetAll();
  d.esel.SetAll();
  const DWORD gone = 0;
  d.FDelete(&gone, 1);
  const Face f = Tri(1, 2, 3);
  d.FCreate(&f, 1);
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(d.esel.NumberSet(), 15);
  const DWORD quad[4] = {1, 2, 3, 4};
  d.FCreateQuad(quad, 1, 0, -1);
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaFCreate, RecordSourcesResolveToInputFaces) {
  StripDelta s(8);  // 6 faces
  MeshDelta& d = s.d;
  const DWORD gone = 1;
  d.FDelete(&gone, 1);  // outputs 0..4 are faces 0, 2, 3, 4, 5
  FaceCreate first{2, Tri(0, 1, 2)};  // output 2 = face 3
  d.FCreate(&first, 1);               // created face 6, output 5
  const FaceCreate recs[3] = {{5, Tri(1, 2, 3)}, {UNDEFINED, Tri(2, 3, 4)}, {7, Tri(3, 4, 5)}};
  EXPECT_EQ(d.FCreate(recs, 3), 7u);
  // Output 5 is the created face, which gives its own source; output 7 does
  // not exist yet.
  ASSERT_EQ(d.fCreate.Count(), 4);
  EXPECT_EQ(d.fCreate[0].sourceFace, 3u);
  EXPECT_EQ(d.fCreate[1].sourceFace, 3u);
  EXPECT_EQ(d.fCreate[2].sourceFace, UNDEFINED);
  EXPECT_EQ(d.fCreate[3].sourceFace, UNDEFINED);
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaFClone, ReturnsTheOutputIndexAndCopiesSelectionOnRequest) {
  StripDelta s(8);  // 6 faces
  MeshDelta& d = s.d;
  d.fsel.Set(2);
  d.esel.Set(7);
  const DWORD gone = 0;
  d.FDelete(&gone, 1);  // face 2 is output 1
  const DWORD v[3] = {0, 5, 0};
  EXPECT_EQ(d.FClone(Tri(1, 2, 3), 1, 0x2, v, 1), 5u);
  EXPECT_EQ(d.fCreate[0].sourceFace, 1u);
  EXPECT_EQ(Corners(d.fCreate[0].face), (std::vector<DWORD>{1, 5, 3}));
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{1, 5}));
  EXPECT_EQ(SetBits(d.esel), (std::vector<int>{4, 16}));
  EXPECT_DELTA_SOUND(d);
  EXPECT_EQ(d.FClone(Tri(1, 2, 3), 1, 0x7, nullptr, 0), 6u);
  EXPECT_EQ(SetBits(d.fsel), (std::vector<int>{1, 5}));
  EXPECT_DELTA_SOUND(d);
}

// A created or cloned face keeps what describes it (edge visibility, the
// hidden bit, the strip exclusion, the material and any bit without a
// meaning here) and drops the state of a tool's run or of the display: the
// work mark, strip membership and the rebuild / back-facing bit.
TEST(DeltaFCreate, CreatedAndClonedFacesDropTheTransientFlags) {
  const DWORD kept = FaceEdgeVis0 | FaceEdgeVis2 | FaceHidden | FaceNoStrip | 0x10 | 0x2000 | (9u << FaceMatIdShift);
  const Face tmpl = Tri(0, 1, 2, kept | FaceWorkMark | FaceInStrip | FaceRebuildNormals);
  StripDelta s(8);
  s.d.FCreate(&tmpl, 1);
  FaceCreate rec;
  rec.sourceFace = 1;
  rec.face = tmpl;
  s.d.FCreate(&rec, 1);
  s.d.FClone(tmpl, 2, 0, nullptr, 0);
  ASSERT_EQ(s.d.fCreate.Count(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s.d.fCreate[k].face.flags, kept) << k;
  EXPECT_DELTA_SOUND(s.d);
}

TEST(DeltaFCreateQuad, TwoFacesWithTheDiagonalHidden) {
  StripDelta s(8);
  MeshDelta& d = s.d;
  const Face one = Tri(0, 1, 2);
  d.FCreate(&one, 1);
  const DWORD q[4] = {4, 5, 6, 7};
  EXPECT_EQ(d.FCreateQuad(q, 0x6, 9, 2), 7u);
  ASSERT_EQ(d.fCreate.Count(), 3);
  EXPECT_EQ(Corners(d.fCreate[1].face), (std::vector<DWORD>{4, 5, 6}));
  EXPECT_EQ(Corners(d.fCreate[2].face), (std::vector<DWORD>{6, 7, 4}));
  for (int k : {1, 2}) {
    EXPECT_EQ(d.fCreate[k].face.flags, (9u << 16) | 3u);
    EXPECT_EQ(d.fCreate[k].face.smGroup, 0x6u);
    EXPECT_EQ(d.fCreate[k].sourceFace, 2u);
  }
  EXPECT_EQ(d.FCreateQuad(nullptr, 0, 0, -1), UNDEFINED);
  EXPECT_DELTA_SOUND(d);
}

// ---------------------------------------------------------------------------
// Remaps and changes

TEST(DeltaFRemap, InputFacesMergeInOrderAndCreatedFacesChangeInPlace) {
  StripDelta s(8);  // 6 faces
  MeshDelta& d = s.d;
  const Face f = Tri(0, 1, 2);
  d.FCreate(&f, 1);  // face 6
  const DWORD a[3] = {7, 7, 7};
  const DWORD b[3] = {3, 4, 5};
  d.FRemap(4, 0x1, a);
  d.FRemap(1, 0x6, b);
  d.FRemap(4, 0x4, b);
  d.FRemap(6, 0x2, b);
  EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{1, 4}));
  EXPECT_EQ(d.fRemap[1].flags, 0x5u);
  EXPECT_EQ(d.fRemap[1].v[0], 7u);
  EXPECT_EQ(d.fRemap[1].v[2], 5u);
  EXPECT_EQ(Corners(d.fCreate[0].face), (std::vector<DWORD>{0, 4, 2}));
  EXPECT_DELTA_SOUND(d);
  // After deletions both the face and the corners are output indices.
  d.VDelete(Bits(8, {0}));
  d.FDelete(Bits(7, {0}));
  FaceRemap recs[2] = {FaceRemap(0, 0x1, b), FaceRemap(5, 0x1, b)};
  d.FRemap(recs, 2);
  EXPECT_EQ(Fids(d.fRemap), (std::vector<DWORD>{1, 4}));
  EXPECT_EQ(d.fRemap[0].v[0], 4u);
  EXPECT_EQ(d.fCreate[0].face.v[0], 4u);
  // A face beyond the result records nothing.
  d.FRemap(6, 0x1, b);
  EXPECT_EQ(d.fRemap.Count(), 2);
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaFChange, CreatedFacesTakeChangesIntoTheirRecords) {
  StripDelta s(6);  // 4 faces
  MeshDelta& d = s.d;
  const Face f = Tri(0, 1, 2);
  d.FCreate(&f, 1);
  d.FChange(4, 0x9, 0x8);
  d.FSmooth(4, 0x3, 0x2);
  EXPECT_EQ(d.fChange.Count() + d.fSmooth.Count(), 0);
  EXPECT_EQ(d.fCreate[0].face.flags, 0xEu);
  EXPECT_EQ(d.fCreate[0].face.smGroup, 0x2u);
  d.FChange(9, 0x8, 0x8);  // no such face
  EXPECT_EQ(d.fChange.Count(), 0);
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaFChange, TwoChangesOfOneFaceLeaveOneEntryWhereTheLaterWins) {
  StripDelta s(6);
  MeshDelta& d = s.d;
  d.FChange(2, 0x1, 0x1);
  d.FChange(2, 0x9, 0x8);
  ASSERT_EQ(d.fChange.Count(), 1);
  EXPECT_EQ(d.fChange[0].flags, 0x9u);
  EXPECT_EQ(d.fChange[0].val, 0x8u);
  d.FSmooth(1, 0x0F, 0x0F);
  d.FSmooth(1, 0x03, 0x00);
  ASSERT_EQ(d.fSmooth.Count(), 1);
  EXPECT_EQ(d.fSmooth[0].mask, 0x0Fu);
  EXPECT_EQ(d.fSmooth[0].val, 0x0Cu);
  EXPECT_DELTA_SOUND(d);
}

// The change tables of a delta, for comparing two deltas.
std::vector<std::vector<DWORD>> ChangeTable(const MeshDelta& d) {
  std::vector<std::vector<DWORD>> out;
  for (int k = 0; k < d.fChange.Count(); ++k) out.push_back({d.fChange[k].fid, d.fChange[k].flags, d.fChange[k].val});
  for (int k = 0; k < d.fSmooth.Count(); ++k) out.push_back({d.fSmooth[k].fid, d.fSmooth[k].mask, d.fSmooth[k].val});
  for (int k = 0; k < d.fCreate.Count(); ++k) out.push_back({d.fCreate[k].face.flags, d.fCreate[k].face.smGroup});
  return out;
}

TEST(DeltaFChange, BatchedAndSingleChangesGiveTheSameTables) {
  // Faces (3, 1, 2) go one by one, (1, 2, 3) in one merge pass; with and
  // without deletions, on an empty table, a partial one and a full one.
  for (int prefill : {0, 2, 6}) {
    for (bool deleted : {false, true}) {
      for (bool sorted : {false, true}) {
        SCOPED_TRACE(testing::Message() << prefill << " " << deleted << " " << sorted);
        StripDelta batched(8);  // 6 faces
        StripDelta single(8);
        for (MeshDelta* d : {&batched.d, &single.d}) {
          const Face f = Tri(0, 1, 2);
          d->FCreate(&f, 1);
          if (deleted) d->FDelete(Bits(7, {0}));
          for (int k = 0; k < prefill; ++k) {
            // Six changes without a deletion fill the table (one entry per
            // input face), which takes the direct path.
            const DWORD face = static_cast<DWORD>(k % (deleted ? 5 : 6));
            d->FChange(face, 0x2, 0x2);
            d->FSmooth(face, 0x1, 0x1);
          }
        }
        const DWORD order[3] = {sorted ? 1u : 3u, sorted ? 2u : 1u, sorted ? 3u : 2u};
        FaceChange ch[4];
        FaceSmooth sm[4];
        for (int k = 0; k < 3; ++k) {
          ch[k] = FaceChange{order[k], 0x9, 0x1};
          sm[k] = FaceSmooth{order[k], 0x6, 0x4};
        }
        // And one on the created face, last.
        const DWORD created = deleted ? 5u : 6u;
        ch[3] = FaceChange{created, 0x8, 0x8};
        sm[3] = FaceSmooth{created, 0x8, 0x8};
        batched.d.FChange(ch, 4);
        batched.d.FSmooth(sm, 4);
        for (int k = 0; k < 4; ++k) {
          single.d.FChange(ch[k].fid, ch[k].flags, ch[k].val);
          single.d.FSmooth(sm[k].fid, sm[k].mask, sm[k].val);
        }
        EXPECT_EQ(ChangeTable(batched.d), ChangeTable(single.d));
        EXPECT_DELTA_SOUND(batched.d);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Deletions

TEST(DeltaFDelete, CreatedFacesGoWithTheirMapFacesInEveryHeldChannel) {
  StripDelta s(6);  // 4 faces
  MeshDelta& d = s.d;
  d.AddMap(-1);
  d.AddMap(1);
  const Face faces[3] = {Tri(0, 1, 2), Tri(1, 2, 3), Tri(2, 3, 4)};
  d.FCreate(faces, 3);
  for (int mp : {-1, 1}) {
    const TVFace tv[3] = {{{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}};
    d.Map(mp).FCreate(tv, 3);
  }
  d.fsel.Set(6);
  const DWORD to[3] = {5, 5, 5};
  d.FRemap(1, 0x1, to);
  ASSERT_EQ(vorn_test::DeltaInvariantViolation(d), "");
  d.FDelete(Bits(7, {1, 5}));
  EXPECT_EQ(SetBits(d.fDelete), std::vector<int>{1});
  EXPECT_EQ(CreatedCorners(d), (std::vector<std::vector<DWORD>>{{0, 1, 2}, {2, 3, 4}}));
  for (int mp : {-1, 1}) EXPECT_EQ(CreatedCorners(d.Map(mp)), (std::vector<std::vector<DWORD>>{{0, 0, 0}, {2, 2, 2}}));
  // The remap of the deleted input face stays; the selection follows.
  EXPECT_EQ(Fids(d.fRemap), std::vector<DWORD>{1});
  EXPECT_EQ(SetBits(d.fsel), std::vector<int>{4});
  EXPECT_DELTA_SOUND(d);
}

TEST(DeltaFDelete, ListAndSetFormsAgreeOnRandomDeletions) {
  std::mt19937 rng(5);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const int nv = 5 + static_cast<int>(rng() % 120);
    StripDelta a(nv);
    StripDelta b(nv);
    for (int step = 0; step < 5 && a.d.OutFNum() > 0; ++step) {
      const Face f[2] = {Tri(rng() % nv, rng() % nv, rng() % nv), Tri(rng() % nv, rng() % nv, rng() % nv)};
      std::vector<DWORD> list;
      for (int k = 0, n = 1 + static_cast<int>(rng() % 10); k < n; ++k) list.push_back(rng() % (a.d.OutFNum() + 3));
      BitArray set(static_cast<int>(a.d.OutFNum()) + 3);
      for (DWORD x : list) set.Set(static_cast<int>(x));
      const int selected = static_cast<int>(rng() % a.d.OutFNum());
      for (MeshDelta* d : {&a.d, &b.d}) {
        d->FCreate(f, 2 - step % 2);
        d->fsel.Set(selected);
        d->esel.Set(3 * selected + 1);
        d->FChange(static_cast<DWORD>(selected), 0x8, 0x8);
      }
      a.d.FDelete(list.data(), static_cast<int>(list.size()));
      b.d.FDelete(set);
      ASSERT_EQ(vorn_test::DeltaInvariantViolation(a.d), "");
      ASSERT_EQ(vorn_test::DeltaInvariantViolation(b.d), "");
      ASSERT_EQ(a.d.fDelete, b.d.fDelete);
      ASSERT_EQ(a.d.fsel, b.d.fsel);
      ASSERT_EQ(a.d.esel, b.d.esel);
      ASSERT_EQ(CreatedCorners(a.d), CreatedCorners(b.d));
      ASSERT_EQ(Fids(a.d.fChange), Fids(b.d.fChange));
    }
  }
}

// ---------------------------------------------------------------------------
// Stored specified-normal maps

TEST(DeltaNormalMaps, RemapsAndDeletionsEmptyTheStoredMapsChangesDoNot) {
  using Step = void (*)(MeshDelta&);
  const std::pair<const char*, Step> steps[] = {
      {"FRemap", [](MeshDelta& d) {
         const DWORD v[3] = {1, 2, 3};
         d.FRemap(0, 0x1, v);
       }},
      {"FRemap records", [](MeshDelta& d) {
         const DWORD v[3] = {1, 2, 3};
         const FaceRemap r(0, 0x1, v);
         d.FRemap(&r, 1);
       }},
      {"FDelete", [](MeshDelta& d) { d.FDelete(Bits(4, {0})); }},
      {"FDelete list", [](MeshDelta& d) {
         const DWORD f = 4;
         d.FDelete(&f, 1);
       }},
      {"VDelete of a clone a created face uses", [](MeshDelta& d) {
         const DWORD v = 6;
         d.VDelete(&v, 1);
       }},
      {"ClearAllOps", [](MeshDelta& d) { d.ClearAllOps(); }},
      {"ClearFaceNormalIndexMaps", [](MeshDelta& d) { ClearFaceNormalIndexMaps(d); }},
  };
  const std::pair<const char*, Step> keeps[] = {
      {"FChange", [](MeshDelta& d) { d.FChange(0, 0x8, 0x8); }},
      {"FSmooth", [](MeshDelta& d) { d.FSmooth(4, 0x1, 0x1); }},
      {"Move", [](MeshDelta& d) { d.Move(2, Point3(1, 0, 0)); }},
  };
  auto run = [](const char* name, Step step, int expectEntries) {
    SCOPED_TRACE(name);
    StripDelta s(6);  // 4 faces
    const DWORD src = 1;
    s.d.VClone(&src, 1);  // vertex 6
    const Face f = Tri(0, 6, 2);
    s.d.FCreate(&f, 1);  // face 4
    auto* maps = new FaceNormalIndexMapInterface;
    s.d.AddInterface(maps);
    MeshNormalSpec spec;
    spec.SetNumFaces(1);
    maps->AddNormalSpec(&spec);
    maps->SetFaceIndex(0, 0, 0);
    ASSERT_EQ(vorn_test::DeltaInvariantViolation(s.d), "");
    step(s.d);
    EXPECT_EQ(maps->NumEntries(), expectEntries);
    EXPECT_DELTA_SOUND(s.d);
  };
  for (const auto& [name, step] : steps) run(name, step, 0);
  for (const auto& [name, step] : keeps) run(name, step, 1);
}

}  // namespace

// A strictly increasing list of remaps is merged in one pass; it must give
// what the records give one by one, on input faces, created faces and
// faces beyond the result, after deletions.
TEST(DeltaFRemap, ListAndSingleRemapsGiveTheSameTables) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    StripDelta list(12), single(12);
    std::mt19937 rng(seed);
    for (MeshDelta* d : {&list.d, &single.d}) {
      const Face f[2] = {Tri(0, 1, 5), Tri(2, 3, 7)};
      d->FCreate(f, 2);
      const DWORD v[3] = {4, 4, 4};
      d->FRemap(3, 0x1, v);
      d->FRemap(6, 0x4, v);
      d->FDelete(Bits(static_cast<int>(d->OutFNum()), {1, 4}));
      d->VDelete(Bits(static_cast<int>(d->OutVNum()), {9}));
    }
    std::vector<FaceRemap> recs;
    const DWORD limit = list.d.OutFNum() + 2;
    const DWORD nv = list.d.OutVNum();
    for (DWORD f = 0; f < limit; ++f) {
      if (rng() % 2 != 0) continue;
      const DWORD v[3] = {static_cast<DWORD>(rng() % nv), static_cast<DWORD>(rng() % nv), static_cast<DWORD>(rng() % nv)};
      recs.push_back(FaceRemap(f, static_cast<DWORD>(rng() % 8), v));
    }
    if (rng() % 4 == 0 && recs.size() > 1) std::swap(recs.front(), recs.back());
    list.d.FRemap(recs.data(), static_cast<int>(recs.size()));
    for (const FaceRemap& r : recs) single.d.FRemap(r.fid, r.flags, r.v);
    EXPECT_EQ(vorn_test::Printout(list.d), vorn_test::Printout(single.d)) << "seed " << seed;
    EXPECT_DELTA_SOUND(list.d);
  }
}

namespace {

// A delta numbering millions of faces but recording a handful: the first
// record of each face table asks for room of a bounded size, not for a tenth
// of the input faces (hundreds of megabytes for a delta loaded from a file
// that states a large count).
TEST(DeltaFaceTables, TheFirstRecordOfALargeDeltaReservesBoundedRoom) {
  constexpr int kFaces = 1 << 22;
  constexpr int kBound = 1 << 16;  // records reserved ahead at most
  MeshDelta d;
  d.SetInVNum(3);
  d.SetInFNum(kFaces);
  const DWORD v[3] = {0, 1, 2};
  d.FRemap(7, 1, v);
  d.FChange(8, FaceChangeHidden, FaceChangeHidden);
  d.FSmooth(9, 0x3, 0x1);
  EXPECT_LE(d.fRemap.Capacity(), kBound + 1);
  EXPECT_LE(d.fChange.Capacity(), kBound + 1);
  EXPECT_LE(d.fSmooth.Capacity(), kBound + 1);

  MapDelta md;
  md.fnum = kFaces;
  const DWORD t[3] = {1, 2, 3};
  md.FRemap(5, 7, t);
  EXPECT_LE(md.fRemap.Capacity(), kBound + 1);

  // Past the bound the table keeps growing with its records.
  for (int f = 0; f < 3 * kBound; ++f) d.FSmooth(static_cast<DWORD>(10 + f), 0x1, 0x1);
  EXPECT_EQ(d.fSmooth.Count(), 3 * kBound + 1);
  EXPECT_GE(d.fSmooth.Capacity(), d.fSmooth.Count());
  EXPECT_DELTA_SOUND(d);
}

}  // namespace
