// Map channels and vertex-data channels: the MeshMap and PerData records,
// the per-channel flag set MapBitArray, and the channel-number helpers.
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

#include "bitarray.h"
#include "chunk_io.h"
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

  // The map vertices no map face uses: numVerts bits, set for every vertex
  // that is no corner of any of the numFaces faces (corners outside
  // 0..numVerts-1 are ignored).
  BitArray GetIsoVerts() const;

  // Deletes the map vertices whose bit is set in `set` (vertices beyond the
  // set's size stay) and renumbers the corners of the numFaces faces onto the
  // kept vertices; a corner that used a deleted vertex then names the next
  // kept one. `facesOut` (may be null) receives a set bit for every face with
  // a corner in `set` (bits within its own size). Nothing for a set without
  // set bits. Throws VornSDK::Util::TabOutOfRangeException ("Invalid index
  // passed into a Vorn SDK Tab::operator[]") when a corner lies outside
  // 0..numVerts-1, and UtilOutOfMemoryException when storage cannot be had;
  // the map and facesOut are then unchanged. A corner whose vertex is
  // deleted and that no kept vertex follows names the last kept vertex.
  void DeleteVertSet(BitArray set, BitArray* facesOut = nullptr);

  // Deletes the faces whose bit is set in `set`; the others move down in
  // order. `isoOut` (may be null) is resized to numVerts and cleared, and
  // then holds the map vertices used only by deleted faces (corners outside
  // 0..numVerts-1 are ignored). Nothing else for a set without set bits.
  void DeleteFaceSet(BitArray set, BitArray* isoOut = nullptr);
};

// ---- MapBitArray ----------------------------------------------------------------

// One flag per map channel, with one default for the channels 1 and up and
// one for the channels 0 and below; only channels that differ from their
// default take a bit. Channel numbers of any value are accepted.
class MapBitArray {
 public:
  bool positiveDefault = false;     // value of channels >= 1 without a bit
  bool nonPositiveDefault = false;  // value of channels <= 0 without a bit
  BitArray positiveFlags;           // bit c: channel c (c >= 1) differs from its default
  BitArray nonPositiveFlags;        // bit -c: channel c (c <= 0) differs from its default

  MapBitArray() = default;
  // Both defaults set to `defaultValue`, no bits.
  explicit MapBitArray(bool defaultValue) : positiveDefault(defaultValue), nonPositiveDefault(defaultValue) {}
  MapBitArray(bool positiveDefaultValue, bool nonPositiveDefaultValue)
      : positiveDefault(positiveDefaultValue), nonPositiveDefault(nonPositiveDefaultValue) {}

  // The value of channel `mapChannel`.
  bool Get(int mapChannel) const noexcept;
  // Sets the value of channel `mapChannel`. A bit beyond its array grows the
  // array to the bit (keeping its bits) only when the value differs from the
  // default. INT_MIN and INT_MAX have no bit: Get answers the default for
  // them and Set ignores a request for another value. Throws
  // UtilOutOfMemoryException (set unchanged) when storage cannot be had.
  void Set(int mapChannel, bool value = true);

  MapBitArray& operator=(const MapBitArray& other) = default;
  // 1 when both sets give every channel the same value (equal defaults, and
  // the flag arrays agree bit for bit, a bit beyond the shorter array
  // counting as clear); else 0.
  int operator==(const MapBitArray& other) const noexcept;

  // Writes chunk 0x500 (positiveDefault, 1 byte), 0x510 (nonPositiveDefault,
  // 1 byte), and, when they hold a set bit, 0x520 (positiveFlags) and 0x530
  // (nonPositiveFlags) in the BitArray chunk form. Answers IO_OK, or the
  // result of the first failing write (IO_ERROR for a null stream).
  IOResult Save(ISave* isave) const;
  // Reads the chunks Save writes, in any order, skipping others, until no
  // chunk is left. Both flag arrays are emptied first (Save leaves out
  // arrays without a set bit); a default keeps its value when its chunk is
  // missing. Answers IO_OK, or the first result that is not IO_OK
  // (IO_ERROR for a null stream, or a 0x500/0x510 chunk without its byte);
  // the chunks read before then have been applied.
  IOResult Load(ILoad* iload);
};

