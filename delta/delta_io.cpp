// Saving and loading a MeshDelta through the host's chunk streams.
//
// Every chunk is at the level of the caller's stream; values are
// little-endian, tables are an int32 count followed by the records as they
// lie in memory (delta_records.h pins their layouts), sets are in the
// BitArray chunk form. In the order Save writes them:
//
//   id      written when                          payload
//   0x100   always                                vnum, uint32
//   0x110   always                                fnum, uint32
//   0x140   vMove not empty                       count, VertMove records (16 bytes)
//   0x130   vClone not empty                      count, VertMove records
//   0x170   vDelete has a bit set                 vDelete
//   0x208   fCreate not empty                     count, FaceCreate records (24 bytes)
//   0x210   fRemap not empty                      count, FaceRemap records (20 bytes)
//   0x220   fChange not empty                     count, FaceChange records (12 bytes)
//   0x230   fSmooth not empty                     count, FaceSmooth records (12 bytes)
//   0x270   fDelete has a bit set                 fDelete
//   0x300   map count above 0                     int32 map count
//   per held map channel mp from -2 up (the hidden ones also when the map
//   count is 0):
//   0x320                                         int32 mp
//   0x324                                         the channel's vnum, uint32
//   0x328                                         the channel's fnum, uint32
//   0x330   its vSet not empty                    count, UVVertSet records (16 bytes)
//   0x334   its vCreate not empty                 count, Point3 values (12 bytes)
//   0x338   its fCreate not empty                 count, TVFace records (12 bytes)
//   0x33B   its fRemap not empty                  count, FaceRemap records
//   0x340   vertex-data channels exist            vdSupport
//   0x360   per held channel with replacement     int32 channel, then its elements
//           data
//   0x400   vsel has a bit set                    vsel
//   0x430   vhide has a bit set                   vhide
//   0x410   esel has a bit set                    esel
//   0x420   fsel has a bit set                    fsel
//
// Chunks of older writers that are only read: 0x120 (count, positions:
// created vertices, which become clones without a source placed before the
// clones of 0x130) and 0x200 (count, Face records: created faces without a
// source face). Other ids are skipped.
//
// A stored delta is outside input. Load checks every count against the
// bytes its chunk holds and against what the delta can number before it
// sizes anything, and every channel number against the channels the delta
// has; after the chunks it brings every index into range (see Settle).
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "debug_print.h"
#include "delta/delta_internal.h"
#include "mesh/chunk_rw.h"
#include "mesh_delta.h"

static_assert(std::endian::native == std::endian::little, "delta chunks are memory images of a little-endian machine");
static_assert(sizeof(Point3) == 12 && sizeof(TVFace) == 12 && sizeof(Face) == 20, "delta chunk records");

using VornMeshDetail::ByFid;
using VornMeshDetail::ByVid;
using VornMeshDetail::ChunkReader;
using VornMeshDetail::ChunkWriter;
using VornMeshDetail::ReadBytes;
using VornMeshDetail::ReadI32;
using VornMeshDetail::ReadU32;
using VornMeshDetail::WriteBytes;
using VornMeshDetail::WriteI32;

