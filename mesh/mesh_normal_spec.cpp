// Specified normals: the records, storage, access, whole-object copies and
// the channel operations, and the Mesh members that reach the normal spec.
//
// Ownership. The normal and face-record arrays are reference-counted blocks
// (ArrayStore), because a shallow copy makes two specs hold the same arrays
// and either of them may then free, zero, copy, append or be destroyed first.
// Letting go of an array (free, zero, replace, destroy) drops one reference;
// the last one releases the block. Members that write an array first make it
// their own when another spec holds it too, so a source never sees the
// writes of its shallow copies.
#include "mesh_normal_spec.h"

#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "debug_print.h"
#include "heap.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh/mesh_normal_spec_internal.h"
#include "mesh_flags.h"

using VornMeshDetail::FindInterface;
using VornMeshDetail::Scratch;
using VornMeshDetail::ZeroedScratch;

// ---- ArrayStore --------------------------------------------------------------------

// A host-heap block: the reference count, then the elements. The elements
// start at kHeader so that they are aligned for any plain record.
struct MeshNormalSpec::ArrayStore {
  std::atomic<int> refs;

  static constexpr std::size_t kHeader = alignof(std::max_align_t);

  // A new block with room for `bytes` bytes of elements (contents undefined)
  // held once; null when the storage cannot be had.
  static ArrayStore* New(std::size_t bytes) noexcept {
    void* p = UtilAllocateMemoryNoThrow(kHeader + bytes);
    if (p == nullptr) return nullptr;
    auto* store = new (p) ArrayStore;
    store->refs.store(1, std::memory_order_relaxed);
    return store;
  }
  static void Retain(ArrayStore* s) noexcept {
    if (s != nullptr) s->refs.fetch_add(1, std::memory_order_relaxed);
  }
  // Drops one reference; the last releases the block. Specs on different
  // meshes (and threads) may let go of one block at the same time.
  static void Release(ArrayStore* s) noexcept {
    if (s == nullptr) return;
    if (s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      s->~ArrayStore();
      UtilDeallocateMemory(s);
    }
  }
  bool Shared() const noexcept { return refs.load(std::memory_order_acquire) > 1; }

  template <class T>
  T* As() noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(this) + kHeader);
  }
};

static_assert(sizeof(std::atomic<int>) <= alignof(std::max_align_t), "the count fits in the block header");

namespace {

// Gives records [0, n) the state of a new record: ids -1, nothing specified,
// padding zero (records are written to files and compared bytewise).
void InitNewRecords(MeshNormalFace* p, int n) noexcept {
  if (n < 1) return;
  std::memset(static_cast<void*>(p), 0, static_cast<std::size_t>(n) * sizeof(MeshNormalFace));
  for (int i = 0; i < n; ++i) p[i].normalId[0] = p[i].normalId[1] = p[i].normalId[2] = -1;
}

int ClampCount(long long n) { return n < 0 ? 0 : (n > INT_MAX ? INT_MAX : static_cast<int>(n)); }

}  // namespace

// ---- MeshNormalFace -----------------------------------------------------------------

void MeshNormalFace::SetSpecified(int corner, bool value) {
  if (corner < 0 || corner > 2) return;
  if (value) {
    specified = static_cast<BYTE>(specified | (1u << corner));
  } else {
    specified = static_cast<BYTE>(specified & ~(1u << corner));
  }
}

void MeshNormalFace::SpecifyNormalID(int corner, int id) {
  if (corner < 0 || corner > 2) return;
  normalId[corner] = id;
  specified = static_cast<BYTE>(specified | (1u << corner));
}

void MeshNormalFace::Flip() {
  std::swap(normalId[1], normalId[2]);
  const unsigned s = specified;
  const unsigned swapped = (s & ~0x6u) | ((s & 0x2u) << 1) | ((s & 0x4u) >> 1);
  specified = static_cast<BYTE>(swapped);
}

// ---- private storage helpers ------------------------------------------------------------

int MeshNormalSpec::FaceCount() const noexcept { return VornMeshDetail::HeldFaces(*this); }

int MeshNormalSpec::NormalCount() const noexcept { return VornMeshDetail::HeldNormals(*this); }

