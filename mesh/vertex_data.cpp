// Vertex-data channels (per_data.h): the PerData record with its copies and
// element operations, the channel defaults, and the Mesh members that size
// and switch the channels held in the geometry block.
//
// Every operation sizes, reads and writes storage with the element size of
// the record's own type, and never trusts `count` beyond `alloc` or `alloc`
// without storage: a record whose fields disagree is first brought back to
// what its storage really holds (see Normalise).
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "debug_print.h"
#include "mesh.h"
#include "mesh/mesh_internal.h"

using VornMeshDetail::OwnSharedBlocks;

namespace {

using Bytes = unsigned char;

// The largest element of any type, for copies of one element.
constexpr int kMaxElementSize = 4;

// Channel defaults: read-only storage, so that a caller who writes through
// the answer of VertexDataDefault faults instead of changing every channel's
// default in the process.
const float kDefaultZero = 0.0f;
const float kDefaultOne = 1.0f;

constexpr int kMaxVDataChannels = 100;

// Element size of a record type; 0 for a type without storage.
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

// Elements of `d` that its storage holds and that are in use.
int UsedElements(const PerData& d) noexcept {
  if (d.data == nullptr || d.DataSize() == 0 || d.alloc <= 0 || d.count <= 0) return 0;
  return d.count < d.alloc ? d.count : d.alloc;
}

// Makes the fields of `d` agree with its storage before an operation relies
// on them: no storage holds no elements, and no more elements are in use than
// the storage holds.
void Normalise(PerData& d) noexcept {
  if (d.data == nullptr || d.alloc < 0) d.alloc = 0;
  if (d.count < 0) d.count = 0;
  if (d.count > d.alloc) d.count = d.alloc;
}

Bytes* At(const PerData& d, int i) noexcept {
  return static_cast<Bytes*>(d.data) + static_cast<std::size_t>(i) * static_cast<std::size_t>(d.DataSize());
}

std::size_t ByteCount(int n, int size) noexcept {
  return static_cast<std::size_t>(n) * static_cast<std::size_t>(size);
}

// True when `p` points into the storage of `d`.
bool PointsInto(const PerData& d, const void* p) noexcept {
  if (d.data == nullptr || d.alloc <= 0) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(d.data);
  const auto end = begin + ByteCount(d.alloc, d.DataSize());
  const auto q = reinterpret_cast<std::uintptr_t>(p);
  return q >= begin && q < end;
}

// An element count that must fit an int; larger requests cannot be stored.
int CheckedCount(long long n) {
  if (n > INT_MAX) throw UtilOutOfMemoryException();
  return static_cast<int>(n);
}

// Raises `count` to `end` (growing the storage to exactly `end` elements,
// kept, when it is smaller); the newly used elements are zero.
void GrowCount(PerData& d, int end) {
  if (end <= d.count) return;
  if (end > d.alloc) d.setAlloc(end, 1);
  std::memset(At(d, d.count), 0, ByteCount(end - d.count, d.DataSize()));
  d.count = end;
}

// The low 8 bits of x truncated toward zero; 0 for a value that is no number.
Bytes LowByte(double x) noexcept {
  double t = std::trunc(x);
  if (!std::isfinite(t)) return 0;
  t = std::fmod(t, 256.0);
  if (t < 0) t += 256.0;
  return static_cast<Bytes>(static_cast<int>(t));
}

struct HeapFree {
  void operator()(void* p) const noexcept { UtilDeallocateMemory(p); }
};

// Shared by Insert and InsertCopies: `src` holds n elements, or one element
// when `copies` is set.
void InsertElements(PerData& d, int at, int n, const void* src, bool copies) {
  const int size = d.DataSize();
  if (n < 1 || src == nullptr || size == 0) return;
  Normalise(d);
  if (at < 0 || at > d.count) return;
  const int total = CheckedCount(static_cast<long long>(d.count) + n);

  // The source may lie in this record's storage, which the move below
  // overwrites: it is copied aside first.
  Bytes element[kMaxElementSize];
  std::unique_ptr<void, HeapFree> aside;
  if (copies) {
    std::memcpy(element, src, static_cast<std::size_t>(size));
    src = element;
  } else if (PointsInto(d, src)) {
    aside.reset(UtilAllocateMemory(ByteCount(n, size)));
    std::memcpy(aside.get(), src, ByteCount(n, size));
    src = aside.get();
  }

  auto writeNew = [&](Bytes* to) {
    if (copies) {
      for (int i = 0; i < n; ++i) std::memcpy(to + ByteCount(i, size), src, static_cast<std::size_t>(size));
    } else {
      std::memcpy(to, src, ByteCount(n, size));
    }
  };
  const int tail = d.count - at;
  if (total > d.alloc) {
    auto* fresh = static_cast<Bytes*>(d.AllocData(total));
    if (at > 0) std::memcpy(fresh, d.data, ByteCount(at, size));
    writeNew(fresh + ByteCount(at, size));
    if (tail > 0) std::memcpy(fresh + ByteCount(at + n, size), At(d, at), ByteCount(tail, size));
    d.FreeData(d.data);
    d.data = fresh;
    d.alloc = total;
  } else {
    if (tail > 0) std::memmove(At(d, at + n), At(d, at), ByteCount(tail, size));
    writeNew(At(d, at));
  }
  d.count = total;
}

}  // namespace