namespace {

constexpr USHORT kChunkVNum = 0x100;
constexpr USHORT kChunkFNum = 0x110;
constexpr USHORT kChunkOldCreatedVerts = 0x120;
constexpr USHORT kChunkClones = 0x130;
constexpr USHORT kChunkMoves = 0x140;
constexpr USHORT kChunkVertDelete = 0x170;
constexpr USHORT kChunkOldCreatedFaces = 0x200;
constexpr USHORT kChunkFaceCreates = 0x208;
constexpr USHORT kChunkRemaps = 0x210;
constexpr USHORT kChunkFaceChanges = 0x220;
constexpr USHORT kChunkSmoothing = 0x230;
constexpr USHORT kChunkFaceDelete = 0x270;
constexpr USHORT kChunkNumMaps = 0x300;
constexpr USHORT kChunkMapChannel = 0x320;
constexpr USHORT kChunkMapVNum = 0x324;
constexpr USHORT kChunkMapFNum = 0x328;
constexpr USHORT kChunkMapVSet = 0x330;
constexpr USHORT kChunkMapVCreate = 0x334;
constexpr USHORT kChunkMapFCreate = 0x338;
constexpr USHORT kChunkMapRemaps = 0x33B;
constexpr USHORT kChunkVDataSupport = 0x340;
constexpr USHORT kChunkVData = 0x360;
constexpr USHORT kChunkVertSel = 0x400;
constexpr USHORT kChunkEdgeSel = 0x410;
constexpr USHORT kChunkFaceSel = 0x420;
constexpr USHORT kChunkVertHide = 0x430;

// The most internal vertices and faces a stored delta may number. Its
// selections, hide set and deletion sets are sized by these counts, which no
// chunk backs with bytes, so a count of a few bytes could otherwise demand
// gigabytes. 2^28 is far beyond any mesh the library edits in memory (its
// positions alone would take 3 GB) and keeps every such set, the edge
// selection's three bits per face included, within 96 MB.
constexpr long long kMaxVerts = 1LL << 28;
constexpr long long kMaxFaces = 1LL << 28;

// ---- writing ---------------------------------------------------------------------

// A table chunk; nothing for an empty table.
template <class T>
void TableChunk(ChunkWriter& out, USHORT id, const Tab<T>& table) {
  if (table.Count() > 0) out.Array(id, table.Count(), table.Addr(0), sizeof(T));
}

// A set chunk; nothing when no bit is set.
void SetChunk(ChunkWriter& out, USHORT id, const BitArray& bits) {
  if (bits.AnyBitSet()) out.Bits(id, bits);
}

// ---- reading ---------------------------------------------------------------------

// Number of set bits of `bits` below bit n.
long long SetBelow(const BitArray& bits, long long n) {
  long long count = bits.NumberSet();
  for (long long i = n; i < bits.GetSize(); ++i) count -= bits[static_cast<int>(i)];
  return count;
}

// Reads the chunks of one delta into a delta that was reset whole. Each
// handler answers its chunk's result: the answer of its last read, or
// IO_ERROR for data that fails a check (the reason goes to the debug output).
class DeltaLoader {
 public:
  DeltaLoader(MeshDelta& d, ILoad* iload) : d_(d), iload_(iload), reader_(iload, "MeshDelta::Load") {}

  IOResult ReadChunks() {
    return reader_.ForEachChunk([this](USHORT id) { return ReadChunk(id); });
  }

  // The created vertices of older writers, read aside.
  Tab<VertMove>& OldCreatedVerts() { return oldCreated_; }

 private:
  IOResult ReadChunk(USHORT id) {
    switch (id) {
      case kChunkVNum: return ReadInputCount(id, d_.vnum, kMaxVerts - Clones());
      case kChunkFNum: return ReadInputCount(id, d_.fnum, kMaxFaces - d_.fCreate.Count());
      case kChunkMoves: return ReadTable(id, d_.vMove, INT_MAX);
      case kChunkClones: return ReadTable(id, d_.vClone, kMaxVerts - d_.vnum - oldCreated_.Count());
      case kChunkOldCreatedVerts: return ReadOldCreatedVerts(id);
      case kChunkFaceCreates: return ReadTable(id, d_.fCreate, kMaxFaces - d_.fnum);
      case kChunkOldCreatedFaces: return ReadOldCreatedFaces(id);
      case kChunkRemaps: return ReadTable(id, d_.fRemap, INT_MAX);
      case kChunkFaceChanges: return ReadTable(id, d_.fChange, INT_MAX);
      case kChunkSmoothing: return ReadTable(id, d_.fSmooth, INT_MAX);
      case kChunkVertDelete: return LoadBits(id, d_.vDelete);
      case kChunkFaceDelete: return LoadBits(id, d_.fDelete);
      case kChunkVertSel: return LoadBits(id, d_.vsel);
      case kChunkEdgeSel: return LoadBits(id, d_.esel);
      case kChunkFaceSel: return LoadBits(id, d_.fsel);
      case kChunkVertHide: return LoadBits(id, d_.vhide);
      case kChunkNumMaps: {
        std::int32_t count = 0;
        const IOResult r = ReadI32(iload_, count);
        if (r != IO_OK) return r;
        if (count < 0 || count > VornMeshDetail::kMaxDeltaChannels) return reader_.Reject(id, "map count out of range");
        d_.SetMapNum(count, true);
        return IO_OK;
      }
      case kChunkMapChannel: {
        std::int32_t mp = 0;
        const IOResult r = ReadI32(iload_, mp);
        if (r != IO_OK) return r;
        if (mp < -2 || mp >= d_.mapSupport.GetSize()) return reader_.Reject(id, "map channel outside the map count");
        if (mp < 0)
          d_.hmapSupport.Set(-1 - mp);
        else
          d_.mapSupport.Set(mp);
        channel_ = mp;
        return IO_OK;
      }
      case kChunkMapVNum:
      case kChunkMapFNum: {
        MapDelta* md = CurrentMap(id);
        if (md == nullptr) return IO_ERROR;
        return ReadU32(iload_, id == kChunkMapVNum ? md->vnum : md->fnum);
      }
      case kChunkMapVSet:
      case kChunkMapVCreate:
      case kChunkMapFCreate:
      case kChunkMapRemaps: {
        MapDelta* md = CurrentMap(id);
        if (md == nullptr) return IO_ERROR;
        if (id == kChunkMapVSet) return ReadTable(id, md->vSet, INT_MAX);
        if (id == kChunkMapVCreate) return ReadTable(id, md->vCreate, INT_MAX);
        if (id == kChunkMapFCreate) return ReadTable(id, md->fCreate, INT_MAX);
        return ReadTable(id, md->fRemap, INT_MAX);
      }
      case kChunkVDataSupport: return ReadVDataSupport(id);
      case kChunkVData: return ReadVData(id);
      default: return IO_OK;  // another writer's chunk: skipped
    }
  }

