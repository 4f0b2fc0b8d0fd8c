// The MeshMap record: construction, copy, move, release and resizing of its
// arrays; deleting map vertices and faces; the MapBitArray flag set with its
// chunks; the channel-number helpers.
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "mesh/chunk_rw.h"
#include "mesh/record_arrays.h"
#include "mesh_flags.h"
#include "mesh_map.h"
#include "util_exceptions.h"

using VornMeshDetail::AllocZeroedArray;
using VornMeshDetail::ChunkReader;
using VornMeshDetail::CopyArray;
using VornMeshDetail::FreeArray;
using VornMeshDetail::OwnedArray;
using VornMeshDetail::ReadAll;
using VornMeshDetail::ResizedCopy;

// ---- MeshMap ------------------------------------------------------------------

MeshMap::MeshMap(const MeshMap& other) : MeshMap() { *this = other; }

MeshMap::MeshMap(MeshMap&& other) noexcept
    : flags(other.flags), verts(other.verts), faces(other.faces), numVerts(other.numVerts),
      numFaces(other.numFaces) {
  other.flags = 0;
  other.verts = nullptr;
  other.faces = nullptr;
  other.numVerts = other.numFaces = 0;
}

MeshMap::~MeshMap() {
  FreeArray(verts);
  FreeArray(faces);
}

namespace {

// Copies n records from src into dst (zeros when src is null); n may be 0.
template <class T>
void CopyInto(T* dst, const T* src, int n) {
  if (n < 1) return;
  const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(n);
  if (src)
    std::memmove(static_cast<void*>(dst), src, bytes);
  else
    std::memset(static_cast<void*>(dst), 0, bytes);
}

}  // namespace

MeshMap& MeshMap::operator=(const MeshMap& src) {
  if (this == &src) return *this;
  const int nv = src.numVerts > 0 ? src.numVerts : 0;
  const int nf = src.numFaces > 0 ? src.numFaces : 0;
  // An array whose count already matches is reused; any other is built from
  // src before this map is touched, so that a failed allocation changes
  // nothing and no array is ever released twice. A source that claims
  // elements without an array copies as zeros.
  const bool reuseVerts = nv > 0 && nv == numVerts && verts;
  const bool reuseFaces = nf > 0 && nf == numFaces && faces;
  Point3* newVerts = reuseVerts ? verts : CopyArray(src.verts, nv);
  TVFace* newFaces = nullptr;
  try {
    newFaces = reuseFaces ? faces : CopyArray(src.faces, nf);
  } catch (...) {
    if (!reuseVerts) FreeArray(newVerts);
    throw;
  }
  if (reuseVerts) {
    CopyInto(verts, src.verts, nv);
  } else {
    FreeArray(verts);
    verts = newVerts;
  }
  if (reuseFaces) {
    CopyInto(faces, src.faces, nf);
  } else {
    FreeArray(faces);
    faces = newFaces;
  }
  numVerts = nv;
  numFaces = nf;
  flags = src.flags;
  return *this;
}

MeshMap& MeshMap::operator=(MeshMap&& src) noexcept {
  if (this == &src) return *this;
  FreeArray(verts);
  FreeArray(faces);
  flags = std::exchange(src.flags, 0);
  verts = std::exchange(src.verts, nullptr);
  faces = std::exchange(src.faces, nullptr);
  numVerts = std::exchange(src.numVerts, 0);
  numFaces = std::exchange(src.numFaces, 0);
  return *this;
}

void MeshMap::Clear() noexcept {
  FreeArray(verts);
  FreeArray(faces);
  verts = nullptr;
  faces = nullptr;
  numVerts = numFaces = 0;
  flags = 0;
}

void MeshMap::setNumVerts(int ct, int keep) {
  if (ct < 0) ct = 0;
  if (ct == numVerts) return;
  Point3* grown = ResizedCopy(verts, keep ? numVerts : 0, ct);
  FreeArray(verts);
  verts = grown;
  numVerts = ct;
}

void MeshMap::setNumFaces(int ct, int keep, int /*oldCt*/) {
  if (ct < 0) ct = 0;
  if (ct == numFaces) return;
  TVFace* grown = ResizedCopy(faces, keep ? numFaces : 0, ct);
  FreeArray(faces);
  faces = grown;
  numFaces = ct;
}