// ---- defaults ----------------------------------------------------------------------

void* VertexDataDefault(int channel) noexcept {
  const bool zero = channel == 0 || channel == 3 || channel == 4 || channel == 5;
  return const_cast<float*>(zero ? &kDefaultZero : &kDefaultOne);
}

int VertexDataType(int) noexcept { return PerDataTypeFloat; }

// ---- PerData: construction and copies ---------------------------------------------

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
  // bytes have; it is built before the old storage goes. Only the elements
  // src's storage really holds are read (a count beyond alloc, or without
  // storage, copies as zeros).
  void* fresh = nullptr;
  if (n > 0 && size > 0) {
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(size);
    const int held = src.data ? (src.alloc < n ? (src.alloc > 0 ? src.alloc : 0) : n) : 0;
    const std::size_t copied = static_cast<std::size_t>(held) * static_cast<std::size_t>(size);
    fresh = UtilAllocateMemory(bytes);
    if (copied) std::memcpy(fresh, src.data, copied);
    std::memset(static_cast<unsigned char*>(fresh) + copied, 0, bytes - copied);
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

// ---- PerData storage ---------------------------------------------------------------

void PerData::setAlloc(int n, int keep) {
  const int size = DataSize();
  if (size == 0) return;
  if (n < 0) n = 0;
  Normalise(*this);
  if (n == alloc) return;
  void* fresh = AllocData(n);
  const int kept = keep ? (count < n ? count : n) : 0;
  if (kept > 0) std::memcpy(fresh, data, ByteCount(kept, size));
  FreeData(data);
  data = fresh;
  alloc = n;
  // Elements beyond the new storage are no longer there.
  if (count > n) count = n;
}

void PerData::Clear() noexcept {
  FreeData(data);
  data = nullptr;
  count = alloc = 0;
}

void PerData::SwapContents(PerData& other) noexcept {
  if (this == &other) return;
  // The types stay with the records: storage of one element size handed to a
  // record of another would be read with the wrong size.
  if (DataSize() != other.DataSize()) {
    DebugPrint("PerData::SwapContents: element sizes %d and %d differ; nothing swapped\n", DataSize(),
               other.DataSize());
    return;
  }
  std::swap(count, other.count);
  std::swap(alloc, other.alloc);
  std::swap(data, other.data);
}

// ---- PerData elements ----------------------------------------------------------------

void PerData::Append(int n, const void* src) {
  Normalise(*this);
  InsertElements(*this, count, n, src, false);
}

void PerData::AppendCopies(int n, const void* element) {
  Normalise(*this);
  InsertElements(*this, count, n, element, true);
}

void PerData::Insert(int at, int n, const void* src) { InsertElements(*this, at, n, src, false); }

void PerData::InsertCopies(int at, int n, const void* element) { InsertElements(*this, at, n, element, true); }

void PerData::Delete(int first, int n) {
  Normalise(*this);
  if (first < 0 || first >= count || n < 1) return;
  if (static_cast<long long>(first) + n < count) {
    std::memmove(At(*this, first), At(*this, first + n), ByteCount(count - first - n, DataSize()));
    count -= n;
  } else {
    count = first;
  }
}

void PerData::DeleteSet(BitArray set) {
  Normalise(*this);
  if (set.GetSize() != count) set.SetSize(count, 1);
  if (!set.AnyBitSet()) return;
  const int size = DataSize();
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (set[i]) continue;
    if (kept != i) std::memcpy(At(*this, kept), At(*this, i), static_cast<std::size_t>(size));
    ++kept;
  }
  count = kept;
}