void MeshNormalSpec::AdoptFaces(ArrayStore* store, int capacity) noexcept {
  ArrayStore* old = faceStore_;
  faceStore_ = store;
  faces = store != nullptr ? store->As<MeshNormalFace>() : nullptr;
  faceAlloc = store != nullptr ? capacity : 0;
  ArrayStore::Release(old);
}

void MeshNormalSpec::AdoptNormals(ArrayStore* store, int capacity) noexcept {
  ArrayStore* old = normalStore_;
  normalStore_ = store;
  normals = store != nullptr ? store->As<Point3>() : nullptr;
  normalAlloc = store != nullptr ? capacity : 0;
  ArrayStore::Release(old);
}

void MeshNormalSpec::ReleaseFaces() noexcept {
  AdoptFaces(nullptr, 0);
  numFaces = 0;
}

void MeshNormalSpec::ReleaseNormals() noexcept {
  AdoptNormals(nullptr, 0);
  numNormals = 0;
}

namespace {

// These work on plain pointers and counts so that the ArrayStore block layout
// stays the normal spec's private business.

// Fills a new normal array of `capacity`: the first `copy` vectors from
// `src`, the rest zero.
void FillNormals(Point3* dst, int capacity, const Point3* src, int copy) noexcept {
  copy = std::max(0, std::min(copy, capacity));
  if (copy > 0 && src != nullptr) std::memcpy(dst, src, static_cast<std::size_t>(copy) * sizeof(Point3));
  if (capacity > copy) std::memset(static_cast<void*>(dst + copy), 0, static_cast<std::size_t>(capacity - copy) * sizeof(Point3));
}

// Fills a new record array of `capacity`: the first `copy` records from
// `src`, the rest new records.
void FillFaces(MeshNormalFace* dst, int capacity, const MeshNormalFace* src, int copy) noexcept {
  copy = std::max(0, std::min(copy, capacity));
  if (copy > 0) std::memcpy(static_cast<void*>(dst), src, static_cast<std::size_t>(copy) * sizeof(MeshNormalFace));
  InitNewRecords(dst + copy, capacity - copy);
}

}  // namespace

bool MeshNormalSpec::MakeFacesPrivate() {
  if (faceStore_ == nullptr || !faceStore_->Shared()) return true;
  ArrayStore* store = ArrayStore::New(static_cast<std::size_t>(faceAlloc) * sizeof(MeshNormalFace));
  if (store == nullptr) return false;
  FillFaces(store->As<MeshNormalFace>(), faceAlloc, faces, faceAlloc);
  AdoptFaces(store, faceAlloc);
  return true;
}

bool MeshNormalSpec::MakeNormalsPrivate() {
  if (normalStore_ == nullptr || !normalStore_->Shared()) return true;
  ArrayStore* store = ArrayStore::New(static_cast<std::size_t>(normalAlloc) * sizeof(Point3));
  if (store == nullptr) return false;
  FillNormals(store->As<Point3>(), normalAlloc, normals, normalAlloc);
  AdoptNormals(store, normalAlloc);
  return true;
}

