// The Apply members of the delta records: merging two records of one face,
// and playing a record onto a face. The record applied wins for the corners
// or bits it names; everything else of the target stays.
#include "delta_records.h"

FaceRemap::FaceRemap(DWORD f, DWORD fl, const DWORD* vv) : fid(f), flags(fl) {
  if (vv != nullptr)
    for (int j = 0; j < 3; ++j) v[j] = vv[j];
}

void FaceRemap::Apply(FaceRemap& r) const {
  r.flags |= flags;
  for (int j = 0; j < 3; ++j)
    if (flags & (1u << j)) r.v[j] = v[j];
}

void FaceRemap::Apply(Face& f) const {
  for (int j = 0; j < 3; ++j)
    if (flags & (1u << j)) f.v[j] = v[j];
}

void FaceRemap::Apply(TVFace& f) const {
  for (int j = 0; j < 3; ++j)
    if (flags & (1u << j)) f.t[j] = v[j];
}

namespace {
// The flag bits a change copies one for one: edge visibility and hidden.
constexpr DWORD kCopiedBits = FaceChangeEdgeVis0 | FaceChangeEdgeVis1 | FaceChangeEdgeVis2 | FaceChangeHidden;
}  // namespace

void FaceChange::Apply(FaceChange& c) const {
  c.flags |= flags;
  const DWORD bits = flags & kCopiedBits;
  c.val = (c.val & ~bits) | (val & bits);
  if (flags & FaceChangeMaterial) c.val = (c.val & ~FaceChangeMatIdMask) | (val & FaceChangeMatIdMask);
}

void FaceChange::Apply(Face& f) const {
  const DWORD bits = flags & kCopiedBits;
  f.flags = (f.flags & ~bits) | (val & bits);
  if (flags & FaceChangeMaterial) {
    const DWORD id = (val & FaceChangeMatIdMask) >> FaceChangeMatIdShift;
    f.flags = (f.flags & ~FaceMatIdMask) | (id << FaceMatIdShift);
  }
}

void FaceSmooth::Apply(FaceSmooth& s) const {
  s.mask |= mask;
  s.val = (s.val & ~mask) | (val & mask);
}

void FaceSmooth::Apply(Face& f) const { f.smGroup = (f.smGroup & ~mask) | (val & mask); }
