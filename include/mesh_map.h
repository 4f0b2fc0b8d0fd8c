// Map channels: the MeshMap record, the per-channel flag set MapBitArray, and
// the channel-number helpers. (The vertex-data record PerData has its own
// header, per_data.h.)
//
// A MeshMap owns its heap arrays. Copying one copies its arrays (deep copy),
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