void PerData::CopyData(int to, int from, int n) {
  if (n < 1 || to < 0 || from < 0 || DataSize() == 0) return;
  Normalise(*this);
  const long long end = static_cast<long long>(to > from ? to : from) + n;
  GrowCount(*this, CheckedCount(end));
  std::memmove(At(*this, to), At(*this, from), ByteCount(n, DataSize()));
}

void PerData::CopyData(void* to, const void* from, int n) {
  if (to == nullptr || from == nullptr || n < 1) return;
  const int size = DataSize();
  if (size == 0) return;
  std::memmove(to, from, ByteCount(n, size));
}

void PerData::WeightedSum(int d, int a, float wa, int b, float wb) {
  if (d < 0 || a < 0 || b < 0 || DataSize() == 0) return;
  Normalise(*this);
  int top = d > a ? d : a;
  if (b > top) top = b;
  GrowCount(*this, CheckedCount(static_cast<long long>(top) + 1));
  WeightedSum(At(*this, d), At(*this, a), wa, At(*this, b), wb);
}

void PerData::WeightedSum(void* to, const void* a, float wa, const void* b, float wb) const {
  if (to == nullptr || a == nullptr || b == nullptr) return;
  switch (type) {
    case PerDataTypeFloat: {
      float fa = 0.0f, fb = 0.0f;
      std::memcpy(&fa, a, sizeof fa);
      std::memcpy(&fb, b, sizeof fb);
      const float sum = wa * fa + wb * fb;
      std::memcpy(to, &sum, sizeof sum);
      break;
    }
    case PerDataTypeRGB: {
      // Read both sources before writing: `to` may be one of them.
      Bytes ca[3], cb[3], out[3];
      std::memcpy(ca, a, 3);
      std::memcpy(cb, b, 3);
      for (int i = 0; i < 3; ++i) out[i] = LowByte(wa * static_cast<float>(ca[i]) + wb * static_cast<float>(cb[i]));
      std::memcpy(to, out, 3);
      break;
    }
    default:
      break;
  }
}

void PerData::MyDebugPrint() const {
  const int n = UsedElements(*this);
  if (n == 0) return;
  int perLine = 0;
  if (type == PerDataTypeFloat) {
    perLine = 16;
    for (int i = 0; i < n; ++i) {
      float f = 0.0f;
      std::memcpy(&f, At(*this, i), sizeof f);
      DebugPrint("  %6.3f", static_cast<double>(f));
      if ((i + 1) % perLine == 0) DebugPrint("\n");
    }
  } else if (type == PerDataTypeRGB) {
    perLine = 8;
    for (int i = 0; i < n; ++i) {
      const Bytes* c = At(*this, i);
      DebugPrint(" r:%d g:%d b:%d", c[0], c[1], c[2]);
      if ((i + 1) % perLine == 0) DebugPrint("\n");
    }
  } else {
    return;
  }
  if (n % perLine != 0) DebugPrint("\n");
}

// ---- Mesh: vertex-data channels ---------------------------------------------------------

int Mesh::getNumVData() const {
  const VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  return geom != nullptr ? geom->vdSupport.GetSize() : 0;
}