void MeshMap::SwapContents(MeshMap& other) noexcept {
  std::swap(flags, other.flags);
  std::swap(verts, other.verts);
  std::swap(faces, other.faces);
  std::swap(numVerts, other.numVerts);
  std::swap(numFaces, other.numFaces);
}

BitArray MeshMap::GetIsoVerts() const {
  BitArray iso(numVerts);
  iso.SetAll();
  const int nf = faces ? numFaces : 0;
  // Corners outside the array fall outside the set, where Clear does nothing.
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) iso.Clear(static_cast<int>(faces[f].t[k]));
  return iso;
}

void MeshMap::DeleteVertSet(BitArray set, BitArray* facesOut) {
  if (!set.AnyBitSet()) return;
  const int nv = (verts && numVerts > 0) ? numVerts : 0;
  const int nf = (faces && numFaces > 0) ? numFaces : 0;

  // Every corner is checked before anything changes, so that a bad corner
  // leaves the map (and facesOut) as they were rather than half renumbered.
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k)
      if (faces[f].t[k] >= static_cast<DWORD>(nv))
        throw VornSDK::Util::TabOutOfRangeException(VornSDK::Util::kTabIndexMessage);

  // New index of each vertex: the number of kept vertices before it. A
  // deleted vertex thus maps to the next kept one.
  OwnedArray<int> remap(AllocZeroedArray<int>(nv));
  int kept = 0;
  for (int v = 0; v < nv; ++v) {
    remap[v] = kept;
    if (!set[v]) ++kept;
  }
  if (kept == nv) return;  // no set bit below the vertex count

  OwnedArray<Point3> keptVerts(AllocZeroedArray<Point3>(kept));
  for (int v = 0, j = 0; v < nv; ++v)
    if (!set[v]) keptVerts[j++] = verts[v];

  // Nothing below can fail.
  if (facesOut) {
    for (int f = 0; f < nf; ++f) {
      const DWORD* t = faces[f].t;
      if (set[static_cast<int>(t[0])] || set[static_cast<int>(t[1])] || set[static_cast<int>(t[2])]) facesOut->Set(f);
    }
  }
  // A deleted vertex with no kept vertex after it would map to `kept`, one
  // past the new array; it names the last kept vertex instead.
  const int last = kept > 0 ? kept - 1 : 0;
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) {
      const int n = remap[static_cast<int>(faces[f].t[k])];
      faces[f].t[k] = static_cast<DWORD>(n < kept ? n : last);
    }
  FreeArray(verts);
  verts = keptVerts.release();
  numVerts = kept;
}

void MeshMap::DeleteFaceSet(BitArray set, BitArray* isoOut) {
  if (isoOut) isoOut->SetSize(numVerts, 0);
  if (!set.AnyBitSet()) return;
  const int nf = (faces && numFaces > 0) ? numFaces : 0;

  if (isoOut) {
    for (int f = 0; f < nf; ++f)
      if (set[f])
        for (int k = 0; k < 3; ++k) isoOut->Set(static_cast<int>(faces[f].t[k]));
  }
  int kept = 0;
  for (int f = 0; f < nf; ++f)
    if (!set[f]) faces[kept++] = faces[f];
  if (isoOut) {
    for (int f = 0; f < kept; ++f)
      for (int k = 0; k < 3; ++k) isoOut->Clear(static_cast<int>(faces[f].t[k]));
  }
  // The kept faces stay in the old array; an empty map has no array.
  if (kept == 0) {
    FreeArray(faces);
    faces = nullptr;
  }
  numFaces = kept;
}

// ---- MapBitArray ----------------------------------------------------------------

namespace {

constexpr USHORT kPositiveDefaultChunk = 0x500;
constexpr USHORT kNonPositiveDefaultChunk = 0x510;
constexpr USHORT kPositiveFlagsChunk = 0x520;
constexpr USHORT kNonPositiveFlagsChunk = 0x530;

// Bit index of a channel in its array: c for c >= 1, -c for c <= 0; -1 for
// INT_MIN (whose negation does not exist) and INT_MAX (one past it would not
// fit a bit count).
int ChannelBit(int channel) noexcept {
  if (channel == INT_MIN || channel == INT_MAX) return -1;
  return channel >= 1 ? channel : -channel;
}

IOResult WriteByteChunk(ISave* isave, USHORT id, bool value) {
  const BYTE byte = value ? 1 : 0;
  isave->BeginChunk(id);
  ULONG written = 0;
  const IOResult res = isave->Write(&byte, 1, &written);
  isave->EndChunk();
  if (res != IO_OK) return res;
  return written == 1 ? IO_OK : IO_ERROR;
}

IOResult WriteBitsChunk(ISave* isave, USHORT id, const BitArray& bits) {
  isave->BeginChunk(id);
  const IOResult res = bits.Save(isave);
  isave->EndChunk();
  return res;
}

}  // namespace

