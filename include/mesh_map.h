// Map channels and vertex-data channels: the MeshMap and PerData records.
//
// Both records own heap arrays. Copying one copies its arrays (deep copy),
// moving one hands its arrays over and leaves the source empty, and the
// destructor releases them, so the records can sit in containers that copy,
// move and destroy their elements (VornSDK::Array, plain arrays).
//
// All array storage comes from the host heap (heap.h). An array of zero
// elements is no array: its pointer is null. Storage that a resize adds
// beyond the kept elements is zeroed, so no undefined value ever reaches a
// caller or a file.
//
// Allocation failure throws UtilOutOfMemoryException and leaves the record as
// it was.
#pragma once

#include "heap.h"
#include "mesh_records.h"
#include "point.h"
#include "vorn_types.h"

// ---- MeshMap ------------------------------------------------------------------

// One map channel: its own vertices (texture coordinates, colours) and one
// TVFace per mesh face. A default MeshMap has every field 0.
class MeshMap : public VornHeapOperators {
 public:
  DWORD flags = 0;          // MeshMapSupported (0x1): the channel is switched on
  Point3* verts = nullptr;  // numVerts map vertices, owned; null when none
  TVFace* faces = nullptr;  // numFaces map faces, owned; null when none
  int numVerts = 0;
  int numFaces = 0;

  MeshMap() noexcept = default;
  // Deep copy of `other` (flags, vertices, faces).
  MeshMap(const MeshMap& other);
  // Takes `other`'s arrays; `other` is left with every field 0.
  MeshMap(MeshMap&& other) noexcept;
  // Releases both arrays.
  ~MeshMap();

  // Deep copy: flags, then src's vertices and faces (arrays of src's counts;
  // an array whose count already matches is reused). Self-assignment does
  // nothing. On allocation failure throws and this map is unchanged.
  MeshMap& operator=(const MeshMap& src);
  // Releases this map's arrays and takes `src`'s; `src` is left empty.
  MeshMap& operator=(MeshMap&& src) noexcept;

  // Releases both arrays; counts and flags become 0.
  void Clear() noexcept;

  // Resizes the vertex array to `ct` vertices (a negative count counts as 0);
  // nothing when `ct` equals numVerts. With `keep`, the first
  // min(ct, numVerts) vertices are kept; every other vertex is (0, 0, 0).
  void setNumVerts(int ct, int keep = 0);

  // As setNumVerts, for the faces; new faces are (0, 0, 0). `oldCt` is not
  // used (the map knows its own face count).
  void setNumFaces(int ct, int keep = 0, int oldCt = 0);

  // Swaps all five fields with `other`.
  void SwapContents(MeshMap& other) noexcept;
};

// ---- PerData --------------------------------------------------------------------

// Element types of a vertex-data channel.
constexpr int PerDataTypeFloat = 0;  // one 32-bit float per element
constexpr int PerDataTypeRGB = 1;    // three bytes per element
// Every other type value has no storage (element size 0).

// One vertex-data channel: `count` elements of `type` in storage for `alloc`
// elements. A default PerData has every field 0. Storage is always sized and
// read with the element size of the record's own type: it travels with its
// type through copies and moves.
class PerData : public VornHeapOperators {
 public:
  int count = 0;          // elements in use
  int type = 0;           // PerDataTypeFloat, PerDataTypeRGB, or another value (no storage)
  int alloc = 0;          // elements the storage holds
  void* data = nullptr;   // element storage, owned; null when there is none

  PerData() noexcept = default;
  // Copy of `other`: same type, storage for exactly other.count elements.
  PerData(const PerData& other);
  // Takes `other`'s storage and type; `other` is left with every field 0
  // except its type.
  PerData(PerData&& other) noexcept;
  // Releases the storage.
  ~PerData();

  // Nothing for self-assignment. Otherwise takes src's type and a copy of its
  // `count` elements in storage for exactly that many (alloc = count). On
  // allocation failure throws and this record is unchanged.
  PerData& operator=(const PerData& src);
  // Releases this record's storage and takes src's storage, count, alloc and
  // type; src keeps its type and is left without storage.
  PerData& operator=(PerData&& src) noexcept;

  // Element size in bytes: 4 for PerDataTypeFloat, 3 for PerDataTypeRGB,
  // 0 for any other type.
  int DataSize() const noexcept;

  // New storage for `num` elements of this record's type, zeroed; null when
  // num < 1 or the type has no storage. Throws UtilOutOfMemoryException when
  // the storage cannot be had. The caller owns it (FreeData releases it).
  void* AllocData(int num) const;
  // Releases storage obtained from AllocData; null is ignored.
  void FreeData(void* addr) const noexcept;
};