// ---- Channel numbers ------------------------------------------------------------

// The channel bit (mesh_flags.h) that holds map channel `mapChannel`:
// MeshChannelVertexColor (0x80) for -2, -1 and 0, MeshChannelTextureMap (0x4)
// for every other number.
DWORD MapChannelID(int mapChannel) noexcept;
// The bit position of MapChannelID(mapChannel): 7 or 2.
int MapChannelNum(int mapChannel) noexcept;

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

  // Resizes the storage to `n` elements (n < 0 counts as 0); nothing when n
  // equals alloc. With `keep` the first min(n, count) elements are kept;
  // every other element of the new storage is zero. count is not changed
  // unless it would exceed the new alloc, in which case it becomes alloc.
  // Throws UtilOutOfMemoryException (record unchanged).
  void setAlloc(int n, int keep);
  // Releases the storage; count and alloc become 0, the type stays.
  void Clear() noexcept;
  // Swaps count, alloc and data with `other`. The types are not swapped, so
  // storage must only move between records of one element size: with
  // records of different sizes nothing is swapped.
  void SwapContents(PerData& other) noexcept;

  // Appends n elements read from `src` (n elements of this record's type).
  // Nothing when n < 1 or `src` is null.
  void Append(int n, const void* src);
  // Appends n copies of the one element at `element`. Nothing when n < 1 or
  // `element` is null.
  void AppendCopies(int n, const void* element);
  // Inserts n elements read from `src` before element `at` (at == count
  // appends). Nothing when n < 1, `src` is null, or `at` is outside
  // 0..count. Storage that has to grow is made for exactly count + n
  // elements. Throws UtilOutOfMemoryException (record unchanged).
  void Insert(int at, int n, const void* src);
  // As Insert, with n copies of the one element at `element`.
  void InsertCopies(int at, int n, const void* element);

  // Deletes n elements from `first` on (fewer when the end comes first).
  // Nothing unless 0 <= first < count and n >= 1.
  void Delete(int first, int n);
  // Deletes the elements whose bit is set; the others move down in order.
  // The set is taken at count bits (bits beyond it are ignored, missing ones
  // count as clear). Nothing when no bit is set.
  void DeleteSet(BitArray set);

  // Copies n elements from index `from` to index `to` (ranges may overlap).
  // When either range ends beyond count, the record first grows (kept,
  // zero-filled) to that end. Nothing when n < 1 or an index is negative.
  // Throws UtilOutOfMemoryException (record unchanged).
  void CopyData(int to, int from, int n = 1);
  // Copies n elements of this record's type from `from` to `to` (ranges may
  // overlap). Nothing when either pointer is null or n < 1.
  void CopyData(void* to, const void* from, int n = 1);

  // Element d = wa * element a + wb * element b. The record first grows (kept,
  // zero-filled) so that d, a and b are in use. Float elements add as floats;
  // each byte of a three-byte element is the sum truncated toward zero, kept
  // as its low 8 bits. Nothing for a negative index or a type without
  // storage. Throws UtilOutOfMemoryException (record unchanged).
  void WeightedSum(int d, int a, float wa, int b, float wb);
  // The same on element addresses (any of them may point into this record's
  // storage); nothing when one is null.
  void WeightedSum(void* to, const void* a, float wa, const void* b, float wb) const;

  // Writes the elements to the debug output: float elements as "  %6.3f",
  // a "\n" after every 16th; three-byte elements as " r:%d g:%d b:%d", a
  // "\n" after every 8th; then one "\n" when the last line is not full.
  // Empty records and other types print nothing.
  void MyDebugPrint() const;
};

// ---- Vertex-data defaults ---------------------------------------------------------

// Address of the default value of vertex-data channel `channel`: a float of
// 0.0 for channels 0, 3, 4 and 5, and 1.0 for every other number. The value
// lives in read-only storage and must never be written through the pointer.
void* VertexDataDefault(int channel) noexcept;
// Element type of vertex-data channel `channel`: PerDataTypeFloat for every
// channel.
int VertexDataType(int channel) noexcept;
