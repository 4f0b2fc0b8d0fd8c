// The MeshMap and PerData records: construction, copy, move, release and
// resizing of their arrays.
#include <cstring>
#include <utility>

#include "mesh/record_arrays.h"
#include "mesh_map.h"

using VornSDK::Internal::CopyArray;
using VornSDK::Internal::FreeArray;
using VornSDK::Internal::ResizedCopy;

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

// ---- PerData --------------------------------------------------------------------

namespace {

int ElementSize(int type) noexcept {
  switch (type) {
    case PerDataTypeFloat:
      return 4;
    case PerDataTypeRGB:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

PerData::PerData(const PerData& other) : PerData() { *this = other; }

PerData::PerData(PerData&& other) noexcept
    : count(other.count), type(other.type), alloc(other.alloc), data(other.data) {
  other.count = other.alloc = 0;
  other.data = nullptr;
}

PerData::~PerData() { FreeData(data); }

int PerData::DataSize() const noexcept { return ElementSize(type); }

void* PerData::AllocData(int num) const {
  const int size = DataSize();
  if (num < 1 || size == 0) return nullptr;
  return UtilAllocateZeroedMemory(static_cast<std::size_t>(num) * static_cast<std::size_t>(size));
}

void PerData::FreeData(void* addr) const noexcept { UtilDeallocateMemory(addr); }

PerData& PerData::operator=(const PerData& src) {
  if (this == &src) return *this;
  const int n = src.count > 0 ? src.count : 0;
  const int size = ElementSize(src.type);
  // The new storage is sized with src's element size, the size the copied
  // bytes have; it is built before the old storage goes.
  void* fresh = nullptr;
  if (n > 0 && size > 0) {
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(size);
    fresh = UtilAllocateMemory(bytes);
    if (src.data)
      std::memcpy(fresh, src.data, bytes);
    else
      std::memset(fresh, 0, bytes);
  }
  FreeData(data);
  data = fresh;
  type = src.type;
  count = n;
  alloc = n;
  return *this;
}

PerData& PerData::operator=(PerData&& src) noexcept {
  if (this == &src) return *this;
  FreeData(data);
  type = src.type;
  count = std::exchange(src.count, 0);
  alloc = std::exchange(src.alloc, 0);
  data = std::exchange(src.data, nullptr);
  return *this;
}