bool MeshNormalSpec::GrowBitSets(int n) {
  if (normalExplicit.GetSize() >= n && normalSel.GetSize() >= n) return true;
  try {
    BitArray ex(normalExplicit);
    BitArray sel(normalSel);
    if (ex.GetSize() < n) ex.SetSize(n, 1);
    if (sel.GetSize() < n) sel.SetSize(n, 1);
    normalExplicit = std::move(ex);
    normalSel = std::move(sel);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// ---- storage ------------------------------------------------------------------------------

bool MeshNormalSpec::NAlloc(int n, bool keep) {
  if (parent != nullptr) parent->InvalidateTopologyCache();
  if (n > normalAlloc) {
    const bool keepOld = keep && numNormals >= 1;
    try {
      BitArray ex, sel;
      if (keepOld) {
        ex = normalExplicit;
        sel = normalSel;
      }
      ex.SetSize(n, keepOld ? 1 : 0);
      sel.SetSize(n, keepOld ? 1 : 0);
      ArrayStore* store = ArrayStore::New(static_cast<std::size_t>(n) * sizeof(Point3));
      if (store == nullptr) return false;
      FillNormals(store->As<Point3>(), n, normals, keepOld ? NormalCount() : 0);
      AdoptNormals(store, n);
      normalExplicit = std::move(ex);
      normalSel = std::move(sel);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // The capacity suffices; the caller may write into what it gets.
  if (!MakeNormalsPrivate()) return false;
  if (normalExplicit.GetSize() < n || normalSel.GetSize() < n) {
    try {
      BitArray ex(normalExplicit);
      BitArray sel(normalSel);
      if (ex.GetSize() < n) ex.SetSize(n, keep ? 1 : 0);
      if (sel.GetSize() < n) sel.SetSize(n, keep ? 1 : 0);
      normalExplicit = std::move(ex);
      normalSel = std::move(sel);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

bool MeshNormalSpec::FAlloc(int n, bool keep) {
  if (n <= faceAlloc) return MakeFacesPrivate();
  ArrayStore* store = ArrayStore::New(static_cast<std::size_t>(n) * sizeof(MeshNormalFace));
  if (store == nullptr) return false;
  FillFaces(store->As<MeshNormalFace>(), n, faces, (keep && numFaces >= 1) ? FaceCount() : 0);
  AdoptFaces(store, n);
  return true;
}

void MeshNormalSpec::NShrink() {
  if (normalAlloc == numNormals || numNormals > normalAlloc) return;
  const int n = std::max(0, numNormals);
  try {
    BitArray ex(normalExplicit);
    BitArray sel(normalSel);
    ex.SetSize(n, 1);
    sel.SetSize(n, 1);
    ArrayStore* store = nullptr;
    if (n > 0) {
      store = ArrayStore::New(static_cast<std::size_t>(n) * sizeof(Point3));
      if (store == nullptr) return;
      FillNormals(store->As<Point3>(), n, normals, NormalCount());
    }
    AdoptNormals(store, n);
    normalExplicit = std::move(ex);
    normalSel = std::move(sel);
  } catch (const std::bad_alloc&) {
    // A shrink is only an economy: the larger arrays stay.
  }
}

void MeshNormalSpec::FShrink() {
  if (faceAlloc == numFaces || numFaces > faceAlloc) return;
  const int n = std::max(0, numFaces);
  ArrayStore* store = nullptr;
  if (n > 0) {
    store = ArrayStore::New(static_cast<std::size_t>(n) * sizeof(MeshNormalFace));
    if (store == nullptr) return;
    FillFaces(store->As<MeshNormalFace>(), n, faces, FaceCount());
  }
  AdoptFaces(store, n);
}

bool MeshNormalSpec::SetNumNormals(int n) {
  n = std::max(n, 0);
  if (!NAlloc(n, true)) return false;
  const int old = numNormals;
  if (old <= 0) {
    normalExplicit.ClearAll();
    normalSel.ClearAll();
  } else {
    for (int i = old; i < n; ++i) {
      normalExplicit.Clear(i);
      normalSel.Clear(i);
    }
  }
  // Defined vectors for the new normals: they may be saved or drawn before
  // anything computes them.
  const int from = std::max(old, 0);
  if (n > from) std::memset(static_cast<void*>(normals + from), 0, static_cast<std::size_t>(n - from) * sizeof(Point3));
  numNormals = n;
  return true;
}

bool MeshNormalSpec::SetNumFaces(int n) {
  n = std::max(n, 0);
  const int old = numFaces;
  // Records from here on hold nothing this spec may keep.
  const int valid = std::min(std::max(old, 0), FaceCount());
  if (faceAlloc < n) {
    if (!FAlloc(n, true)) return false;
  } else if (!MakeFacesPrivate()) {
    return false;
  }
  // Records taken back into use start as new records: ids they held before
  // the count last dropped may no longer name a normal.
  if (n > valid) InitNewRecords(faces + valid, std::min(n, faceAlloc) - valid);
  numFaces = n;
  return true;
}

int MeshNormalSpec::NewNormal(Point3 p, bool isExplicit) {
  const float len2 = p.LengthSquared();
  if (len2 != 0.0f && len2 != 1.0f) p = p.Normalize();
  if (numNormals < 0) numNormals = 0;
  if (numNormals >= normalAlloc) {
    long long step = 20;
    if (parent != nullptr) {
      // In 64 bits: a mesh of more than 35 million faces overflows an int.
      step = static_cast<long long>(static_cast<int>(parent->numFaces)) * 60 / 100;
      if (step <= 0) step = 3;
    }
    const int grown = ClampCount(static_cast<long long>(std::max(numNormals, normalAlloc)) + step);
    if (grown <= numNormals || !NAlloc(grown, true)) return -1;
  } else if (!MakeNormalsPrivate()) {
    return -1;
  }
  if (numNormals >= normalAlloc || !GrowBitSets(numNormals + 1)) return -1;
  const int id = numNormals;
  normals[id] = p;
  normalExplicit.Set(id, isExplicit ? 1 : 0);
  normalSel.Clear(id);
  numNormals = id + 1;
  return id;
}

// ---- access -----------------------------------------------------------------------------------

int MeshNormalSpec::GetNormalIndex(int face, int corner) const {
  if (face < 0 || face >= FaceCount() || corner < 0 || corner > 2) return -1;
  return faces[face].normalId[corner];
}

Point3& MeshNormalSpec::GetNormal(int face, int corner) {
  const int id = GetNormalIndex(face, corner);
  if (id >= 0 && id < NormalCount()) return normals[id];
  // Callers may write through the reference; a per-thread placeholder reset
  // on every hand-out keeps that from reaching any later reader.
  thread_local Point3 placeholder;
  placeholder = Point3();
  return placeholder;
}

const Point3& MeshNormalSpec::GetNormal(int face, int corner) const {
  static const Point3 kZero;
  const int id = GetNormalIndex(face, corner);
  if (id >= 0 && id < NormalCount()) return normals[id];
  return kZero;
}

void MeshNormalSpec::SetNormal(int face, int corner, const Point3& p) {
  if (face < 0 || face >= FaceCount()) return;
  const int id = NewNormal(p, true);
  // A specified corner must name a normal: nothing more when none was stored.
  if (id < 0) return;
  if (corner < 0 || corner > 2) return;
  if (!MakeFacesPrivate()) return;
  faces[face].SpecifyNormalID(corner, id);
}

void MeshNormalSpec::SetNormalIndex(int face, int corner, int id) {
  if (face < 0 || face >= FaceCount() || corner < 0 || corner > 2) return;
  if (id < 0 || id >= NormalCount()) return;
  if (!MakeFacesPrivate()) return;
  faces[face].SpecifyNormalID(corner, id);
}

void MeshNormalSpec::SetSelection(const BitArray& sel) {
  BitArray copy(sel);
  if (copy.GetSize() != numNormals) copy.SetSize(numNormals, 1);
  normalSel = std::move(copy);
}

// ---- whole-object copies ------------------------------------------------------------------------

MeshNormalSpec::~MeshNormalSpec() { ClearAndFree(); }

MeshNormalSpec& MeshNormalSpec::operator=(const MeshNormalSpec& other) {
  if (this == &other) return *this;
  BitArray ex(other.normalExplicit);
  BitArray sel(other.normalSel);
  // Growing keeps what this spec holds, so a failure below leaves it as it
  // was (only with more capacity).
  if (!NAlloc(other.numNormals, true)) throw UtilOutOfMemoryException();
  if (!FAlloc(other.numFaces, true)) throw UtilOutOfMemoryException();

  const int nn = std::max(other.numNormals, 0);
  FillNormals(normals, nn, other.normals, other.NormalCount());
  numNormals = nn;
  normalExplicit = std::move(ex);
  normalSel = std::move(sel);

  const int nf = std::max(other.numFaces, 0);
  FillFaces(faces, nf, other.faces, other.FaceCount());
  numFaces = nf;

  displayLength = other.displayLength;
  flags = other.flags;
  return *this;
}

MeshNormalSpec& MeshNormalSpec::operator+=(const MeshNormalSpec& other) {
  // Read every count first: `other` may be this spec.
  const int baseNormals = std::max(numNormals, 0);
  const int baseFaces = std::max(numFaces, 0);
  const int addNormals = std::max(other.numNormals, 0);
  const int addFaces = std::max(other.numFaces, 0);
  const int otherNormalCount = other.NormalCount();
  const int otherFaceCount = other.FaceCount();
  if (static_cast<long long>(baseNormals) + addNormals > INT_MAX ||
      static_cast<long long>(baseFaces) + addFaces > INT_MAX) {
    throw UtilOutOfMemoryException();
  }
  if (!SetNumNormals(baseNormals + addNormals)) throw UtilOutOfMemoryException();
  if (!SetNumFaces(baseFaces + addFaces)) {
    numNormals = baseNormals;
    throw UtilOutOfMemoryException();
  }

  // `other`'s arrays are read through the object after the resizing above,
  // which may have moved this spec's (and so, for a self-append, other's).
  for (int i = 0; i < addNormals; ++i) {
    normals[baseNormals + i] = i < otherNormalCount ? other.normals[i] : Point3();
    normalExplicit.Set(baseNormals + i, other.normalExplicit[i]);
    normalSel.Set(baseNormals + i, other.normalSel[i]);
  }
  for (int i = 0; i < addFaces; ++i) {
    MeshNormalFace& dst = faces[baseFaces + i];
    if (i >= otherFaceCount) continue;  // stays a new record
    dst = other.faces[i];
    for (int k = 0; k < 3; ++k) {
      int& id = dst.normalId[k];
      if (id < 0) continue;
      if (id < addNormals) {
        id += baseNormals;
      } else {
        // Names none of the appended normals; shifted it could name any.
        id = -1;
        dst.SetSpecified(k, false);
      }
    }
  }
  return *this;
}

void MeshNormalSpec::CopySpecified(const MeshNormalSpec& other) {
  const int on = std::max(other.numNormals, 0);
  const int onStored = other.NormalCount();
  const int of = std::max(other.numFaces, 0);
  const int ofStored = other.FaceCount();

  // Which of other's normals survive, and where they go.
  Scratch<int> remap = ZeroedScratch<int>(static_cast<std::size_t>(on));
  for (int i = 0; i < on; ++i) remap[i] = other.normalExplicit[i] ? 1 : 0;
  for (int f = 0; f < ofStored; ++f) {
    const MeshNormalFace& r = other.faces[f];
    for (int k = 0; k < 3; ++k) {
      const int id = r.normalId[k];
      if ((r.specified & (1u << k)) && id >= 0 && id < on) remap[id] = 1;
    }
  }
  int survivors = 0;
  for (int i = 0; i < on; ++i) remap[i] = remap[i] ? survivors++ : -1;
  const bool allSurvive = survivors == on;

  // Everything is built aside and installed at the end, so that a failure
  // changes nothing and `other` may be this spec.
  BitArray ex, sel;
  if (allSurvive) {
    ex = other.normalExplicit;
    sel = other.normalSel;
  } else {
    ex.SetSize(on);
    sel.SetSize(on);
    for (int i = 0; i < on; ++i) {
      if (remap[i] < 0) continue;
      ex.Set(remap[i], other.normalExplicit[i]);
      sel.Set(remap[i], other.normalSel[i]);
    }
  }
  ArrayStore* normalStore = nullptr;
  if (on > 0) {
    normalStore = ArrayStore::New(static_cast<std::size_t>(on) * sizeof(Point3));
    if (normalStore == nullptr) throw UtilOutOfMemoryException();
    Point3* dst = normalStore->As<Point3>();
    if (allSurvive) {
      FillNormals(dst, on, other.normals, onStored);
    } else {
      FillNormals(dst, on, nullptr, 0);
      for (int i = 0; i < onStored; ++i)
        if (remap[i] >= 0) dst[remap[i]] = other.normals[i];
    }
  }
  ArrayStore* faceStore = nullptr;
  if (of > 0) {
    faceStore = ArrayStore::New(static_cast<std::size_t>(of) * sizeof(MeshNormalFace));
    if (faceStore == nullptr) {
      ArrayStore::Release(normalStore);
      throw UtilOutOfMemoryException();
    }
    MeshNormalFace* dst = faceStore->As<MeshNormalFace>();
    FillFaces(dst, of, other.faces, ofStored);
    for (int f = 0; f < ofStored; ++f) {
      MeshNormalFace& r = dst[f];
      for (int k = 0; k < 3; ++k) {
        int& id = r.normalId[k];
        if (!(r.specified & (1u << k))) {
          id = -1;
        } else if (id >= 0) {
          id = id < on ? remap[id] : -1;
        }
      }
    }
  }

  if (parent != nullptr) parent->InvalidateTopologyCache();
  AdoptNormals(normalStore, on);
  AdoptFaces(faceStore, of);
  normalExplicit = std::move(ex);
  normalSel = std::move(sel);
  numNormals = allSurvive ? on : survivors;
  numFaces = of;
  flags = 0;
}

bool MeshNormalSpec::CopySpecified(const MeshNormalSpec& other, const Tab<int>& faceMap, int offset) {
  if (offset < 0) return false;
  const int bound = std::min(faceMap.Count(), std::max(other.numFaces, 0));
  const bool self = &other == this;

  // First pass: the pairs' extent and whether a destination is itself a
  // mapped source (which a copy within one spec would overwrite before
  // reading).
  int pairs = 0;
  long long largest = -1;
  bool overlap = false;
  for (int i = 0; i < bound; ++i) {
    const int m = faceMap[i];
    if (m < 0) continue;
    const long long dst = static_cast<long long>(m) + offset;
    if (dst >= INT_MAX) return false;
    ++pairs;
    largest = std::max(largest, dst);
    if (dst < bound && faceMap[static_cast<int>(dst)] >= 0) overlap = true;
  }
  if (self && overlap) return false;
  if (pairs == 0) return true;

  const int sourceNormals = std::max(other.numNormals, 0);
  const int sourceFaces = std::max(other.numFaces, 0);
  if (largest + 1 > numFaces && !SetNumFaces(static_cast<int>(largest + 1))) return false;
  const long long extra = static_cast<long long>(sourceNormals) * pairs / sourceFaces;
  if (!NAlloc(ClampCount(static_cast<long long>(std::max(numNormals, 0)) + extra), true)) return false;
  if (!MakeFacesPrivate()) return false;

  try {
    // remap[id] + 1: the new id of source normal id here, 0 until met.
    Scratch<int> remap = ZeroedScratch<int>(static_cast<std::size_t>(sourceNormals));
    const int sourceStored = other.FaceCount();
    for (int i = 0; i < bound; ++i) {
      const int m = faceMap[i];
      if (m < 0 || i >= sourceStored) continue;
      const int dst = m + offset;
      // Copied by value: for a copy within this spec NewNormal may move the
      // arrays `other` reads from.
      const MeshNormalFace src = other.faces[i];
      for (int k = 0; k < 3; ++k) {
        const int id = src.normalId[k];
        if (!(src.specified & (1u << k)) || id < 0 || id >= sourceNormals) continue;
        if (remap[id] == 0) {
          const Point3 v = id < other.NormalCount() ? other.normals[id] : Point3();
          const int wasExplicit = other.normalExplicit[id];
          const int created = NewNormal(v, true);
          if (created < 0) return false;
          normalExplicit.Set(created, wasExplicit);
          remap[id] = created + 1;
        }
        faces[dst].SpecifyNormalID(k, remap[id] - 1);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// ---- resetting ------------------------------------------------------------------------------

void MeshNormalSpec::Initialize() {
  ReleaseFaces();
  ReleaseNormals();
  normalExplicit = BitArray();
  normalSel = BitArray();
  displayLength = kDefaultDisplayLength;
  parent = nullptr;
}

void MeshNormalSpec::Clear() {
  numNormals = 0;
  flags = 0;
}

void MeshNormalSpec::ClearAndFree() {
  ReleaseFaces();
  ReleaseNormals();
  flags = 0;
  normalExplicit = BitArray();
  normalSel = BitArray();
}

// ---- interface plumbing ------------------------------------------------------------------------

BaseInterface* MeshNormalSpec::GetInterface(Interface_ID id) {
  if (id == MESH_NORMAL_SPEC_INTERFACE_ID || id == kPipelineClientInterfaceID) return this;
  return IPipelineClient::GetInterface(id);
}

BaseInterface* MeshNormalSpec::CloneInterface(void*) {
  std::unique_ptr<MeshNormalSpec> clone(new MeshNormalSpec);
  *clone = *this;
  return clone.release();
}

MeshNormalSpec* MeshNormalSpec::SpecOf(IPipelineClient* from) { return dynamic_cast<MeshNormalSpec*>(from); }

// ---- channel operations ---------------------------------------------------------------------------

namespace {
constexpr DWORD kTopoFlags = MeshNormalSpec::kNormalsBuilt;
constexpr DWORD kGeomFlags = MeshNormalSpec::kNormalsComputed | MeshNormalSpec::kAngleWeighted;
}  // namespace

void MeshNormalSpec::ShallowCopy(IPipelineClient* from, DWORD channels) {
  MeshNormalSpec* spec = SpecOf(from);
  if (spec == nullptr || spec == this) return;
  if (channels & MeshChannelGeom) {
    BitArray ex(spec->normalExplicit);
    BitArray sel(spec->normalSel);
    ArrayStore::Retain(spec->normalStore_);
    AdoptNormals(spec->normalStore_, spec->normalAlloc);
    numNormals = spec->numNormals;
    normalExplicit = std::move(ex);
    normalSel = std::move(sel);
    flags = (flags & ~kGeomFlags) | (spec->flags & kGeomFlags);
    displayLength = spec->displayLength;
  }
  if (channels & MeshChannelTopo) {
    ArrayStore::Retain(spec->faceStore_);
    AdoptFaces(spec->faceStore_, spec->faceAlloc);
    numFaces = spec->numFaces;
    flags = (flags & ~kTopoFlags) | (spec->flags & kTopoFlags);
  }
}

void MeshNormalSpec::DeepCopy(IPipelineClient* from, DWORD channels) {
  MeshNormalSpec* spec = SpecOf(from);
  if (spec == nullptr || spec == this) return;
  if (channels & MeshChannelGeom) {
    BitArray ex(spec->normalExplicit);
    BitArray sel(spec->normalSel);
    if (!NAlloc(spec->numNormals, true)) throw UtilOutOfMemoryException();
    const int n = std::max(spec->numNormals, 0);
    FillNormals(normals, n, spec->normals, spec->NormalCount());
    numNormals = n;
    normalExplicit = std::move(ex);
    normalSel = std::move(sel);
    flags = (flags & ~kGeomFlags) | (spec->flags & kGeomFlags);
    displayLength = spec->displayLength;
  }
  if (channels & MeshChannelTopo) {
    if (!FAlloc(spec->numFaces, true)) throw UtilOutOfMemoryException();
    const int n = std::max(spec->numFaces, 0);
    FillFaces(faces, n, spec->faces, spec->FaceCount());
    numFaces = n;
    flags = (flags & ~kTopoFlags) | (spec->flags & kTopoFlags);
  }
}

void MeshNormalSpec::NewAndCopyChannels(DWORD channels) {
  const bool copyNormals = (channels & MeshChannelGeom) && normalStore_ != nullptr && normalAlloc != 0;
  const bool copyFaces = (channels & MeshChannelTopo) && faceStore_ != nullptr && faceAlloc != 0;
  ArrayStore* newNormals = nullptr;
  ArrayStore* newFaces = nullptr;
  const int normalCap = normalAlloc, faceCap = faceAlloc;
  const int normalCopy = NormalCount(), faceCopy = FaceCount();
  const Point3* oldNormals = normals;
  const MeshNormalFace* oldFaces = faces;

  auto copyNormalArray = [&] {
    newNormals = ArrayStore::New(static_cast<std::size_t>(normalCap) * sizeof(Point3));
    if (newNormals != nullptr) FillNormals(newNormals->As<Point3>(), normalCap, oldNormals, normalCopy);
  };
  auto copyFaceArray = [&] {
    newFaces = ArrayStore::New(static_cast<std::size_t>(faceCap) * sizeof(MeshNormalFace));
    if (newFaces != nullptr) FillFaces(newFaces->As<MeshNormalFace>(), faceCap, oldFaces, faceCopy);
  };
  if (copyNormals && copyFaces) {
    // The two arrays are disjoint: the normals on a task, the faces here.
    tbb::task_group group;
    group.run(copyNormalArray);
    copyFaceArray();
    group.wait();
  } else if (copyNormals) {
    copyNormalArray();
  } else if (copyFaces) {
    copyFaceArray();
  }

  if (copyNormals) {
    if (newNormals != nullptr) {
      AdoptNormals(newNormals, normalCap);
    } else {
      DebugPrint("MeshNormalSpec: no storage for a private copy of %d normals; they stay shared until written\n",
                 normalCap);
    }
  }
  if (copyFaces) {
    if (newFaces != nullptr) {
      AdoptFaces(newFaces, faceCap);
    } else {
      DebugPrint("MeshNormalSpec: no storage for a private copy of %d face records; they stay shared until written\n",
                 faceCap);
    }
  }
}

void MeshNormalSpec::FreeChannels(DWORD channels, int zeroOthers) {
  if (channels & MeshChannelGeom) {
    ReleaseNormals();
    normalExplicit = BitArray();
    normalSel = BitArray();
  }
  if (channels & MeshChannelTopo) ReleaseFaces();
  if (zeroOthers) ZeroChannels(~channels);
  flags = 0;
}

void MeshNormalSpec::ZeroChannels(DWORD channels) {
  // Dropping a reference never frees an array another spec still holds.
  if (channels & MeshChannelGeom) {
    ReleaseNormals();
    normalExplicit = BitArray();
    normalSel = BitArray();
  }
  if (channels & MeshChannelTopo) ReleaseFaces();
  flags = 0;
}

void MeshNormalSpec::AppendAllChannels(IPipelineClient* from) {
  MeshNormalSpec* spec = SpecOf(from);
  if (spec == nullptr) return;
  *this += *spec;
}

// ---- Mesh members ---------------------------------------------------------------------------------

MeshNormalSpec* Mesh::GetSpecifiedNormals() { return FindInterface<MeshNormalSpec>(*this, MESH_NORMAL_SPEC_INTERFACE_ID); }

const MeshNormalSpec* Mesh::GetSpecifiedNormals() const {
  return FindInterface<MeshNormalSpec>(*this, MESH_NORMAL_SPEC_INTERFACE_ID);
}

void Mesh::SpecifyNormals() {
  // A spec that arrived as a clone has no parent yet.
  if (auto* spec = dynamic_cast<MeshNormalSpec*>(GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID))) spec->parent = this;
}

void Mesh::ClearSpecifiedNormals() {
  if (auto* spec = dynamic_cast<MeshNormalSpec*>(GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID))) spec->ClearAndFree();
}

void Mesh::CopyBasics(const Mesh& other) {
  // FreeAll would empty the very mesh to be copied.
  if (&other == this) return;
  FreeAll();
  const int nv = other.numVerts;
  const int nf = other.numFaces;
  if (!setNumVerts(nv, 0, 1) || !setNumFaces(nf, 0, 1)) {
    DebugPrint("Mesh::CopyBasics: no storage for %d vertices and %d faces\n", nv, nf);
  }
  selLevel = other.selLevel;
  dispFlags = other.dispFlags;
  if (verts != nullptr && other.verts != nullptr && numVerts == nv) {
    std::memcpy(static_cast<Point3*>(verts), static_cast<const Point3*>(other.verts),
                static_cast<std::size_t>(nv) * sizeof(Point3));
  }
  if (faces != nullptr && other.faces != nullptr && numFaces == nf) {
    std::memcpy(static_cast<Face*>(faces), static_cast<const Face*>(other.faces), static_cast<std::size_t>(nf) * sizeof(Face));
  }
  InvalidateTopologyCache();
  InvalidateGeomCache();
}
