// Internal: the largest corner index of an array of faces or map faces, the
// check every loader and repair makes before it trusts the indices. Not
// installed.
//
// Both scans read four records per step in vector registers (SSE2, the
// x86-64 baseline; a plain loop elsewhere) and compare without branches, so
// a sound array is checked at the speed it can be read. The unsigned maximum
// is taken on values with the sign bit flipped, where the signed comparison
// SSE2 has orders them as unsigned.
#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "mesh_records.h"

namespace VornMeshDetail {

#ifdef __SSE2__
namespace corner_scan {

// The larger of a and b in every lane, both sign-flipped.
inline __m128i MaxFlipped(__m128i a, __m128i b) {
  const __m128i greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// The largest lane of a sign-flipped vector, unflipped.
inline DWORD LargestLane(__m128i flipped) {
  flipped = MaxFlipped(flipped, _mm_shuffle_epi32(flipped, _MM_SHUFFLE(1, 0, 3, 2)));
  flipped = MaxFlipped(flipped, _mm_shuffle_epi32(flipped, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<DWORD>(_mm_cvtsi128_si32(flipped)) ^ 0x80000000u;
}

}  // namespace corner_scan
#endif

// The largest corner of faces[0 .. n); 0 for none.
inline DWORD LargestCorner(const TVFace* faces, int n) {
  static_assert(sizeof(TVFace) == 3 * sizeof(DWORD), "a map face is three corners");
  if (faces == nullptr || n <= 0) return 0;
  const DWORD* t = faces[0].t;
  const std::size_t count = 3 * static_cast<std::size_t>(n);
  std::size_t i = 0;
  DWORD largest = 0;
#ifdef __SSE2__
  using corner_scan::MaxFlipped;
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  // Four running maxima (flipped 0 to start), so that no step waits for
  // the one before.
  __m128i m[4] = {flip, flip, flip, flip};
  for (; i + 16 <= count; i += 16) {
    for (int k = 0; k < 4; ++k)
      m[k] = MaxFlipped(m[k], _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 4 * k)), flip));
  }
  largest = corner_scan::LargestLane(MaxFlipped(MaxFlipped(m[0], m[1]), MaxFlipped(m[2], m[3])));
#endif
  for (; i < count; ++i) largest = t[i] > largest ? t[i] : largest;
  return largest;
}

// The largest corner of faces[0 .. n); 0 for none. The smoothing groups and
// flags between the corners are masked out.
inline DWORD LargestCorner(const Face* faces, int n) {
  static_assert(sizeof(Face) == 5 * sizeof(DWORD), "a face is three corners, its groups and its flags");
  if (faces == nullptr || n <= 0) return 0;
  int f = 0;
  DWORD largest = 0;
#ifdef __SSE2__
  using corner_scan::MaxFlipped;
  // Four faces are five vectors; word w of them is a corner when w % 5 < 3.
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i mask[5] = {_mm_setr_epi32(-1, -1, -1, 0), _mm_setr_epi32(0, -1, -1, -1), _mm_setr_epi32(0, 0, -1, -1),
                           _mm_setr_epi32(-1, 0, 0, -1), _mm_setr_epi32(-1, -1, 0, 0)};
  // One running maximum per vector of the five: no step waits for another.
  __m128i m[5] = {flip, flip, flip, flip, flip};
  const __m128i* p = reinterpret_cast<const __m128i*>(faces);
  for (; f + 4 <= n; f += 4, p += 5) {
    for (int k = 0; k < 5; ++k) m[k] = MaxFlipped(m[k], _mm_xor_si128(_mm_and_si128(_mm_loadu_si128(p + k), mask[k]), flip));
  }
  largest = corner_scan::LargestLane(MaxFlipped(MaxFlipped(MaxFlipped(m[0], m[1]), MaxFlipped(m[2], m[3])), m[4]));
#endif
  for (; f < n; ++f) {
    const DWORD* v = faces[f].v;
    const DWORD a = v[0] > v[1] ? v[0] : v[1];
    const DWORD b = a > v[2] ? a : v[2];
    largest = b > largest ? b : largest;
  }
  return largest;
}

}  // namespace VornMeshDetail
