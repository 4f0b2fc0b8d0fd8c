// Internal: one face split into several, as the dividing operations record
// it on the face's corners and again on its map corners in every channel.
// Not installed.
#pragma once

#include "delta_records.h"
#include "map_delta.h"
#include "mesh_records.h"
#include "vorn_types.h"

namespace VornMeshDetail {

// The corners of the face that change (flags and values, as FRemap takes
// them) and the corners of the faces made beside it.
struct FaceSplit {
  DWORD remapFlags = 0;
  DWORD remap[3] = {0, 0, 0};
  int created = 0;
  DWORD corner[3][3] = {};
};

// The first edge j (0, 1, 2) whose divided[j] equals `want`; 0 when none.
inline int FirstEdge(const bool* divided, bool want) {
  for (int j = 0; j < 3; ++j)
    if (divided[j] == want) return j;
  return 0;
}

// Fills rec[0 .. s.created - 1] with copies of `face` (source face f) on the
// split's corners.
inline void SplitRecords(const FaceSplit& s, const Face& face, DWORD f, FaceCreate* rec) {
  for (int i = 0; i < s.created; ++i) {
    rec[i].sourceFace = f;
    rec[i].face = face;
    for (int k = 0; k < 3; ++k) rec[i].face.v[k] = s.corner[i][k];
  }
}

// Records the split of map face f in one channel: its remap, then its
// created map faces.
inline void RecordMapSplit(MapDelta& md, DWORD f, const FaceSplit& s) {
  md.FRemap(f, s.remapFlags, s.remap);
  TVFace mf[3];
  for (int i = 0; i < s.created; ++i)
    for (int k = 0; k < 3; ++k) mf[i].t[k] = s.corner[i][k];
  md.FCreate(mf, s.created);
}

}  // namespace VornMeshDetail