int Mesh::getNumVDataSupported() const {
  const VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  return geom != nullptr ? geom->vdSupport.NumberSet() : 0;
}

void Mesh::setNumVData(int ct, int keep) {
  if (ct < 0) ct = 0;
  if (ct > kMaxVDataChannels) ct = kMaxVDataChannels;
  if (ct == getNumVData()) return;
  // The channel records are replaced, in this mesh's own geometry block.
  OwnSharedBlocks(*this, MeshChannelGeom);
  VornSDK::MeshGeomChannelData* geom = channelContainer.GetOrCreateMeshGeomChannelData();
  const int old = geom->vdSupport.GetSize();

  if (ct == 0) {
    delete[] geom->vData;
    geom->vData = nullptr;
    geom->vdSupport.SetSize(0);
    geom->SyncParentInterface(this);
    return;
  }

  // Everything that can fail is made first; the block changes only after.
  std::unique_ptr<PerData[]> records(new PerData[static_cast<std::size_t>(ct)]);
  BitArray support(geom->vdSupport);
  support.SetSize(ct, keep);
  if (keep && geom->vData != nullptr) {
    // Each kept record hands over its storage together with its type, so the
    // storage is never read with another element size.
    const int kept = ct < old ? ct : old;
    for (int i = 0; i < kept; ++i) records[i] = std::move(geom->vData[i]);
  }
  delete[] geom->vData;
  geom->vData = records.release();
  geom->vdSupport = std::move(support);
  geom->SyncParentInterface(this);
}

int Mesh::vDataSupport(int vd) const {
  const VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  if (geom == nullptr || vd < 0 || vd >= geom->vdSupport.GetSize()) return 0;
  return geom->vdSupport[vd] ? 1 : 0;
}

void Mesh::setVDataSupport(int vd, int support) {
  if (vd < 0 || vd >= kMaxVDataChannels) return;
  // Switching frees or grows the channel's storage: in a block of our own.
  OwnSharedBlocks(*this, MeshChannelGeom);
  if (vd < getNumVData()) {
    if (!support)
      if (PerData* d = GetVD(vd)) d->Clear();
  } else {
    if (!support) return;
    setNumVData(vd + 1, 1);
  }
  VornSDK::MeshGeomChannelData* geom = channelContainer.GetOrCreateMeshGeomChannelData();
  PerData* d = GetVD(vd);
  if (d == nullptr) return;
  if (support) {
    Normalise(*d);
    const int nv = geom->numVerts > 0 ? geom->numVerts : 0;
    if (d->count < nv) {
      // Only float channels have a float default; others start at zero.
      static const Bytes zero[kMaxElementSize] = {};
      const void* fill = d->type == PerDataTypeFloat ? VertexDataDefault(vd) : zero;
      d->AppendCopies(nv - d->count, fill);
    } else if (d->count > nv) {
      d->count = nv;
    }
  }
  geom->vdSupport.Set(vd, support ? 1 : 0);
  geom->SyncParentInterface(this);
}

PerData* Mesh::GetVD(int vd) const {
  const VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  if (geom == nullptr || geom->vData == nullptr || vd < 0 || vd >= geom->vdSupport.GetSize()) return nullptr;
  return &geom->vData[vd];
}

void Mesh::freeVData(int vd) {
  if (GetVD(vd) == nullptr) return;
  OwnSharedBlocks(*this, MeshChannelGeom);
  PerData* d = GetVD(vd);
  d->Clear();
  VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  geom->vdSupport.Clear(vd);
  geom->SyncParentInterface(this);
}

void Mesh::freeAllVData() {
  if (channelContainer.GetMeshGeomChannelData() == nullptr) return;
  OwnSharedBlocks(*this, MeshChannelGeom);
  VornSDK::MeshGeomChannelData* geom = channelContainer.GetMeshGeomChannelData();
  delete[] geom->vData;
  geom->vData = nullptr;
  geom->vdSupport.SetSize(0);
  geom->SyncParentInterface(this);
}