  // Clones so far, those of older writers included.
  long long Clones() const { return static_cast<long long>(d_.vClone.Count()) + oldCreated_.Count(); }

  // The current map channel, when the delta has it.
  MapDelta* CurrentMap(USHORT id) {
    if (channel_ >= -2 && channel_ < d_.mapSupport.GetSize()) return &d_.Map(channel_);
    reader_.Reject(id, "no current map channel");
    return nullptr;
  }

  // 0x100, 0x110: an input count, which numbers no more than `room`
  // elements.
  IOResult ReadInputCount(USHORT id, DWORD& count, long long room) {
    std::uint32_t n = 0;
    const IOResult r = ReadU32(iload_, n);
    if (r != IO_OK) return r;
    if (static_cast<long long>(n) > room) return reader_.Reject(id, "input count too large for a delta");
    count = n;
    return IO_OK;
  }

  // A table chunk of at most `room` records, replacing the table whole (in
  // the table's own storage when it is large enough). A table whose records
  // do not all come is emptied.
  template <class T>
  IOResult ReadTable(USHORT id, Tab<T>& table, long long room) {
    std::int32_t count = 0;
    IOResult r = reader_.ReadCount(id, sizeof(T), count);
    if (r != IO_OK) return r;
    if (count > room) return reader_.Reject(id, "more records than the delta can number");
    table.SetCount(count);
    if (count == 0) return IO_OK;
    r = ReadBytes(iload_, table.Addr(0), static_cast<std::size_t>(count) * sizeof(T));
    if (r != IO_OK) table.ZeroCount();
    return r;
  }

  // 0x120: positions of created vertices, collected for the end.
  IOResult ReadOldCreatedVerts(USHORT id) {
    Tab<Point3> positions;
    const IOResult r = ReadTable(id, positions, kMaxVerts - d_.vnum - Clones());
    if (r != IO_OK) return r;
    const int base = oldCreated_.Count();
    oldCreated_.SetCount(base + positions.Count());
    for (int k = 0; k < positions.Count(); ++k) oldCreated_[base + k] = VertMove{UNDEFINED, positions[k]};
    return IO_OK;
  }

  // 0x200: created faces without a source, replacing the created faces.
  IOResult ReadOldCreatedFaces(USHORT id) {
    Tab<Face> faces;
    const IOResult r = ReadTable(id, faces, kMaxFaces - d_.fnum);
    if (r != IO_OK) return r;
    Tab<FaceCreate> created;
    created.SetCount(faces.Count());
    for (int k = 0; k < faces.Count(); ++k) created[k] = FaceCreate{UNDEFINED, faces[k]};
    d_.fCreate = std::move(created);
    return IO_OK;
  }

  IOResult LoadBits(USHORT id, BitArray& bits) {
    if (bits.Load(iload_) != IO_OK) return reader_.Reject(id, "set does not load");
    return IO_OK;
  }

