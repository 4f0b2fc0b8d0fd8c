// The records a mesh delta keeps in its tables: vertex moves and clones, map
// vertex values, created faces, corner remaps, attribute changes and
// smoothing changes.
//
// Every record is a plain value, copied bytewise by the delta's tables and
// written to the delta chunks as it lies in memory, so sizes and field
// offsets are fixed. Which index space (input, internal, output) a field
// uses is said by the table that holds the record (mesh_delta.h); the
// records themselves never check an index against anything.
//
// The Apply members merge two records of one face, or play a record onto a
// face; in every merge the record applied (the later one) wins for the bits
// or corners it names.
#pragma once

#include <cstddef>
#include <type_traits>

#include "mesh_flags.h"
#include "mesh_records.h"
#include "point.h"
#include "vorn_types.h"

// A vertex displacement. In the move table: input vertex `vid` is displaced
// by `dv`. In the clone table: a new vertex copied from input vertex `vid`
// and displaced by `dv`, or a new vertex at the absolute position `dv` when
// `vid` is UNDEFINED.
struct VertMove {
  DWORD vid = 0;
  Point3 dv;
};

// Input map vertex `vid` of a map channel takes the value `v`.
struct UVVertSet {
  DWORD vid = 0;
  Point3 v;
};

// A created face: corners are internal vertex indices; `sourceFace` is the
// input face whose per-face data the new face copies, or UNDEFINED.
struct FaceCreate {
  DWORD sourceFace = UNDEFINED;
  Face face{};
};

// Face `fid` gets new corners: corner j (0, 1, 2) takes v[j] when bit 1 << j
// of `flags` is set; the entries of unflagged corners mean nothing. Map
// deltas use the same record with map-vertex ids in `v`.
struct FaceRemap {
  DWORD fid = 0;
  DWORD flags = 0;
  DWORD v[3] = {0, 0, 0};

  FaceRemap() = default;
  // Face `f` with `fl`; the three corners are copied from `vv`, or are 0
  // when `vv` is null.
  FaceRemap(DWORD f, DWORD fl, const DWORD* vv);

  // Merges this record onto `r`: r's flags gain these flags, and every
  // corner flagged here copies this record's corner into r.
  void Apply(FaceRemap& r) const;
  // Every flagged corner replaces the face's corner.
  void Apply(Face& f) const;
  void Apply(TVFace& f) const;
};

// Bits of FaceChange::flags.
constexpr DWORD FaceChangeEdgeVis0 = 0x1;  // edge-visibility bits take the same bits of `val`
constexpr DWORD FaceChangeEdgeVis1 = 0x2;
constexpr DWORD FaceChangeEdgeVis2 = 0x4;
constexpr DWORD FaceChangeHidden = 0x8;    // the hidden bit takes the same bit of `val`
constexpr DWORD FaceChangeMaterial = 0x10; // the material id becomes bits 5..20 of `val`
// Where FaceChange::val carries the material id (val = id << 5).
constexpr int FaceChangeMatIdShift = 5;
constexpr DWORD FaceChangeMatIdMask = 0x1FFFE0;

// Face `fid` gets attribute changes: the bits 0x1, 0x2, 0x4 and 0x8 of
// `flags` copy the same bits of `val` into the face's flag word; bit 0x10
// sets the material id to bits 5..20 of `val`.
struct FaceChange {
  DWORD fid = 0;
  DWORD flags = 0;
  DWORD val = 0;

  // Merges this record onto `c`: c's flags gain these flags; each of the
  // bits 0x1..0x8 named here is taken from this `val`, and with 0x10 the
  // material bits 5..20 of c's `val` are taken from this `val`.
  void Apply(FaceChange& c) const;
  // Plays the change onto the face's flag word and material id.
  void Apply(Face& f) const;
};

// Face `fid` gets smoothing groups (groups & ~mask) | (val & mask).
struct FaceSmooth {
  DWORD fid = 0;
  DWORD mask = 0;
  DWORD val = 0;

  // Merges this record onto `s`: s's mask gains this mask and s's value
  // takes this value's bits under it.
  void Apply(FaceSmooth& s) const;
  // Plays the change onto the face's smoothing groups.
  void Apply(Face& f) const;
};

// The records are file images: pin their layout.
static_assert(sizeof(VertMove) == 16 && offsetof(VertMove, dv) == 4, "VertMove is a 16-byte record");
static_assert(sizeof(UVVertSet) == 16 && offsetof(UVVertSet, v) == 4, "UVVertSet is a 16-byte record");
static_assert(sizeof(FaceCreate) == 24 && offsetof(FaceCreate, face) == 4, "FaceCreate is a 24-byte record");
static_assert(sizeof(FaceRemap) == 20 && offsetof(FaceRemap, flags) == 4 && offsetof(FaceRemap, v) == 8,
              "FaceRemap is a 20-byte record");
static_assert(sizeof(FaceChange) == 12 && offsetof(FaceChange, val) == 8, "FaceChange is a 12-byte record");
static_assert(sizeof(FaceSmooth) == 12 && offsetof(FaceSmooth, val) == 8, "FaceSmooth is a 12-byte record");
static_assert(std::is_trivially_copyable_v<VertMove> && std::is_trivially_copyable_v<UVVertSet> &&
                  std::is_trivially_copyable_v<FaceCreate> && std::is_trivially_copyable_v<FaceRemap> &&
                  std::is_trivially_copyable_v<FaceChange> && std::is_trivially_copyable_v<FaceSmooth>,
              "delta records are copied bytewise");