bool MapBitArray::Get(int mapChannel) const noexcept {
  const bool positive = mapChannel >= 1;
  const bool def = positive ? positiveDefault : nonPositiveDefault;
  const int bit = ChannelBit(mapChannel);
  if (bit < 0) return def;
  // Bits beyond the array read clear, which is the default.
  const BitArray& flags = positive ? positiveFlags : nonPositiveFlags;
  return (flags[bit] != 0) != def;
}

void MapBitArray::Set(int mapChannel, bool value) {
  const bool positive = mapChannel >= 1;
  const bool def = positive ? positiveDefault : nonPositiveDefault;
  BitArray& flags = positive ? positiveFlags : nonPositiveFlags;
  const int bit = ChannelBit(mapChannel);
  if (bit < 0) return;
  if (bit >= flags.GetSize()) {
    if (value == def) return;
    flags.SetSize(bit + 1, 1);
  }
  flags.Set(bit, value != def ? 1 : 0);
}

int MapBitArray::operator==(const MapBitArray& other) const noexcept {
  if (positiveDefault != other.positiveDefault || nonPositiveDefault != other.nonPositiveDefault) return 0;
  // Compared over the longer array: a bit the shorter one lacks reads clear,
  // so both sets give every channel the same value exactly when this holds.
  auto same = [](const BitArray& a, const BitArray& b) {
    const int n = a.GetSize() > b.GetSize() ? a.GetSize() : b.GetSize();
    for (int i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  return same(positiveFlags, other.positiveFlags) && same(nonPositiveFlags, other.nonPositiveFlags) ? 1 : 0;
}

IOResult MapBitArray::Save(ISave* isave) const {
  if (!isave) return IO_ERROR;
  IOResult res = WriteByteChunk(isave, kPositiveDefaultChunk, positiveDefault);
  if (res != IO_OK) return res;
  res = WriteByteChunk(isave, kNonPositiveDefaultChunk, nonPositiveDefault);
  if (res != IO_OK) return res;
  if (positiveFlags.AnyBitSet()) {
    res = WriteBitsChunk(isave, kPositiveFlagsChunk, positiveFlags);
    if (res != IO_OK) return res;
  }
  if (nonPositiveFlags.AnyBitSet()) {
    res = WriteBitsChunk(isave, kNonPositiveFlagsChunk, nonPositiveFlags);
    if (res != IO_OK) return res;
  }
  return IO_OK;
}

IOResult MapBitArray::Load(ILoad* iload) {
  if (!iload) return IO_ERROR;
  // Save leaves out flag arrays without a set bit, so an array the stream
  // does not hold is an empty one, not whatever this set held before.
  positiveFlags.SetSize(0);
  nonPositiveFlags.SetSize(0);
  ChunkReader reader(iload, "MapBitArray::Load");
  return reader.ForEachChunk([&](USHORT id) {
    switch (id) {
      case kPositiveDefaultChunk:
      case kNonPositiveDefaultChunk: {
        BYTE byte = 0;
        // A chunk shorter than the byte asked for answers IO_ERROR.
        const IOResult r = ReadAll(iload, &byte, 1);
        if (r == IO_OK) (id == kPositiveDefaultChunk ? positiveDefault : nonPositiveDefault) = byte != 0;
        return r;
      }
      case kPositiveFlagsChunk: return positiveFlags.Load(iload);
      case kNonPositiveFlagsChunk: return nonPositiveFlags.Load(iload);
      default: return IO_OK;
    }
  });
}

// ---- Channel numbers ------------------------------------------------------------

DWORD MapChannelID(int mapChannel) noexcept {
  return (mapChannel >= -2 && mapChannel <= 0) ? MeshChannelVertexColor : MeshChannelTextureMap;
}

int MapChannelNum(int mapChannel) noexcept { return (mapChannel >= -2 && mapChannel <= 0) ? 7 : 2; }