  // 0x340: which vertex-data channels the delta holds. Bits beyond the last
  // channel a mesh can have name nothing and are dropped.
  IOResult ReadVDataSupport(USHORT id) {
    BitArray support;
    if (support.Load(iload_) != IO_OK) return reader_.Reject(id, "set does not load");
    int n = support.GetSize();
    if (n > VornMeshDetail::kMaxDeltaChannels) {
      DebugPrint("MeshDelta::Load: chunk 0x%X: %d vertex-data channels cut to %d\n", static_cast<unsigned>(id), n,
                 VornMeshDetail::kMaxDeltaChannels);
      n = VornMeshDetail::kMaxDeltaChannels;
    }
    d_.SetVDataNum(n, true);
    for (int i = 0; i < n; ++i) d_.vdSupport.Set(i, support[i]);
    return IO_OK;
  }

  // 0x360: replacement data of one channel, one element per output vertex
  // of what has been read so far.
  IOResult ReadVData(USHORT id) {
    std::int32_t channel = 0;
    const IOResult r = ReadI32(iload_, channel);
    if (r != IO_OK) return r;
    if (channel < 0 || channel >= d_.vdSupport.GetSize()) return reader_.Reject(id, "names no vertex-data channel");
    const long long outV = static_cast<long long>(d_.vnum) + Clones() - SetBelow(d_.vDelete, d_.vnum);
    VDataDelta& slot = d_.vd[channel];
    slot.Free();
    slot.Activate(0, channel);
    PerData& out = *slot.out;
    const int size = out.DataSize();
    if (size == 0 || !reader_.Holds(outV, static_cast<std::size_t>(size))) {
      slot.Free();
      return reader_.Reject(id, "chunk holds fewer values than the delta has vertices");
    }
    const int n = static_cast<int>(outV);
    out.setAlloc(n, 0);
    out.count = n;
    const IOResult read = ReadBytes(iload_, out.data, static_cast<std::size_t>(n) * static_cast<std::size_t>(size));
    if (read != IO_OK) slot.Free();
    return read;
  }

  MeshDelta& d_;
  ILoad* iload_;
  ChunkReader reader_;
  int channel_ = -1;
  Tab<VertMove> oldCreated_;
};

// ---- settling after the chunks ---------------------------------------------------

void Repaired(const char* what, long long n) {
  if (n > 0) DebugPrint("MeshDelta::Load: %lld %s\n", n, what);
}

// `bits` brought to n bits, keeping them.
void SizeBits(BitArray& bits, DWORD n) {
  if (bits.GetSize() != static_cast<int>(n)) bits.SetSize(static_cast<int>(n), 1);
}

// Entries of a table of input elements whose element is at or beyond
// `limit` go.
template <class T, class Key>
void DropMissing(Tab<T>& table, DWORD limit, Key key, const char* dropped) {
  const int before = table.Count();
  VornMeshDetail::DropFrom(table, limit, key);
  Repaired(dropped, before - table.Count());
}

// Whether a remap corner or a created map-face corner of the channel names
// a map vertex it does not have (UNDEFINED corners of created map faces are
// filled in when the delta is applied).
bool NamesMissingMapVertex(const MapDelta& md) {
  const unsigned long long limit = static_cast<unsigned long long>(md.vnum) + md.vCreate.Count();
  for (int k = 0; k < md.fRemap.Count(); ++k)
    for (int j = 0; j < 3; ++j)
      if ((md.fRemap[k].flags & (1u << j)) && md.fRemap[k].v[j] >= limit) return true;
  for (int k = 0; k < md.fCreate.Count(); ++k)
    for (DWORD t : md.fCreate[k].t)
      if (t != UNDEFINED && t >= limit) return true;
  return false;
}

// Brings what was read into the invariants of a delta (mesh_delta.h), so
// that nothing in it names an element it does not have.
void Settle(MeshDelta& d, Tab<VertMove>& oldCreated) {
  // Created vertices of older writers come first.
  if (oldCreated.Count() > 0) {
    oldCreated.Append(d.vClone.Count(), d.vClone.Count() > 0 ? d.vClone.Addr(0) : nullptr);
    d.vClone = std::move(oldCreated);
  }

  // Deletion sets cover the input elements.
  const bool vResized = d.vDelete.GetSize() != 0 && d.vDelete.GetSize() != static_cast<int>(d.vnum);
  const bool fResized = d.fDelete.GetSize() != 0 && d.fDelete.GetSize() != static_cast<int>(d.fnum);
  if (vResized) SizeBits(d.vDelete, d.vnum);
  if (fResized) SizeBits(d.fDelete, d.fnum);
  Repaired("deletion sets resized to the input counts", vResized + fResized);
  d.RefreshDeletionIndex();

  DropMissing(d.vMove, d.vnum, ByVid(), "moves of missing vertices dropped");
  long long fixed = 0;
  for (int k = 0; k < d.vClone.Count(); ++k) {
    DWORD& src = d.vClone[k].vid;
    if (src != UNDEFINED && src >= d.vnum) {
      src = UNDEFINED;
      ++fixed;
    }
  }
  Repaired("clones of missing vertices made new vertices", fixed);

  const long long internalVerts = static_cast<long long>(d.vnum) + d.vClone.Count();
  if (internalVerts == 0 && d.fCreate.Count() > 0) {
    // There is no vertex to give their corners.
    Repaired("created faces without vertices dropped", d.fCreate.Count());
    d.fCreate.ZeroCount();
  }
  fixed = 0;
  long long sources = 0;
  for (int k = 0; k < d.fCreate.Count(); ++k) {
    FaceCreate& fc = d.fCreate[k];
    for (DWORD& v : fc.face.v) {
      if (v >= internalVerts) {
        v = 0;
        ++fixed;
      }
    }
    if (fc.sourceFace != UNDEFINED && fc.sourceFace >= d.fnum) {
      fc.sourceFace = UNDEFINED;
      ++sources;
    }
  }
  Repaired("created-face corners naming missing vertices set to 0", fixed);
  Repaired("created faces copied from missing faces left without a source", sources);

  DropMissing(d.fRemap, d.fnum, ByFid(), "remaps of missing faces dropped");
  DropMissing(d.fChange, d.fnum, ByFid(), "changes of missing faces dropped");
  DropMissing(d.fSmooth, d.fnum, ByFid(), "smoothing changes of missing faces dropped");
  VornMeshDetail::ForEachHeldMap(d, [&](int mp, MapDelta& md) {
    const int sets = md.vSet.Count();
    const int remaps = md.fRemap.Count();
    VornMeshDetail::DropFrom(md.vSet, md.vnum, ByVid());
    VornMeshDetail::DropFrom(md.fRemap, md.fnum, ByFid());
    if (md.vSet.Count() != sets || md.fRemap.Count() != remaps)
      DebugPrint("MeshDelta::Load: map channel %d: entries of missing elements dropped\n", mp);
    // Created map faces waiting to be filled in (UNDEFINED corners) are no
    // finding, though CheckMapFaces counts them.
    if (NamesMissingMapVertex(md)) DebugPrint("MeshDelta::Load: map channel %d: corners naming missing map vertices repaired\n", mp);
  });
  // Every table in order with one entry per element, then no map corner
  // naming a missing map vertex.
  if (d.CheckOrder() == 0) DebugPrint("MeshDelta::Load: tables put in order, entries of one element merged\n");
  d.CheckMapFaces();
  fixed = 0;
  for (int k = 0; k < d.fRemap.Count(); ++k) {
    FaceRemap& r = d.fRemap[k];
    for (int j = 0; j < 3; ++j) {
      if ((r.flags & (1u << j)) && r.v[j] >= internalVerts) {
        r.flags &= ~(1u << j);
        ++fixed;
      }
    }
  }
  Repaired("remap corners naming missing vertices unflagged", fixed);

  const DWORD outV = d.OutVNum();
  const DWORD outF = d.OutFNum();
  SizeBits(d.vsel, outV);
  SizeBits(d.vhide, outV);
  SizeBits(d.fsel, outF);
  SizeBits(d.esel, 3 * outF);

  const int created = d.fCreate.Count();
  VornMeshDetail::ForEachHeldMap(d, [&](int mp, MapDelta& md) {
    if (md.fCreate.Count() != created) {
      DebugPrint("MeshDelta::Load: map channel %d no longer held: %d created map faces for %d created faces\n", mp,
                 md.fCreate.Count(), created);
      if (mp < 0)
        d.hmapSupport.Clear(-1 - mp);
      else
        d.mapSupport.Clear(mp);
    }
  });
  // A channel the delta does not hold keeps nothing: chunks read for it (map
  // chunks before any channel chunk go to channel -1) would otherwise come
  // back when the channel is added.
  for (int mp = -2; mp < d.mapSupport.GetSize(); ++mp)
    if (!d.GetMapSupport(mp)) d.Map(mp) = MapDelta();

  for (int i = 0; i < d.vdSupport.GetSize(); ++i) {
    const PerData* out = d.vd[i].out;
    if (out != nullptr && out->count != static_cast<int>(outV)) {
      DebugPrint("MeshDelta::Load: replacement data of channel %d dropped: %d values for %u vertices\n", i, out->count,
                 static_cast<unsigned>(outV));
      d.vd[i].Free();
    }
  }
}

// The state of a new delta: no input, no operations, no channels.
void ResetWhole(MeshDelta& d) {
  d.SetMapNum(0, false);
  d.SetVDataNum(0, false);
  d.hmap[0] = MapDelta();
  d.hmap[1] = MapDelta();
  d.hmapSupport.ClearAll();
  d.vnum = 0;
  d.fnum = 0;
  d.ClearAllOps();
  d.vDelete.SetSize(0);
  d.fDelete.SetSize(0);
  d.RefreshDeletionIndex();
}

}  // namespace

IOResult MeshDelta::Save(ISave* isave) const {
  if (isave == nullptr) return IO_ERROR;
  ChunkWriter out(isave);
  out.U32(kChunkVNum, vnum);
  out.U32(kChunkFNum, fnum);
  TableChunk(out, kChunkMoves, vMove);
  TableChunk(out, kChunkClones, vClone);
  SetChunk(out, kChunkVertDelete, vDelete);
  TableChunk(out, kChunkFaceCreates, fCreate);
  TableChunk(out, kChunkRemaps, fRemap);
  TableChunk(out, kChunkFaceChanges, fChange);
  TableChunk(out, kChunkSmoothing, fSmooth);
  SetChunk(out, kChunkFaceDelete, fDelete);

  // The hidden channels are written whatever the map count, so that their
  // edits survive a delta without regular channels.
  if (mapSupport.GetSize() > 0) out.I32(kChunkNumMaps, mapSupport.GetSize());
  VornMeshDetail::ForEachHeldMap(*this, [&](int mp, const MapDelta& md) {
    out.I32(kChunkMapChannel, mp);
    out.U32(kChunkMapVNum, md.vnum);
    out.U32(kChunkMapFNum, md.fnum);
    TableChunk(out, kChunkMapVSet, md.vSet);
    TableChunk(out, kChunkMapVCreate, md.vCreate);
    TableChunk(out, kChunkMapFCreate, md.fCreate);
    TableChunk(out, kChunkMapRemaps, md.fRemap);
  });

  if (vdSupport.GetSize() > 0) out.Bits(kChunkVDataSupport, vdSupport);
  VornMeshDetail::ForEachReplacedVData(*this, [&](int i, const PerData& data) {
    // Exactly the elements the data holds, never more.
    const int held = data.data == nullptr ? 0 : (data.count < data.alloc ? data.count : data.alloc);
    const std::size_t bytes = held > 0 ? static_cast<std::size_t>(held) * static_cast<std::size_t>(data.DataSize()) : 0;
    out.Chunk(kChunkVData, [&] {
      IOResult r = WriteI32(isave, i);
      if (r == IO_OK) r = WriteBytes(isave, data.data, bytes);
      return r;
    });
  });

  SetChunk(out, kChunkVertSel, vsel);
  SetChunk(out, kChunkVertHide, vhide);
  SetChunk(out, kChunkEdgeSel, esel);
  SetChunk(out, kChunkFaceSel, fsel);
  return out.Result();
}

IOResult MeshDelta::Load(ILoad* iload) {
  if (iload == nullptr) return IO_ERROR;
  ResetWhole(*this);
  DeltaLoader loader(*this, iload);
  const IOResult result = loader.ReadChunks();
  // What was read is settled whatever the result, so that a load that
  // stopped midway leaves a sound delta.
  try {
    Settle(*this, loader.OldCreatedVerts());
  } catch (const std::bad_alloc&) {
    DebugPrint("MeshDelta::Load: storage could not be had; the delta is left empty\n");
    ResetWhole(*this);
    return IO_ERROR;
  }
  return result;
}
